// Reads a GIF file and prints its logical screen and one line per frame:
// placement, size, timing, transparency and colour table.
//
//   gifframes picture.gif

#include <quendrel/agif.h>

#include <cstdio>

using namespace quendrel;

namespace {

void PrintTable(const GIFPaletteStruct* palette, const char* kind) {
  if (palette == nullptr) {
    std::printf("no colour table");
  } else {
    std::printf("%s colour table of %d colours", kind, palette->totalcolors);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: gifframes <GIF>\n");
    return 2;
  }
  GIFGlobalStruct* global = nullptr;
  std::FILE* fp = ReadGIF(&global, argv[1]);
  if (fp == nullptr) {
    std::printf("%s: cannot be opened or is no GIF file\n", argv[1]);
    return 1;
  }
  std::printf("%s: screen %u x %u, background %u, ", argv[1], global->width, global->height,
              global->bgcolor);
  PrintTable(global->palette, "global");
  std::printf("\n");

  int frames = 0;
  while (GIFImageStruct* image = ReadImage(global, fp)) {
    ++frames;
    std::printf("frame %d: %u x %u at %u,%u, %s, delay %u, disposal %u, ", frames, image->width,
                image->height, image->xoff, image->yoff,
                image->interlace != 0 ? "interlaced" : "not interlaced", image->delay,
                image->disposal);
    if (image->transparent < 0) {
      std::printf("no transparent index, ");
    } else {
      std::printf("transparent index %d, ", image->transparent);
    }
    const bool local = image->palette != global->palette;
    PrintTable(image->palette, local ? "local" : "global");
    std::printf("\n");
    // A local table belongs to the image alone; the global one to the screen.
    if (local) {
      DeallocatePalette(image->palette);
    }
    DeallocateImage(image);
  }
  std::fclose(fp);
  DeallocateGlobal(global);
  std::printf("%d frame%s\n", frames, frames == 1 ? "" : "s");
  return 0;
}
