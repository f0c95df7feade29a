/*
 * Splits a sprite file's bytes into its count, its size table, one record per size entry and any
 * leftover bytes, and joins such pieces back into bytes. ParseLayout accepts any input: a record
 * it cannot read as a header plus pixels is kept raw, and a file that ends early shows as records
 * with fewer bytes than their size entries. EncodeLayout checks the pieces against the same rules
 * and then writes the count, size entries, table_end, records and trailing bytes in that order. It
 * fills `out` only when every check passes.
 */
#include "sprite_layout.h"

#include <algorithm>

namespace qpk {

namespace {

// Little-endian signed 16-bit read; the caller makes sure at + 1 is within the bytes.
std::int16_t Int16At(const Bytes& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// Low byte first, the inverse of Int16At: -1 is written as FF FF.
void Put16(Bytes* out, std::int16_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  out->push_back(static_cast<std::uint8_t>(v & 0xFF));
  out->push_back(static_cast<std::uint8_t>(v >> 8));
}

// from + length must not pass the end; callers clamp length to what remains.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t length) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + length));
}

}  // namespace

SpriteLayout ParseLayout(const Bytes& bytes) {
  SpriteLayout layout;
  // A file of zero or one byte has no count, so all of it is trailing.
  if (bytes.size() < 2) {
    layout.trailing = bytes;
    return layout;
  }
  const std::int16_t count = Int16At(bytes, 0);
  layout.count = count;
  // A negative count declares no entries.
  const std::size_t declared = count < 0 ? 0 : static_cast<std::size_t>(count);
  // Only whole entries that fit are read. A count of 10 in a 9-byte file gives (9 - 2) / 2 = 3
  // entries and puts the odd byte in table_end.
  const std::size_t entries = std::min(declared, (bytes.size() - 2) / 2);
  std::size_t pos = 2 + 2 * entries;
  if (entries < declared) {
    // The file ends inside the table: no record has any bytes.
    layout.table_end = Slice(bytes, pos, bytes.size() - pos);
    pos = bytes.size();
  }
  bool located = true;  // false once a negative size hides where records begin
  for (std::size_t i = 0; i < entries; ++i) {
    RecordLayout record;
    record.size = Int16At(bytes, 2 + 2 * i);
    // After the first negative size, nothing shows where later records start, so every later
    // record is raw and holds no bytes.
    if (!located || record.size < 0) {
      located = false;
      record.raw = true;
      layout.records.push_back(std::move(record));
      continue;
    }
    // A size larger than what remains is cut to the remaining bytes; this is how a file ending
    // inside a record shows.
    const std::size_t length = std::min(static_cast<std::size_t>(record.size), bytes.size() - pos);
    // With fewer than four bytes there is no full header, and -1 sends the record down the raw
    // branch.
    const auto width = length >= 4 ? static_cast<std::int8_t>(bytes[pos]) : std::int8_t{-1};
    const auto height = length >= 4 ? static_cast<std::int8_t>(bytes[pos + 1]) : std::int8_t{-1};
    // Both values are 0..127 here, so the product fits: a 10 x 12 header gives 120 pixels.
    const std::size_t picture =
        width >= 0 && height >= 0 ? static_cast<std::size_t>(width * height) : 0;
    // A size entry smaller than header plus picture means the pixels run on into the next record,
    // which a picture cannot rebuild, so the record stays raw.
    if (width < 0 || height < 0 || static_cast<std::size_t>(record.size) < 4 + picture) {
      record.raw = true;
      record.bytes = Slice(bytes, pos, length);
    } else {
      record.width = width;
      record.height = height;
      record.offx = static_cast<std::int8_t>(bytes[pos + 2]);
      record.offy = static_cast<std::int8_t>(bytes[pos + 3]);
      // Pixels stop at the end of the file; anything the size entry covers after the pixels
      // becomes padding.
      const std::size_t stored = std::min(picture, length - 4);
      record.codes = Slice(bytes, pos + 4, stored);
      record.padding = Slice(bytes, pos + 4 + stored, length - 4 - stored);
    }
    pos += length;
    layout.records.push_back(std::move(record));
  }
  layout.trailing = Slice(bytes, pos, bytes.size() - pos);
  return layout;
}

std::string EncodeLayout(const SpriteLayout& layout, Bytes* out) {
  Bytes file;
  // No count means the file was shorter than two bytes, so it can hold at most its one trailing
  // byte.
  if (!layout.count) {
    if (!layout.records.empty() || !layout.table_end.empty() || layout.trailing.size() >= 2) {
      return "a file without a frame count holds nothing but at most one byte";
    }
    *out = layout.trailing;
    return "";
  }
  const std::size_t declared = *layout.count < 0 ? 0 : static_cast<std::size_t>(*layout.count);
  const std::size_t entries = layout.records.size();
  if (entries > declared) {
    return "there are " + std::to_string(entries) + " frames, more than the count of " +
           std::to_string(*layout.count);
  }
  // Fewer records than the count means the file ended inside the table, the only case where
  // table_end may hold half an entry.
  const bool table_cut = entries < declared;
  if (table_cut && layout.table_end.size() > 1) {
    return "the end of a cut-short size table is at most one byte";
  }
  if (!table_cut && !layout.table_end.empty()) {
    return "the size table is complete, so nothing can follow it as a cut-short entry";
  }
  Put16(&file, *layout.count);
  for (const RecordLayout& record : layout.records) {
    Put16(&file, record.size);
  }
  file.insert(file.end(), layout.table_end.begin(), layout.table_end.end());

  // Where the file ended early; nothing may follow that point.
  std::string ended;
  // `ended` marks where the file ran out; every later record and the trailing bytes must then be
  // empty.
  if (table_cut) {
    ended = "the size table is cut short";
  }
  bool located = true;
  for (std::size_t i = 0; i < entries; ++i) {
    const RecordLayout& record = layout.records[i];
    const std::string frame = "frame " + std::to_string(i);
    if (!ended.empty() && record.Length() > 0) {
      return frame + " has data, but the file ends before it (" + ended + ")";
    }
    // As in ParseLayout, from the first negative size onward a record's position is unknown, so it
    // must hold no bytes.
    if (!located || record.size < 0) {
      located = false;
      if (record.Length() > 0) {
        return frame + " has data, but a negative size entry in front of it hides where it lies";
      }
      continue;
    }
    const auto size = static_cast<std::size_t>(record.size);
    if (record.raw) {
      if (record.bytes.size() > size) {
        return frame + " holds " + std::to_string(record.bytes.size()) +
               " bytes, more than its size entry of " + std::to_string(size);
      }
      file.insert(file.end(), record.bytes.begin(), record.bytes.end());
    } else {
      if (record.width < 0 || record.height < 0) {
        return frame + " has a negative width or height";
      }
      const std::size_t picture = static_cast<std::size_t>(record.width * record.height);
      if (record.codes.size() > picture) {
        return frame + " holds more pixels than its width and height";
      }
      // Padding can only follow the pixels when all of them are present.
      if (record.codes.size() < picture && !record.padding.empty()) {
        return frame + " has bytes after pixels that the file ends inside";
      }
      // The header, the full picture and the padding must fit within the size entry, even when
      // some pixels were cut off.
      if (4 + picture + record.padding.size() > size) {
        return frame + " needs " + std::to_string(4 + picture + record.padding.size()) +
               " bytes, more than its size entry of " + std::to_string(size);
      }
      file.push_back(static_cast<std::uint8_t>(record.width));
      file.push_back(static_cast<std::uint8_t>(record.height));
      file.push_back(static_cast<std::uint8_t>(record.offx));
      file.push_back(static_cast<std::uint8_t>(record.offy));
      file.insert(file.end(), record.codes.begin(), record.codes.end());
      file.insert(file.end(), record.padding.begin(), record.padding.end());
    }
    // A record shorter than its size entry means the file ended inside it.
    if (record.Length() < size) {
      ended = frame + " is cut short";
    }
  }
  if (!ended.empty() && !layout.trailing.empty()) {
    return "there are bytes after the last frame, but the file ends before them (" + ended + ")";
  }
  file.insert(file.end(), layout.trailing.begin(), layout.trailing.end());
  *out = std::move(file);
  return "";
}

}  // namespace qpk
