// Reading whole GIF files in tests: a temporary file per byte vector, and
// the records ReadGIF and ReadImage give, released together.
#ifndef QUENDREL_TESTS_GIF_FILES_H_
#define QUENDREL_TESTS_GIF_FILES_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "agif.h"
#include "gif_bytes.h"

using namespace quendrel;

namespace testgif {

// A file that holds `bytes` for as long as the object lives.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) {
    path_ = ::testing::TempDir() + "quendrel_read_XXXXXX";
    const int fd = mkstemp(path_.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(fd);
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Everything read from one file. The screen record owns the global palette;
// the local palettes that ReadImage made are released here.
struct ReadResult {
  bool opened = false;
  GIFGlobalStruct* global = nullptr;
  std::vector<ImagePtr> images;

  ReadResult() = default;
  ReadResult(ReadResult&&) = default;
  ~ReadResult() {
    for (const ImagePtr& image : images) {
      if (image->palette != nullptr && (global == nullptr || image->palette != global->palette)) {
        DeallocatePalette(image->palette);
      }
    }
    images.clear();
    DeallocateGlobal(global);
  }
};

inline ReadResult ReadPath(const std::string& path) {
  ReadResult result;
  std::FILE* fp = ReadGIF(&result.global, path.c_str());
  if (fp == nullptr) {
    return result;
  }
  result.opened = true;
  while (GIFImageStruct* image = ReadImage(result.global, fp)) {
    result.images.emplace_back(image);
  }
  std::fclose(fp);
  return result;
}

inline ReadResult ReadBytes(const Bytes& bytes) {
  TempFile file(bytes);
  return ReadPath(file.path());
}

}  // namespace testgif

#endif  // QUENDREL_TESTS_GIF_FILES_H_
