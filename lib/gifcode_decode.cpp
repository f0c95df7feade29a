// The LZW decoder for GIF image data: the minimum code size byte, data
// sub-blocks of 1 to 255 bytes, and the zero-length block terminator, as
// WriteLWZImage lays them out.
//
// It is a pull decoder. LWZReadByte hands out one pixel value per request,
// from a stack of pending values or, when the stack is empty, by decoding one
// more code and unwinding its string onto the stack. ReadLWZImage places the
// values into the image's columns row by row.
//
// The data may come from anywhere, so nothing in it is trusted: a code beyond
// the table, a first code that is no literal, or a minimum code size above 11
// ends the image where it stands, and the stream is then left after the block
// terminator (or at its end). Every table entry is defined with a prefix below
// its own index, so each string walk strictly descends to a literal and the
// stack can never overflow.

#include <cstdint>
#include <cstdio>

#include "gifcode.h"

namespace {

constexpr int kMaxBits = 12;
constexpr int kTableSize = 1 << kMaxBits;  // codes 0..4095
constexpr int kMaxInitCodeSize = kMaxBits - 1;
// Longest string: one literal plus every entry from clear_code + 2 up, plus
// the one extra value of a code that is being defined as it is read.
constexpr int kStackSize = kTableSize;

constexpr int kCodeBitsEnd = -1;  // the terminator (or the end of the stream) was reached
constexpr int kEndOfData = -2;    // end-of-information code, or data that cannot be decoded

struct DecoderState {
  // Code sizes and table bounds, reset at every clear code.
  std::int16_t set_code_size;  // minimum code size, 0..11
  std::int16_t code_size;      // current width in bits, set_code_size + 1 .. 12
  std::int16_t clear_code;     // 2^set_code_size
  std::int16_t end_code;       // clear_code + 1
  std::int16_t max_code;       // next entry to define, clear_code + 2 .. 4096
  std::int16_t max_code_size;  // 2^code_size; the width grows when max_code reaches it
  std::int16_t firstcode;      // first pixel value of the string decoded last
  std::int16_t oldcode;        // the code read before the current one
  bool fresh;                  // no pixel handed out since initialisation
  bool finished;               // the image data has ended; requests give kEndOfData

  // table[0][code]: prefix code; table[1][code]: last pixel value (low 8 bits).
  std::uint16_t table[2][kTableSize];
  std::uint8_t stack[kStackSize];  // pending values, the next one on top
  std::uint8_t* sp;                // first free position of stack

