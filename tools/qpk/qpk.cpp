// qpk: sprite files for artists.
//
//   qpk unpack FILE.qpk DIR      every frame into an indexed PNG, plus frames.json
//   qpk pack DIR FILE.qpk        the reverse; byte for byte the original when unchanged
//   qpk sheet FILE.qpk [INI] OUT.png [--scale K]
//                                a contact sheet of every frame, recoloured
//   qpk check FILE.qpk [--for avanim|avface] [--fixed CODES]
//                                what the programs would miss in the file
//
// Everything is printed on standard output. Exit status 0 on success (for
// check: nothing to report), 1 when a file cannot be read or written, is
// refused, or check has problems to report, 2 for a wrong command line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive.h"
#include "character.h"
#include "inspect.h"
#include "png_frame.h"
#include "qpk_common.h"

using namespace qpk;

namespace {

constexpr const char kUsage[] =
    "usage: qpk unpack FILE.qpk DIR\n"
    "       qpk pack DIR FILE.qpk\n"
    "       qpk sheet FILE.qpk [INI] OUT.png [--scale K]\n"
    "       qpk check FILE.qpk [--for avanim|avface] [--fixed CODES]\n";

// Usage goes to standard output like every other message, and exit status 2 marks a wrong command
// line.
int Usage() {
  std::fputs(kUsage, stdout);
  return 2;
}

// Exit status 1 when there is even one line to report, 0 when there is none.
int Report(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::printf("%s\n", line.c_str());
  }
  return lines.empty() ? 0 : 1;
}

// Reads at most kMaxInputBytes; the problem line already names the file, so it is printed as it
// stands.
bool ReadSprite(const std::string& path, Bytes* bytes) {
  const std::string problem = ReadWholeFile(path, kMaxInputBytes, bytes);
  if (!problem.empty()) {
    std::printf("%s\n", problem.c_str());
    return false;
  }
  return true;
}

// On failure prints the file's name with the Status message.
bool LoadSprite(const std::string& path, const Bytes& bytes, SpriteFile* file) {
  quendrel::Status status;
  if (!file->Load(bytes, &status)) {
    std::printf("%s: cannot be held: %s\n", path.c_str(), quendrel::StatusMessage(status));
    return false;
  }
  return true;
}

int UnpackCommand(const std::string& qpk, const std::string& dir) {
  Bytes bytes;
  if (!ReadSprite(qpk, &bytes)) {
    return 1;
  }
  // When Unpack reports anything, the success line is not printed and the status is 1, whatever
  // Unpack managed to write.
  if (Report(Unpack(bytes, qpk, dir)) != 0) {
    return 1;
  }
  std::printf("%s: unpacked into %s\n", qpk.c_str(), dir.c_str());
  return 0;
}

int PackCommand(const std::string& dir, const std::string& qpk) {
  Bytes bytes;
  // The output file is not touched when packing reports problems, so a failed pack never
  // overwrites an existing file.
  if (Report(Pack(dir, &bytes)) != 0) {
    std::printf("%s: not written\n", qpk.c_str());
    return 1;
  }
  const std::string problem = WriteWholeFile(qpk, bytes.data(), bytes.size());
  if (!problem.empty()) {
    std::printf("%s\n", problem.c_str());
    return 1;
  }
  std::printf("%s: packed from %s (%zu bytes)\n", qpk.c_str(), dir.c_str(), bytes.size());
  return 0;
}

