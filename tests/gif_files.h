// Reading whole GIF files in tests: the records ReadGIF and ReadImage give,
// released together, from a file, from bytes put in a temporary file, and
// from memory.
#ifndef QUENDREL_TESTS_GIF_FILES_H_
#define QUENDREL_TESTS_GIF_FILES_H_

#include <cstdio>
#include <string>
#include <vector>

#include "agif.h"
#include "gif_bytes.h"
#include "test_util.h"

using namespace quendrel;

namespace testgif {

// Everything read from one file. The screen record owns the global palette;
// the local palettes that ReadImage made are released here.
struct ReadResult {
  bool opened = false;
  GIFGlobalStruct* global = nullptr;
  std::vector<ImagePtr> images;
  GIFReaderStruct reader;  // limits, status and findings of the forms that take one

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
  const testutil::TempDir dir;
  return ReadPath(dir.Write("read.gif", bytes));
}

// The same with a reader record: from a file, and from memory.
inline ReadResult ReadPathWith(const std::string& path, const GIFLimitsStruct& limits = {}) {
  ReadResult result;
  result.reader.limits = limits;
  std::FILE* fp = ReadGIF(&result.global, path.c_str(), &result.reader);
  if (fp == nullptr) {
    return result;
  }
  result.opened = true;
  while (GIFImageStruct* image = ReadImage(result.global, fp, &result.reader)) {
    result.images.emplace_back(image);
  }
  std::fclose(fp);
  return result;
}

inline ReadResult ReadBytesWith(const Bytes& bytes, const GIFLimitsStruct& limits = {}) {
  const testutil::TempDir dir;
  return ReadPathWith(dir.Write("read.gif", bytes), limits);
}

inline ReadResult ReadMemory(const Bytes& bytes, const GIFLimitsStruct& limits = {}) {
  ReadResult result;
  result.reader.limits = limits;
  ReadGIF(&result.global, bytes.data(), bytes.size(), &result.reader);
  result.opened = result.global != nullptr;
  while (GIFImageStruct* image = ReadImage(result.global, &result.reader)) {
    result.images.emplace_back(image);
  }
  return result;
}

}  // namespace testgif

#endif  // QUENDREL_TESTS_GIF_FILES_H_
