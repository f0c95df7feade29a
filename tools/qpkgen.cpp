// Writes the sample sprite files and character files into a directory:
//
//   qpkgen <directory>
//
// produces player.qpk, portrait.qpk, quendrel.ini and one character file per
// species (rodent.ini, equine.ini, ...). Each file is written under a
// temporary name and renamed into place, so an interrupted run never leaves a
// half-written file behind. Prints what went wrong and exits with status 1
// when a file cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sample_art.h"

namespace {

bool WriteFile(const std::string& dir, const char* name, const void* data, std::size_t size) {
  std::string path = dir + "/" + name;
  std::string temp = path + ".tmp";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) {
    std::printf("qpkgen: cannot create %s: %s\n", temp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data, 1, size, out) == size;
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::printf("qpkgen: cannot write %s: %s\n", temp.c_str(), std::strerror(errno));
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::printf("qpkgen: cannot rename %s to %s: %s\n", temp.c_str(), path.c_str(),
                std::strerror(errno));
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool WriteBytes(const std::string& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
  return WriteFile(dir, name, bytes.data(), bytes.size());
}

bool WriteText(const std::string& dir, const char* name, const std::string& text) {
  return WriteFile(dir, name, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sample_art;
  if (argc != 2) {
    std::printf("usage: qpkgen <directory>\n");
    return 2;
  }
  std::string dir = argv[1];
  bool ok = WriteBytes(dir, "player.qpk", EncodeSpriteFile(PlayerFrames())) &&
            WriteBytes(dir, "portrait.qpk", EncodeSpriteFile(PortraitFrames())) &&
            WriteText(dir, "quendrel.ini", SampleCharacter(kDefaultSpecies));
  for (int s = 0; ok && s < kSpeciesCount; ++s) {
    auto sp = static_cast<Species>(s);
    ok = WriteText(dir, SampleCharacterName(sp), SampleCharacter(sp));
  }
  return ok ? 0 : 1;
}
