// Helpers for the end-to-end tests of avanim and avface: running the
// programs (RunProgram and the rest of test_util.h, which this brings
// along, and RunWithFileSizeLimit), a GIF as the independent decoders under
// tests/decoders/ see it, a canvas to compare decoded pixels with, and file
// modes. Tests that include this get the decoders' commands as GIFDUMP and
// PILDUMP (quendrel_e2e_test in tests/CMakeLists.txt).
#ifndef QUENDREL_TESTS_E2E_UTIL_H_
#define QUENDREL_TESTS_E2E_UTIL_H_

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gif_test_util.h"
#include "palette.h"
#include "test_util.h"

using namespace quendrel;

namespace testutil {

struct DecodedFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int delay = 0;
  int disposal = 0;
  int transparent = -1;
  bool interlaced = false;
  bool local_table = false;
  std::vector<std::uint32_t> colors;  // the colour table in effect, 0xRRGGBB
  std::vector<std::uint8_t> pixels;   // row by row, top row first

  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct DecodedGif {
  int width = 0;
  int height = 0;
  int loop = -1;  // -1: no looping extension
  std::vector<DecodedFrame> frames;

  // Whether every frame is shown with the 256 colours of quendrelpalette.
  bool HasQuendrelPalette() const {
    for (const DecodedFrame& frame : frames) {
      if (frame.colors.size() != quendrelpalette.size()) {
        return false;
      }
      for (std::size_t n = 0; n < quendrelpalette.size(); ++n) {
        const auto& c = quendrelpalette[n];
        if (frame.colors[n] != (std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2])) {
          return false;
        }
      }
    }
    return !frames.empty();
  }
};

// The pixels a frame is expected to show; every pixel not set is `fill`.
class Canvas {
 public:
  Canvas(int width, int height, std::uint8_t fill = 0)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

  static Canvas Of(const DecodedFrame& frame) {
    Canvas canvas(frame.width, frame.height);
    canvas.pixels_ = frame.pixels;
    return canvas;
  }

  void Set(int x, int y, std::uint8_t index) {
    pixels_[static_cast<std::size_t>(y) * width_ + x] = index;
  }
  std::uint8_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  int width() const { return width_; }
  int height() const { return height_; }

  bool operator==(const Canvas& other) const = default;

  // Shows the size and the pixels that are not 0, as (x,y)=index.
  friend void PrintTo(const Canvas& canvas, std::ostream* os) {
    *os << canvas.width_ << "x" << canvas.height_ << " {";
    int shown = 0;
    for (int y = 0; y < canvas.height_; ++y) {
      for (int x = 0; x < canvas.width_; ++x) {
        if (canvas.At(x, y) == 0) {
          continue;
        }
        if (++shown > 24) {
          *os << " ...";
          y = canvas.height_;
          break;
        }
        *os << " (" << x << "," << y << ")=" << int{canvas.At(x, y)};
      }
    }
    *os << " }";
  }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

// The permission bits of a file, and those a plain create gives a new file.
inline mode_t FileMode(const std::string& path) {
  struct stat st = {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}
inline mode_t PlainCreateMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Runs `program` like RunProgram, with every file it writes limited to
// `limit` bytes: its writes beyond that fail as on a full disk.
inline RunResult RunWithFileSizeLimit(const std::string& program,
                                      const std::vector<std::string>& args, const std::string& cwd,
                                      rlim_t limit) {
  // The limit and the ignored signal pass to the child; the test process
  // writes nothing while they hold.
  struct rlimit saved = {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit reduced = saved;
  reduced.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &reduced);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  RunResult r = RunProgram(program, args, cwd);
  signal(SIGXFSZ, old_handler);
  setrlimit(RLIMIT_FSIZE, &saved);
  return r;
}

// Reads the text that gifdump and pildump.py print (see tests/decoders/).
inline DecodedGif ParseDump(const std::string& text) {
  DecodedGif gif;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "screen") {
      in >> gif.width >> gif.height;
    } else if (key == "loop") {
      std::string count;
      in >> count;
      gif.loop = count == "none" ? -1 : std::stoi(count);
    } else if (key == "frame") {
      DecodedFrame f;
      int n = 0;
      int interlace = 0;
      int local = 0;
      std::string word;
      in >> n >> word >> f.left >> word >> f.top >> word >> f.width >> word >> f.height >> word >>
          f.delay >> word >> f.disposal >> word >> f.transparent >> word >> interlace >> word >>
          local;
      f.interlaced = interlace != 0;
      f.local_table = local != 0;
      gif.frames.push_back(f);
    } else if (key == "colors" && !gif.frames.empty()) {
      std::string hex;
      while (in >> hex) {
        gif.frames.back().colors.push_back(
            static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
      }
    } else if (key == "row" && !gif.frames.empty()) {
      std::string hex;
      in >> hex;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        gif.frames.back().pixels.push_back(
            static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
      }
    }
  }
  return gif;
}

// Decodes the GIF at `path` with giflib and with Pillow, expects both to see
// exactly the same GIF, and returns it. A GIF that either decoder rejects
// fails the test.
inline DecodedGif DecodeBoth(const std::string& path) {
  const RunResult giflib = RunCommand(std::string(GIFDUMP) + " '" + path + "'");
  const RunResult pillow = RunCommand(std::string(PILDUMP) + " '" + path + "'");
  EXPECT_EQ(giflib.status, 0) << "giflib rejects " << path << "\n" << giflib.err;
  EXPECT_EQ(pillow.status, 0) << "Pillow rejects " << path << "\n" << pillow.err;
  EXPECT_EQ(giflib.out, pillow.out) << "giflib and Pillow decode " << path << " differently";
  DecodedGif gif = ParseDump(giflib.out);
  for (const DecodedFrame& frame : gif.frames) {
    EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(frame.width) * frame.height)
        << "a frame of " << path << " has pixels missing";
  }
  return gif;
}

