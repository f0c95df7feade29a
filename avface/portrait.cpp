#include "portrait.h"

int RunPortrait(std::FILE* qpk, const char*, const CharacterStruct*, std::int16_t) {
  std::fclose(qpk);
  return 0;
}
