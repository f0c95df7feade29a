// A sprite file taken apart into the pieces that make up its bytes, so that
// putting the pieces back together gives the very same file, whatever it
// holds: the count, the size table, each frame record, and any bytes that
// belong to no record.
//
// A record is kept as a picture (header, pixel codes and any bytes after the
// pixels) when its bytes can be rebuilt from those; otherwise, when its header
// cannot be read, its size entry is negative, or it is shorter than its own
// picture (the pixels then run on into the next record), it is kept as raw
// bytes. A file that ends early shows as a record with fewer bytes than its
// size entry; the records after it hold none.
#ifndef QUENDREL_TOOLS_QPK_SPRITE_LAYOUT_H_
#define QUENDREL_TOOLS_QPK_SPRITE_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qpk {

using Bytes = std::vector<std::uint8_t>;

struct RecordLayout {
  std::int16_t size = 0;  // the record's entry in the size table
  bool raw = false;       // kept as `bytes` as they stand
  Bytes bytes;            // raw: the record's bytes in the file (possibly fewer than `size`)
  // A picture: the header, then the pixel codes as stored (bottom row first),
  // `codes.size()` less than width * height when the file ends inside them.
  std::int8_t width = 0;
  std::int8_t height = 0;
  std::int8_t offx = 0;
  std::int8_t offy = 0;
  Bytes codes;
  Bytes padding;  // bytes of the record after the pixels

  // Bytes this record puts in the file.
  std::size_t Length() const { return raw ? bytes.size() : 4 + codes.size() + padding.size(); }
};

struct SpriteLayout {
  std::optional<std::int16_t> count;  // absent when the file is shorter than two bytes
  std::vector<RecordLayout> records;  // one per size entry the file holds
  Bytes table_end;                    // half a size entry cut off by the end of the file
  Bytes trailing;                     // bytes after the last record (or the whole of a file
                                      // too short for a count)
};

// Takes `bytes` apart; never fails.
SpriteLayout ParseLayout(const Bytes& bytes);

// Puts the pieces together. Returns an empty string and fills `out` when the
// pieces make a file that reads back as they say; otherwise a sentence saying
// why not (a size entry that does not match its record, a record cut short
// with data after it, more size entries than the count allows).
std::string EncodeLayout(const SpriteLayout& layout, Bytes* out);

}  // namespace qpk

#endif  // QUENDREL_TOOLS_QPK_SPRITE_LAYOUT_H_
