// Reads a GIF file and prints its logical screen, one line per frame
// (placement, size, timing, transparency and colour table), the loop count,
// comments and other application extensions, and whether the file was
// whole.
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
  // The default limits refuse images beyond 128 Mi pixels before any
  // storage is taken; a caller may lower (or raise) them here.
  GIFReaderStruct reader;
  reader.limits.maxframes = 10000;
  GIFGlobalStruct* global = nullptr;
  std::FILE* fp = ReadGIF(&global, argv[1], &reader);
  if (fp == nullptr) {
    std::printf("%s: %s\n", argv[1],
                reader.status == Status::kIoError ? "cannot be opened" : "is no GIF file");
    return 1;
  }
  std::printf("%s: screen %u x %u, background %u, ", argv[1], global->width, global->height,
              global->bgcolor);
  PrintTable(global->palette, "global");
  std::printf("\n");

  while (GIFImageStruct* image = ReadImage(global, fp, &reader)) {
    std::printf("frame %u: %u x %u at %u,%u, %s, delay %u, disposal %u, ", reader.frames,
                image->width, image->height, image->xoff, image->yoff,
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

  std::printf("%u frame%s", reader.frames, reader.frames == 1 ? "" : "s");
  if (reader.loop == 0) {
    std::printf(", looping forever");
  } else if (reader.loop > 0) {
    std::printf(", played %d more time%s", reader.loop, reader.loop == 1 ? "" : "s");
  }
  std::printf("\n");
  for (const GIFCommentStruct& comment : reader.comments) {
    std::printf("comment after frame %u: %s\n", comment.before_image, comment.text.c_str());
  }
  for (const GIFApplicationStruct& app : reader.applications) {
    std::printf("application %s after frame %u: %zu bytes\n", app.identifier.c_str(),
                app.before_image, app.data.size());
  }
  if (reader.status != Status::kOk) {
    // What was read up to the damage has been printed above.
    std::printf("damaged: %s\n", StatusMessage(reader.status));
    return 1;
  }
  return 0;
}
