// gifdump: prints what giflib decodes from a GIF file, for tests that check
// our GIFs with a decoder nobody here wrote.
//
//   gifdump FILE
//
// Output, shared with pildump.py (the same file gives the same text in both,
// apart from the cases pildump.py notes):
//
//   screen <width> <height>
//   loop <count>            or "loop none" without a looping extension
//   then for each frame, in file order:
//   frame <n> left <x> top <y> width <w> height <h> delay <d> disposal <m>
//       transparent <index or -1> interlace <0|1> local <0|1>   (one line)
//   colors <rrggbb> <rrggbb> ...   the colour table in effect for the frame,
//                                  every entry as stored ("colors" alone: none)
//   row <hex>                      one line per row of the frame, top to
//                                  bottom, two hex digits per pixel index
//                                  ("row" alone for a frame of width 0)
//
// The values are the frame's own: pixel indices as decoded (rows in display
// order, also for interlaced frames), not composed onto earlier frames.
// Numbers are decimal; a frame without graphic control extension shows
// delay 0, disposal 0, transparent -1. On an error giflib reports, prints a
// message on standard error and exits with status 1.

#include <gif_lib.h>

#include <cstdio>
#include <cstring>

namespace {

int Fail(const char* path, int error) {
  std::fprintf(stderr, "gifdump: %s: %s\n", path, GifErrorString(error));
  return 1;
}

// The loop count of a NETSCAPE2.0 application extension among `blocks`.
bool FindLoop(const ExtensionBlock* blocks, int count, int* loop) {
  for (int i = 0; i + 1 < count; ++i) {
    const ExtensionBlock& b = blocks[i];
    const ExtensionBlock& data = blocks[i + 1];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
        std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
        data.ByteCount >= 3 && data.Bytes[0] == 1) {
      *loop = data.Bytes[1] | data.Bytes[2] << 8;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gifdump FILE\n");
    return 2;
  }
  const char* path = argv[1];
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path, &error);
  if (gif == nullptr) {
    return Fail(path, error);
  }
  if (DGifSlurp(gif) != GIF_OK) {
    error = gif->Error;
    DGifCloseFile(gif, nullptr);
    return Fail(path, error);
  }

  std::printf("screen %d %d\n", gif->SWidth, gif->SHeight);
  int loop = -1;
  bool looped = FindLoop(gif->ExtensionBlocks, gif->ExtensionBlockCount, &loop);
  for (int i = 0; i < gif->ImageCount && !looped; ++i) {
    looped = FindLoop(gif->SavedImages[i].ExtensionBlocks, gif->SavedImages[i].ExtensionBlockCount,
                      &loop);
  }
  if (looped) {
    std::printf("loop %d\n", loop);
  } else {
    std::printf("loop none\n");
  }

  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    GraphicsControlBlock gcb = {0, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    std::printf(
        "frame %d left %d top %d width %d height %d delay %d disposal %d transparent %d "
        "interlace %d local %d\n",
        i, desc.Left, desc.Top, desc.Width, desc.Height, gcb.DelayTime, gcb.DisposalMode,
        gcb.TransparentColor, desc.Interlace ? 1 : 0, desc.ColorMap != nullptr ? 1 : 0);
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    std::printf("colors");
    for (int c = 0; map != nullptr && c < map->ColorCount; ++c) {
      const GifColorType& rgb = map->Colors[c];
      std::printf(" %02x%02x%02x", rgb.Red, rgb.Green, rgb.Blue);
    }
    std::printf("\n");
    // DGifSlurp stores the rows in display order, interlaced or not.
    for (int y = 0; y < desc.Height; ++y) {
      std::printf("row ");
      for (int x = 0; x < desc.Width; ++x) {
        std::printf("%02x", image.RasterBits[static_cast<long>(y) * desc.Width + x]);
      }
      std::printf("\n");
    }
  }
  DGifCloseFile(gif, nullptr);
  return 0;
}
