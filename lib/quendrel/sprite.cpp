// Sprite files: the frame table and the lookup of one frame record.
#include "sprite.h"

#include <array>
#include <cstddef>

namespace quendrel {

namespace {

// Two little-endian bytes as a signed 16-bit value.
std::int16_t Int16At(const unsigned char* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

FrameTableStruct ReadFrameTable(std::FILE* qpk) {
  FrameTableStruct table{};
  unsigned char count[2];
  if (std::fread(count, 1, sizeof count, qpk) == sizeof count) {
    table.frametotal = Int16At(count);
  }
  if (table.frametotal < 0) {
    table.frametotal = 0;
  }
  // The records begin after the table the count declares, even when the file
  // is cut short inside it.
  table.filepos = 2 + 2 * static_cast<long>(table.frametotal);

  // At most 64 KiB, read in one block; a file that ends inside it leaves
  // only the complete entries.
  if (table.frametotal == 0) {
    return table;
  }
  std::vector<unsigned char> bytes(2 * static_cast<std::size_t>(table.frametotal));
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), qpk);
  table.framesizes.reserve(got / 2);
  for (std::size_t i = 0; i + 1 < got; i += 2) {
    table.framesizes.push_back(Int16At(&bytes[i]));
  }
  return table;
}

bool SeekFrame(std::FILE* qpk, const FrameTableStruct* table, std::int16_t frame) {
  if (frame < 0 || static_cast<std::size_t>(frame) >= table->framesizes.size()) {
    return false;
  }
  // Records are found through the size table only; the headers in front are
  // never read. At most 32767 sizes of at most 32767 bytes: no overflow.
  long position = table->filepos;
  for (std::int16_t k = 0; k < frame; ++k) {
    const std::int16_t size = table->framesizes[static_cast<std::size_t>(k)];
    if (size < 0) {
      return false;
    }
    position += size;
  }
  return std::fseek(qpk, position, SEEK_SET) == 0;
}

bool ReadFrameHeader(std::FILE* qpk, FrameHeaderStruct* header) {
  std::array<unsigned char, 4> bytes;
  if (std::fread(bytes.data(), 1, bytes.size(), qpk) != bytes.size()) {
    return false;
  }
  header->width = static_cast<std::int8_t>(bytes[0]);
  header->height = static_cast<std::int8_t>(bytes[1]);
  header->offx = static_cast<std::int8_t>(bytes[2]);
  header->offy = static_cast<std::int8_t>(bytes[3]);
  return header->width >= 0 && header->height >= 0;
}

}  // namespace quendrel
