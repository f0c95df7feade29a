/*
 * Gives the library's GIF writers a byte-buffer form: each one runs the matching stream writer on
 * a POSIX memory stream and appends what it wrote to the caller's vector. Bytes accumulate in the
 * order of the calls.
 */
#include "gif_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quendrel {

namespace {

// Runs `write` on a memory stream and appends what it wrote to `out`.
template <typename Write>
Status Capture(std::vector<std::uint8_t>* out, Write write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* fp = open_memstream(&buffer, &size);
  if (fp == nullptr) {
    return Status::kOutOfMemory;
  }
  write(fp);
  // The buffer and size are final only after fclose, so the copy waits for it; a failed close is
  // reported as kOutOfMemory.
  const bool ok = std::fclose(fp) == 0;
  if (ok) {
    out->insert(out->end(), buffer, buffer + size);
  }
  // Freed whether or not the close succeeded.
  std::free(buffer);
  return ok ? Status::kOk : Status::kOutOfMemory;
}

}  // namespace

Status WriteGlobal(const GIFGlobalStruct* global, std::vector<std::uint8_t>* out) {
  return Capture(out,
                 [&](std::FILE* fp) { WriteGlobal(const_cast<GIFGlobalStruct*>(global), fp); });
}

Status WriteNSLoop(std::uint16_t loop, std::vector<std::uint8_t>* out) {
  return Capture(out, [&](std::FILE* fp) { WriteNSLoop(loop, fp); });
}

Status WriteImage(const GIFGlobalStruct* global, const GIFImageStruct* image,
                  std::vector<std::uint8_t>* out) {
  return Capture(out, [&](std::FILE* fp) {
    WriteImage(const_cast<GIFGlobalStruct*>(global), const_cast<GIFImageStruct*>(image), fp);
  });
}

Status EndGIF(std::vector<std::uint8_t>* out) {
  // 0x3B is the GIF trailer byte, appended directly without a stream.
  out->push_back(0x3B);
  return Status::kOk;
}

}  // namespace quendrel
