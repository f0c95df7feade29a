// The GIF records that both programs build: a screen holding the Quendrel
// palette and one image on it, each owned by a smart pointer that releases it
// through the library.
#ifndef QUENDREL_RECORDS_H_
#define QUENDREL_RECORDS_H_

#include <cstdint>
#include <memory>

#include "agif.h"
#include "fatal.h"

using namespace quendrel;

struct GlobalDeleter {
  void operator()(GIFGlobalStruct* global) const { DeallocateGlobal(global); }
};
struct ImageDeleter {
  void operator()(GIFImageStruct* image) const { DeallocateImage(image); }
};
// Releasing the screen also releases its palette, which the image only borrows.
using GlobalPtr = std::unique_ptr<GIFGlobalStruct, GlobalDeleter>;
using ImagePtr = std::unique_ptr<GIFImageStruct, ImageDeleter>;

// A width x height screen whose global colour table is the 256 colours of
// quendrelpalette with the sort flag set. Out of storage is fatal.
GlobalPtr NewQuendrelScreen(std::uint16_t width, std::uint16_t height);

// A width x height image at 0,0 that borrows the screen's palette (so no local
// colour table is written), all pixels 0, the other fields as AllocateImage
// sets them. Out of storage is fatal.
ImagePtr NewScreenImage(GIFGlobalStruct* global, std::uint16_t width, std::uint16_t height);

#endif  // QUENDREL_RECORDS_H_
