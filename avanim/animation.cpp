#include "animation.h"

int RunAnimation(std::FILE* qpk, const char*, const CharacterStruct*, std::int16_t, std::uint16_t,
                 const std::vector<const char*>&) {
  std::fclose(qpk);
  return 0;
}