  // Bit reader: the current sub-block and an accumulator of unread bits,
  // lowest bit first. A code may span any number of sub-blocks.
  std::uint8_t buf[255];
  int last_byte;       // valid bytes in buf, 0..255
  int curbyte;         // next unread byte of buf, 0..last_byte
  std::uint32_t bits;  // bits not yet handed out
  int nbits;           // number of them, 0..19
  bool done;           // the terminator has been read or the stream has ended
};

DecoderState state;

// Set by every sub-block read: 1 when it was the zero-length terminator.
std::int16_t ZeroDataBlock = 0;

// Reads one sub-block into buf. Returns its byte count (0 for the
// terminator), or -1 when the stream ends before a count byte. A sub-block cut
// short by the end of the stream gives the bytes that are there.
int GetDataBlock(std::FILE* fd, std::uint8_t* buf) {
  const int count = std::getc(fd);
  if (count == EOF) {
    return -1;
  }
  ZeroDataBlock = count == 0;
  if (count == 0) {
    return 0;
  }
  const std::size_t got = std::fread(buf, 1, static_cast<std::size_t>(count), fd);
  return got == 0 ? -1 : static_cast<int>(got);
}

// Reads and drops sub-blocks up to and including the terminator, so that the
// stream is left just after this image's data.
void SkipDataBlocks(std::FILE* fd) {
  std::uint8_t scratch[255];
  while (GetDataBlock(fd, scratch) > 0) {
  }
}

// With `flag` set, resets the bit reader and returns 0. Otherwise returns the
// next code of `code_size` bits, or kCodeBitsEnd once no whole code is left.
int GetCode(std::FILE* fd, int code_size, bool flag) {
  DecoderState& s = state;
  if (flag) {
    s.last_byte = 0;
    s.curbyte = 0;
    s.bits = 0;
    s.nbits = 0;
    s.done = false;
    return 0;
  }
  while (s.nbits < code_size) {
    if (s.curbyte == s.last_byte) {
      if (s.done) {
        return kCodeBitsEnd;
      }
      const int count = GetDataBlock(fd, s.buf);
      if (count <= 0) {
        s.done = true;
        return kCodeBitsEnd;
      }
      s.last_byte = count;
      s.curbyte = 0;
    }
    s.bits |= static_cast<std::uint32_t>(s.buf[s.curbyte++]) << s.nbits;
    s.nbits += 8;
  }
  const int code = static_cast<int>(s.bits & ((1u << code_size) - 1));
  s.bits >>= code_size;
  s.nbits -= code_size;
  return code;
}

// Back to the state right after a clear code. The literal entries never
// change, and every other entry is defined before any code can reach it, so
// the table itself needs no clearing: a stream of nothing but clear codes
// costs no more than any other.
void ResetTable() {
  DecoderState& s = state;
  s.code_size = static_cast<std::int16_t>(s.set_code_size + 1);
  s.max_code_size = static_cast<std::int16_t>(2 * s.clear_code);
  s.max_code = static_cast<std::int16_t>(s.clear_code + 2);
  s.sp = s.stack;
}

// Ends the image data: later requests give kEndOfData without reading, and
// the stream is left after the terminator.
int Finish(std::FILE* fd) {
  DecoderState& s = state;
  s.finished = true;
  if (!s.done) {
    SkipDataBlocks(fd);
    s.done = true;
  }
  return kEndOfData;
}

// The first code after initialisation or a clear code starts a new string on
// its own: it must be a literal. Further clear codes before it are skipped.
int StartString(std::FILE* fd) {
  DecoderState& s = state;
  int code;
  do {
    code = GetCode(fd, s.code_size, false);
  } while (code == s.clear_code);
  if (code < 0) {
    s.finished = true;
    return code;
  }
  if (code > s.clear_code) {
    // The end code, or a code that no entry can hold yet.
    return Finish(fd);
  }
  s.firstcode = s.oldcode = static_cast<std::int16_t>(code);
  return code;
}

// With `flag` set, initialises the decoder for data of `input_code_size` and
// returns 0, or kEndOfData when that size cannot be decoded. Otherwise returns
// the next pixel value (0 or more), kCodeBitsEnd when the code bits have run
// out, or kEndOfData at the end code or at data that cannot be decoded.
inline int LWZReadByte(std::FILE* fd, bool flag, int input_code_size) {
  DecoderState& s = state;
  if (flag) {
    s.finished = false;
    s.fresh = true;
    GetCode(fd, 0, true);
    if (input_code_size > kMaxInitCodeSize) {
      s.finished = true;
      return kEndOfData;
    }
    s.set_code_size = static_cast<std::int16_t>(input_code_size);
    s.clear_code = static_cast<std::int16_t>(1 << input_code_size);
    s.end_code = static_cast<std::int16_t>(s.clear_code + 1);
    for (int code = 0; code < kTableSize; ++code) {
      s.table[0][code] = 0;
      s.table[1][code] = code < s.clear_code ? static_cast<std::uint8_t>(code) : 0;
    }
    ResetTable();
    return 0;
  }

  if (s.sp > s.stack) {
    return *--s.sp;
  }
  if (s.finished) {
    return kEndOfData;
  }
  if (s.fresh) {
    s.fresh = false;
    return StartString(fd);
  }

  int code = GetCode(fd, s.code_size, false);
  if (code < 0) {
    s.finished = true;
    return code;
  }
  if (code == s.clear_code) {
    ResetTable();
    return StartString(fd);
  }
  if (code == s.end_code || code > s.max_code) {
    return Finish(fd);
  }

  const int incode = code;
  std::uint8_t* sp = s.sp;
  if (code == s.max_code) {
    // The string being defined by this very code: the previous string and
    // its own first value.
    *sp++ = static_cast<std::uint8_t>(s.firstcode);
    code = s.oldcode;
  }
  while (code >= s.clear_code) {
    *sp++ = static_cast<std::uint8_t>(s.table[1][code]);
    code = s.table[0][code];
  }
  s.firstcode = static_cast<std::int16_t>(code);
  *sp++ = static_cast<std::uint8_t>(code);

  if (s.max_code < kTableSize) {
    s.table[0][s.max_code] = static_cast<std::uint16_t>(s.oldcode);
    s.table[1][s.max_code] = static_cast<std::uint8_t>(s.firstcode);
    ++s.max_code;
    if (s.max_code >= s.max_code_size && s.max_code_size < kTableSize) {
      s.max_code_size = static_cast<std::int16_t>(s.max_code_size * 2);
      ++s.code_size;
    }
  }
  s.oldcode = static_cast<std::int16_t>(incode);
  s.sp = sp;
  return *--s.sp;
}

// GIF89a interlacing: rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ....
constexpr std::uint32_t kPassStart[4] = {0, 4, 2, 1};
constexpr std::uint32_t kPassStep[4] = {8, 8, 4, 2};

}  // namespace

void ReadLWZImage(GIFImageStruct* image, std::FILE* fd) {
  const int c = std::getc(fd);
  if (c == EOF) {
    return;
  }
  if (LWZReadByte(fd, true, c) < 0) {
    SkipDataBlocks(fd);
    return;
  }
  const std::uint32_t width = image->width;
  const std::uint32_t height = image->height;
  if (width == 0 || height == 0 || image->pixels == nullptr) {
    // No pixel to place: the data is passed over.
    SkipDataBlocks(fd);
    return;
  }

  std::uint8_t** const pixels = image->pixels;
  const bool interlaced = image->interlace != 0;
  DecoderState& s = state;
  int pass = 0;
  std::uint32_t ypos = 0;
  for (;;) {
    for (std::uint32_t xpos = 0; xpos < width;) {
      const int v = LWZReadByte(fd, false, 0);
      if (v < 0) {
        return;
      }
      pixels[xpos++][ypos] = static_cast<std::uint8_t>(v);
      // The rest of the string is pending on the stack: place as much of it
      // as the row holds without another request each.
      std::uint32_t n = static_cast<std::uint32_t>(s.sp - s.stack);
      if (n > width - xpos) {
        n = width - xpos;
      }
      while (n-- > 0) {
        pixels[xpos++][ypos] = *--s.sp;
      }
    }
    if (!interlaced) {
      if (++ypos >= height) {
        break;
      }
      continue;
    }
    ypos += kPassStep[pass];
    while (ypos >= height && pass < 3) {
      ++pass;
      ypos = kPassStart[pass];
    }
    if (ypos >= height) {
      break;
    }
  }
  // The image is full; whatever data is left, the end code included, is
  // passed over up to the terminator.
  Finish(fd);
}
