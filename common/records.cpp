/*
 * Builds the two GIF records both programs share: a screen whose palette is copied from
 * quendrelpalette, and an image on that screen. Any allocation that fails, or a width or height
 * the library refuses, goes to FatalError.
 */
#include "records.h"

#include "fatal.h"
#include "palette.h"

using namespace quendrel;

namespace {

constexpr char kOutOfMemory[] = "Out of memory";

}  // namespace

GlobalPtr NewQuendrelScreen(std::uint16_t width, std::uint16_t height) {
  GlobalPtr global(AllocateGlobal());
  if (global == nullptr) {
    FatalError(kOutOfMemory);
  }
  global->palette = AllocatePalette();
  if (global->palette == nullptr) {
    FatalError(kOutOfMemory);
  }
  GIFPaletteStruct* pal = global->palette;
  // Every one of the 256 entries is filled, matching the totalcolors count set after the loop.
  for (int n = 0; n < 256; ++n) {
    pal->color[n] = {quendrelpalette[n][0], quendrelpalette[n][1], quendrelpalette[n][2]};
  }
  pal->totalcolors = 256;
  pal->sorted = 1;
  global->width = width;
  global->height = height;
  return global;
}

ImagePtr NewScreenImage(GIFGlobalStruct* global, std::uint16_t width, std::uint16_t height) {
  ImagePtr image(AllocateImage());
  if (image == nullptr) {
    FatalError(kOutOfMemory);
  }
  // The image points at the screen's own palette instead of copying it, so it must not outlive the
  // screen.
  image->palette = global->palette;
  if (const Status status = SetImageWidth(image.get(), width); status != Status::kOk) {
    FatalError(SetWidthMessage(status, image.get()));
  }
  if (const Status status = SetImageHeight(image.get(), height); status != Status::kOk) {
    FatalError(SetHeightMessage(status));
  }
  return image;
}
