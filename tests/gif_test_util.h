// Helpers shared by the tests of the GIF writer and the LZW codec: owners for
// the library's records, seeded images, capture of what a writer puts on a
// stream, and running the independent decoders under tests/decoders/.
#ifndef QUENDREL_TESTS_GIF_TEST_UTIL_H_
#define QUENDREL_TESTS_GIF_TEST_UTIL_H_

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "agif.h"

using namespace quendrel;

namespace testutil {

struct ImageDeleter {
  void operator()(GIFImageStruct* image) const { DeallocateImage(image); }
};
struct GlobalDeleter {
  void operator()(GIFGlobalStruct* global) const { DeallocateGlobal(global); }
};
struct PaletteDeleter {
  void operator()(GIFPaletteStruct* palette) const { DeallocatePalette(palette); }
};
using ImagePtr = std::unique_ptr<GIFImageStruct, ImageDeleter>;
using GlobalPtr = std::unique_ptr<GIFGlobalStruct, GlobalDeleter>;
using PalettePtr = std::unique_ptr<GIFPaletteStruct, PaletteDeleter>;

using Bytes = std::vector<std::uint8_t>;

// An image of the given size whose pixels are given row by row (or all 0).
inline ImagePtr MakeImage(std::uint16_t width, std::uint16_t height, GIFPaletteStruct* palette,
                          const Bytes& rows = {}) {
  ImagePtr image(AllocateImage());
  image->palette = palette;
  SetImageWidth(image.get(), width);
  if (width > 0) {
    SetImageHeight(image.get(), height);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    image->pixels[i % width][i / width] = rows[i];
  }
  return image;
}

// A palette of `colors` entries; the entries come from `seed`.
inline PalettePtr MakePalette(int colors, std::uint32_t seed = 1) {
  PalettePtr palette(AllocatePalette());
  palette->totalcolors = static_cast<std::int16_t>(colors);
  std::mt19937 rng(seed);
  for (RGBStruct& c : palette->color) {
    c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
         static_cast<std::uint8_t>(rng())};
  }
  return palette;
}

// What `write` puts on a stream, as bytes.
inline Bytes Capture(const std::function<void(std::FILE*)>& write) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* fp = open_memstream(&data, &size);
  write(fp);
  std::fclose(fp);
  Bytes bytes(data, data + size);
  std::free(data);
  return bytes;
}

// A fresh file name under the system's temporary directory.
inline std::string TempPath(const std::string& stem) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/" + stem + "-XXXXXX";
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd >= 0) {
    close(fd);
  }
  return std::string(buf.data());
}

// Runs `body` in a child process and returns its exit status (-1 when it did
// not exit normally) and what it printed on standard output. For the paths
// that end the process through FatalError.
struct ChildResult {
  int status;
  std::string out;
};
inline ChildResult RunInChild(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    return {-1, "pipe failed"};
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Runs a shell command and returns its exit status and standard output.
inline ChildResult RunCommand(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return {-1, "popen failed"};
  }
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) {
    out.append(buf, n);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace testutil

#endif  // QUENDREL_TESTS_GIF_TEST_UTIL_H_
