// Renders a character's animation into memory with the library and writes
// the GIF to the file named on the command line.
//
//   renderanim <player.qpk> <character.ini> <out.gif> [@D# ...]
//
// The sprite set is read once and could serve any number of renders, from
// any number of threads; each render returns the whole GIF and, as data, what
// happened to each frame item.

#include <quendrel/character.h>
#include <quendrel/render.h>
#include <quendrel/sprite_set.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quendrel;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: renderanim <player.qpk> <character.ini> <out.gif> [@D# ...]\n");
    return 2;
  }

  SpriteSetStruct player;
  if (Status s = ReadSpriteSet(argv[1], &player); s != Status::kOk) {
    std::fprintf(stderr, "%s: %s\n", argv[1], StatusMessage(s));
    return 1;
  }

  // The character file is read into memory first, as a service would receive it.
  std::ifstream ini(argv[2], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  CharacterStruct character;
  if (Status s = ReadCharacterData(text.data(), text.size(), &character); s != Status::kOk) {
    std::fprintf(stderr, "%s: %s\n", argv[2], StatusMessage(s));
    return 1;
  }

  AnimationOptionsStruct options;
  options.items.assign(argv + 4, argv + argc);  // none: the one frame @E1
  RenderResultStruct result;
  if (Status s = RenderAnimation(player, character, options, &result); s != Status::kOk) {
    std::fprintf(stderr, "cannot render: %s\n", StatusMessage(s));
    return 1;
  }
  for (const FrameEventStruct& e : result.events) {
    if (e.kind != FrameEventKind::kDrawn) {
      std::fprintf(stderr, "stopped at %s (frame %d)\n", e.item.c_str(), e.frame);
    }
  }
  if (result.gif.empty()) {
    std::fprintf(stderr, "no frame could be drawn\n");
    return 1;
  }

  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(result.gif.data()),
            static_cast<std::streamsize>(result.gif.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  std::printf("%s: %zu frames, %zu bytes\n", argv[3], result.frames, result.gif.size());
  return result.complete ? 0 : 1;
}
