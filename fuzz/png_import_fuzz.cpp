// Feeds any bytes to the PNG import of qpk pack: a picture is either refused
// with a reason or comes back within a frame's limits, every index inside its
// palette; what is accepted is written again and reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "png_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qpk::IndexedPicture picture;
  const std::string problem = qpk::DecodeFramePng(data, size, &picture);
  if (!problem.empty()) {
    if (picture.width != 0 || !picture.indices.empty()) {
      std::abort();  // a refused picture leaves the output alone
    }
    return 0;
  }
  if (picture.width < 1 || picture.width > qpk::kMaxFrameSide || picture.height < 1 ||
      picture.height > qpk::kMaxFrameSide ||
      picture.indices.size() != static_cast<std::size_t>(picture.width * picture.height)) {
    std::abort();
  }
  for (std::uint8_t index : picture.indices) {
    if (index >= picture.palette_size) {
      std::abort();
    }
  }
  std::vector<std::uint8_t> again;
  if (!qpk::EncodeIndexedPng(picture, false, &again)) {
    std::abort();
  }
  qpk::IndexedPicture reread;
  if (!qpk::DecodeFramePng(again.data(), again.size(), &reread).empty() ||
      reread.indices != picture.indices || reread.width != picture.width) {
    std::abort();
  }
  return 0;
}