// What a program printed after the line that begins with `marker` (the last
// summary line), or a note saying the line is missing.
inline std::string LinesAfter(const std::string& out, const std::string& marker) {
  const std::size_t at = out.find(marker);
  if (at == std::string::npos) {
    return "(no line beginning \"" + marker + "\" in:\n" + out + ")";
  }
  return out.substr(out.find('\n', at) + 1);
}

// Whether `err` holds nothing but warnings of `program` about frames of
// `sprite_name` that the file ends inside, each frame named once.
inline ::testing::AssertionResult OnlyCutShortWarnings(const std::string& err,
                                                       const std::string& program,
                                                       const std::string& sprite_name) {
  std::istringstream lines(err);
  std::string line;
  std::vector<std::string> frames;
  const std::string head = program + ": " + sprite_name + ": frame ";
  const std::string tail = " is cut short; missing pixels drawn as 255";
  while (std::getline(lines, line)) {
    if (line.rfind(head, 0) != 0 || line.size() <= head.size() + tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
      return ::testing::AssertionFailure() << "unexpected line on standard error: " << line;
    }
    const std::string frame = line.substr(head.size(), line.size() - head.size() - tail.size());
    if (frame.find_first_not_of("0123456789") != std::string::npos) {
      return ::testing::AssertionFailure() << "no frame number in: " << line;
    }
    if (std::find(frames.begin(), frames.end(), frame) != frames.end()) {
      return ::testing::AssertionFailure() << "frame " << frame << " is warned about twice";
    }
    frames.push_back(frame);
  }
  if (!err.empty() && err.back() != '\n') {
    return ::testing::AssertionFailure() << "standard error ends inside a line";
  }
  return ::testing::AssertionSuccess();
}

// A run that stops early, in a fresh directory holding the character file
// `ini` (none when null), the sprite file `sprite` under `sprite_name` (none
// when empty) and an earlier `output`: it must end with `status`, print
// exactly `err` on the error stream, and leave the directory as it was, the
// earlier output unchanged and no temporary file.
inline void ExpectEarlyStopLeavesEarlierFile(const char* program,
                                             const std::vector<std::string>& args, const char* ini,
                                             const std::string& sprite_name,
                                             const std::string& sprite, const std::string& output,
                                             int status, const std::string& err = "") {
  TempDir dir;
  std::vector<std::string> files = {output};
  if (ini != nullptr) {
    dir.Write("quendrel.ini", ini);
    files.push_back("quendrel.ini");
  }
  if (!sprite.empty()) {
    dir.Write(sprite_name, sprite);
    files.push_back(sprite_name);
  }
  std::sort(files.begin(), files.end());
  dir.Write(output, "an earlier picture");

  RunResult r = RunProgram(program, args, dir.path());
  EXPECT_EQ(r.status, status) << r.out;
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(dir.List(), files);
  EXPECT_EQ(ReadFile(dir.File(output)), "an earlier picture");
}

// Waits until the running program `pid` holds open a file of its own making in
// `dir`: its output, named or unnamed (a name beginning with "." or, for an
// unnamed file, "#"). False when that has not happened within `seconds`.
inline bool WaitUntilWritingIn(pid_t pid, const std::string& dir, int seconds = 60) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (DIR* d = opendir(fds.c_str())) {
      bool found = false;
      while (dirent* entry = readdir(d)) {
        char link[PATH_MAX];
        const std::string path = fds + "/" + entry->d_name;
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) {
          continue;
        }
        const std::string target(link, static_cast<std::size_t>(n));
        if (target.rfind(dir + "/.", 0) == 0 || target.rfind(dir + "/#", 0) == 0) {
          found = true;
        }
      }
      closedir(d);
      if (found) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace testutil

#endif  // QUENDREL_TESTS_E2E_UTIL_H_