// `--scale` may stand anywhere among the arguments. The rest are two names (sprite file, output
// PNG) or three, with the character INI in the middle.
int SheetCommand(const std::vector<std::string>& args) {
  int scale = 2;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--scale") {
      if (i + 1 == args.size()) {
        return Usage();
      }
      char* end = nullptr;
      const long k = std::strtol(args[i + 1].c_str(), &end, 10);
      // An empty value leaves `end` at its start with k 0, so it is refused along with trailing
      // text and values outside 1 to kMaxScale.
      if (*end != '\0' || k < 1 || k > kMaxScale) {
        std::printf("qpk: --scale takes a whole number from 1 to %d\n", kMaxScale);
        return 2;
      }
      scale = static_cast<int>(k);
      ++i;
    } else {
      names.push_back(args[i]);
    }
  }
  if (names.size() < 2 || names.size() > 3) {
    return Usage();
  }
  const std::string& qpk = names[0];
  const std::string& out = names.back();
  std::int16_t colordata[10];
  // The sample character's colours are used unless an INI replaces all ten values.
  SampleColours(colordata);
  if (names.size() == 3) {
    std::FILE* ini = std::fopen(names[1].c_str(), "r");
    if (ini == nullptr) {
      std::printf("%s: cannot be read: %s\n", names[1].c_str(), std::strerror(errno));
      return 1;
    }
    quendrel::CharacterStruct ch;
    const quendrel::Status read = quendrel::ReadCharacterFile(ini, &ch);
    std::fclose(ini);
    // kCorruptData from reading the INI is reported as a repeated name.
    if (read == quendrel::Status::kCorruptData) {
      std::printf("%s: the name is given more than once\n", names[1].c_str());
      return 1;
    }
    if (read != quendrel::Status::kOk) {
      std::printf("%s: cannot be read: %s\n", names[1].c_str(), quendrel::StatusMessage(read));
      return 1;
    }
    std::copy(ch.colordata, ch.colordata + 10, colordata);
  }
  Bytes bytes;
  if (!ReadSprite(qpk, &bytes)) {
    return 1;
  }
  SpriteFile file;
  if (!LoadSprite(qpk, bytes, &file)) {
    return 1;
  }
  // The file's name and frame count choose which program's drawing the sheet follows.
  const Kind kind = KindOf(qpk, file.count());
  const Sheet sheet = DrawSheet(file, kind, colordata, scale);
  // An empty `rgb` means DrawSheet refused the size; its width and height are still set for this
  // message.
  if (sheet.rgb.empty()) {
    std::printf(
        "%s: the sheet would be %d x %d pixels, more than %ld million; use a smaller "
        "--scale\n",
        out.c_str(), sheet.width, sheet.height, kMaxSheetPixels >> 20);
    return 1;
  }
  std::vector<std::uint8_t> png;
  if (!EncodeRgbPng(sheet.width, sheet.height, sheet.rgb, &png)) {
    std::printf("%s: the sheet cannot be encoded\n", out.c_str());
    return 1;
  }
  const std::string problem = WriteWholeFile(out, png.data(), png.size());
  if (!problem.empty()) {
    std::printf("%s\n", problem.c_str());
    return 1;
  }
  std::printf("%s: %d frames of %s, %d x %d pixels\n", out.c_str(), sheet.frames, qpk.c_str(),
              sheet.width, sheet.height);
  if (sheet.frames < file.count()) {
    std::printf("%s: the file declares %d frames; the sheet shows the first %d\n", out.c_str(),
                file.count(), sheet.frames);
  }
  return 0;
}

// A later `--fixed` replaces an earlier one, since ParseCodeList builds a fresh set. `--for` may
// be given once, and only one sprite file is taken.
int CheckCommand(const std::vector<std::string>& args) {
  std::string qpk;
  std::string program;
  CodeSet fixed{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--fixed") {
      if (i + 1 == args.size() || !ParseCodeList(args[i + 1], &fixed)) {
        std::printf("qpk: --fixed takes codes and ranges of codes 0-255, such as 52,145-152\n");
        return 2;
      }
      ++i;
    } else if (args[i] == "--for") {
      if (i + 1 == args.size() || !program.empty()) {
        return Usage();
      }
      program = args[++i];
      if (program != "avanim" && program != "avface") {
        std::printf("qpk: --for takes avanim or avface\n");
        return 2;
      }
    } else if (qpk.empty()) {
      qpk = args[i];
    } else {
      return Usage();
    }
  }
  if (qpk.empty()) {
    return Usage();
  }
  Bytes bytes;
  if (!ReadSprite(qpk, &bytes)) {
    return 1;
  }
  SpriteFile file;
  if (!LoadSprite(qpk, bytes, &file)) {
    return 1;
  }
  // An explicit `--for` overrides the kind guessed from the file's name and frame count.
  const Kind kind = program == "avanim"   ? Kind::kPlayer
                    : program == "avface" ? Kind::kPortrait
                                          : KindOf(qpk, file.count());
  std::vector<std::string> problems = CheckFrames(file, kind, fixed);
  // Every problem line is prefixed with the file's name, as the other commands' messages are.
  for (std::string& line : problems) {
    line = qpk + ": " + line;
  }
  if (problems.empty()) {
    if (kind == Kind::kOther) {
      std::printf("%s: no problems in its %d frames\n", qpk.c_str(), file.count());
    } else {
      std::printf("%s: no problems for %s\n", qpk.c_str(),
                  kind == Kind::kPlayer ? "avanim" : "avface");
    }
  }
  return Report(problems);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  // unpack and pack take exactly two arguments; any other count falls through to Usage.
  if (command == "unpack" && args.size() == 2) {
    return UnpackCommand(args[0], args[1]);
  }
  if (command == "pack" && args.size() == 2) {
    return PackCommand(args[0], args[1]);
  }
  if (command == "sheet") {
    return SheetCommand(args);
  }
  if (command == "check") {
    return CheckCommand(args);
  }
  return Usage();
}
