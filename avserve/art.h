// The sprite files the service draws from: read together from one folder,
// checked, and replaced as a whole (on SIGHUP) so that a request always sees
// one consistent set.
#ifndef AVSERVE_ART_H_
#define AVSERVE_ART_H_

#include <cstdint>
#include <memory>
#include <string>

#include "sprite_set.h"

namespace avserve {

struct Art {
  quendrel::SpriteSetStruct player;
  quendrel::SpriteSetStruct portrait;
  // Hashes of each file's bytes: part of every validator, so that new art
  // gives new ETags and nothing cached has to be purged.
  std::string player_tag;
  std::string portrait_tag;
};

// Reads `dir`/player.qpk and `dir`/portrait.qpk and checks that every frame a
// request can name is there. On failure returns null and says why in `error`.
std::shared_ptr<const Art> LoadArt(const std::string& dir, std::string* error);

// 64-bit FNV-1a of `size` bytes, continuing from `hash`.
std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ull);
std::string Hex64(std::uint64_t value);

}  // namespace avserve

#endif  // AVSERVE_ART_H_
