// Stand-in for the codec's writers into a byte buffer, over its stream
// writers, until those land. Internal to the library.
#ifndef QUENDREL_GIF_MEMORY_H_
#define QUENDREL_GIF_MEMORY_H_

#include <cstdint>
#include <vector>

#include "agif.h"
#include "status.h"

namespace quendrel {

Status WriteGlobal(const GIFGlobalStruct* global, std::vector<std::uint8_t>* out);
Status WriteNSLoop(std::uint16_t loop, std::vector<std::uint8_t>* out);
Status WriteImage(const GIFGlobalStruct* global, const GIFImageStruct* image,
                  std::vector<std::uint8_t>* out);
Status EndGIF(std::vector<std::uint8_t>* out);

}  // namespace quendrel

#endif  // QUENDREL_GIF_MEMORY_H_
