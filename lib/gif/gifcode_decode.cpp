// The LZW decoder for GIF image data: the minimum code size byte, data
// sub-blocks of 1 to 255 bytes, and the zero-length block terminator, as
// WriteLWZImage lays them out.
//
// Every code names a string of pixel values in the table: a literal, or an
// earlier string followed by one value. Rows are decoded a few at a time into
// one buffer, where each code's string is written whole; each column of the
// image then takes its values from the buffer in one short run. A string that
// runs past the end of the buffer is unwound onto a stack instead, and
// LWZReadByte hands it out one value per request.
//
// Fast path. Noise costs per code, not per pixel: its strings are one or two
// values long. So the common code costs a few loads and stores, with no
// walk, no sub-block test and no test of the table's growth:
//  - the payloads of many sub-blocks are gathered into one buffer, count
//    bytes dropped, and the bit accumulator is topped up from it eight bytes
//    at a time without a branch, once for as many codes as 56 bits hold;
//  - a string of up to seven values is packed in one word, its values and
//    its length, so that it goes out in one eight-byte store and the next
//    string is made from it with one shift and one add; the words of the
//    whole table take 32 KB, the size of a level-one data cache. Longer
//    strings have an entry besides: their first eight values, where they
//    were last written (to be copied from the recent output), their prefix
//    and last value;
//  - every word from the next entry to define on is zero, so one test of
//    the word turns away a longer string, a clear or end code, the entry
//    being made and a code beyond the table alike; a clear code zeroes the
//    words defined since the one before;
//  - FastCodes, one copy per code width, takes codes of strings of up to
//    six values for as long as the data at hand, the room in the batch and
//    the table before its next width change allow, counted beforehand and
//    tested once per group of codes; the previous string stays in
//    registers.
// Anything else (the first code, clear and end codes, a code beyond the
// table or naming the entry being made, longer strings, a full table, the
// last bytes of the data, the end of a batch) goes through NextString, which
// handles every case one code at a time. Rows that follow one another are
// turned into columns eight by eight.
//
// The state of one decode (the table, the bit reader, the stack and the
// batch window) lives in a DecoderContext made for that image, so images
// can be decoded on many threads at once.
//
// The data may come from anywhere, so nothing in it is trusted: a code beyond
// the table, a first code that is no literal, or a minimum code size above 11
// ends the image where it stands, and the stream is then left after the block
// terminator (or at its end). Sub-blocks are gathered ahead only up to the
// terminator, so where the stream is left does not depend on how far ahead
// they were read; a stream read ahead further still (see ByteSource) is set
// back to just after the terminator. Every entry is defined with a prefix
// below its own index, so each walk strictly descends to a literal and no
// string is longer than the table.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "byte_transpose.h"
#include "gif_format.h"
#include "gif_stream.h"
#include "gifcode.h"
#include "lzw.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendrel {

namespace {

constexpr int kMaxBits = gif::kMaxCodeBits;
constexpr int kTableSize = gif::kMaxCodes;  // codes 0..4095
constexpr int kMaxInitCodeSize = gif::kMaxMinCodeSize;

constexpr int kCodeBitsEnd = -1;  // the terminator (or the end of the stream) was reached
constexpr int kEndOfData = -2;    // end-of-information code, or data that cannot be decoded

// A string of one to seven values packed in one word: its values from the
// lowest byte up, zeros above them, and its length in the top byte. A word
// whose top byte is 0 holds no string: the string is longer (see Entry), or
// the code is the clear or end code or not defined yet.
constexpr int kLengthShift = 56;
constexpr std::uint64_t kOneValue = std::uint64_t{1} << kLengthShift;
constexpr std::uint64_t kValueBytes = kOneValue - 1;
constexpr std::uint32_t kMaxPacked = 7;

// A string of eight or more values, or the clear and end codes (length 0).
struct alignas(16) Entry {
  // Its first eight values, the first in the lowest byte: a string of eight
  // is written with one eight-byte store.
  std::uint64_t head;
  // Where the string was last written, counted in values from the start of
  // the image: it is copied from there while that part of the output is
  // still at hand. Read only for strings of more than eight values.
  std::uint32_t where;
  std::uint16_t length;  // its number of values, 8..4096; 0 for the clear and end codes
  // The string without its last value. Read only for strings of more than
  // eight values.
  std::uint16_t prefix;
};

// Sub-block payloads are gathered into one buffer of this many bytes, plus
// eight so that an eight-byte load never leaves it.
constexpr int kDataBytes = 16 * gif::kMaxSubBlock + 16;
// Below this many bytes at hand, more sub-blocks are gathered.
constexpr int kGatherBelow = 16;

struct DecoderState {
  // Code sizes and table bounds, reset at every clear code.
  std::int16_t set_code_size;  // minimum code size, 0..11
  std::int16_t code_size;      // current width in bits, set_code_size + 1 .. 12
  std::int16_t clear_code;     // 2^set_code_size
  std::int16_t end_code;       // clear_code + 1
  std::int16_t max_code;       // next entry to define, clear_code + 2 .. 4096
  std::int16_t max_code_size;  // 2^code_size; the width grows when max_code reaches it
  std::int16_t oldcode;        // the code read before the current one
  bool fresh;                  // no code read since initialisation
  bool finished;               // the image data has ended; requests give kEndOfData

  // The string table. Entries below clear_code are the literals; the others
  // are defined as decoding goes on, each before any code can name it. A
  // string of up to seven values is whole in its packed word (32 KB for the
  // whole table, what the fast path reads and writes); a longer one, and the
  // clear and end codes, have a zero word and an Entry. From max_code on,
  // every word is zero, so that one test of the word turns away a code
  // beyond the table as well as a string that is not packed.
  std::uint64_t packed[kTableSize];
  Entry table[kTableSize];
  // The last value of each string longer than eight values; a shorter one
  // has all its values in its head.
  std::uint8_t suffix[kTableSize];
  std::uint32_t last_start;  // where the string of the code before began

  std::uint8_t stack[kTableSize];  // values still to be handed out, the next one on top
  std::uint8_t* sp;                // first free position of stack

  // Bit reader: the payloads of the sub-blocks read so far, not yet taken,
  // and an accumulator of unread bits, lowest bit first. Above its `nbits`
  // the accumulator holds either zeros or the bits of data[curbyte] on, so
  // taking those bytes again changes nothing.
  std::uint8_t data[kDataBytes + 8];
  int last_byte;       // valid bytes in data
  int curbyte;         // next unread byte of data, 0..last_byte
  std::uint64_t bits;  // bits not yet handed out
  int nbits;           // number of them, 0..63
  bool done;           // the terminator has been read or the stream has ended

  gif::ByteSource* src;  // where the image data come from
  bool cut;              // the data ended before their terminator
  bool corrupt;          // a code that cannot be decoded was met
};

// Eight bytes of the data as read from memory, lowest-addressed byte lowest.
constexpr std::uint64_t FromLittleEndian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    return __builtin_bswap64(v);
  }
  return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return FromLittleEndian(v);
}

void Store64(std::uint8_t* p, std::uint64_t v) {
  v = FromLittleEndian(v);
  std::memcpy(p, &v, sizeof v);
}

// Reads one sub-block into buf. Returns its byte count (0 for the
// terminator), or -1 when the stream ends before a count byte. A sub-block cut
// short by the end of the stream gives the bytes that are there.
int GetDataBlock(DecoderState& s, std::uint8_t* buf) {
  const int count = s.src->Get();
  if (count < 0) {
    s.cut = true;
    return -1;
  }
  if (count == 0) {
    return 0;
  }
  const std::size_t got = s.src->Read(buf, static_cast<std::size_t>(count));
  if (got < static_cast<std::size_t>(count)) {
    s.cut = true;
  }
  return got == 0 ? -1 : static_cast<int>(got);
}

// Reads and drops sub-blocks up to and including the terminator, so that the
// stream is left just after this image's data.
void SkipDataBlocks(DecoderState& s) {
  std::uint8_t scratch[gif::kMaxSubBlock];
  while (GetDataBlock(s, scratch) > 0) {
  }
}

// Moves the bytes not yet taken to the front of data and appends sub-blocks
// after them while a whole one has room, stopping at the terminator.
void GatherData(DecoderState& s) {
  const int left = s.last_byte - s.curbyte;
  std::memmove(s.data, s.data + s.curbyte, static_cast<std::size_t>(left));
  s.curbyte = 0;
  s.last_byte = left;
  while (!s.done && kDataBytes - s.last_byte >= gif::kMaxSubBlock) {
    const int count = GetDataBlock(s, s.data + s.last_byte);
    if (count <= 0) {
      s.done = true;
    } else {
      s.last_byte += count;
    }
  }
}

// Tops up the accumulator to hold at least `code_size` bits, gathering more
// sub-blocks only when the buffer is used up. False when the data has no
// whole code left.
bool FillBits(DecoderState& s, int code_size) {
  while (s.nbits < code_size) {
    if (s.curbyte == s.last_byte) {
      if (s.done) {
        return false;
      }
      GatherData(s);
      continue;
    }
    while (s.nbits <= 56 && s.curbyte < s.last_byte) {
      s.bits |= static_cast<std::uint64_t>(s.data[s.curbyte++]) << s.nbits;
      s.nbits += 8;
    }
  }
  return true;
}

// With `flag` set, resets the bit reader and returns 0. Otherwise returns the
// next code of `code_size` bits, or kCodeBitsEnd once no whole code is left.
inline int GetCode(DecoderState& s, int code_size, bool flag) {
  if (flag) {
    s.last_byte = 0;
    s.curbyte = 0;
    s.bits = 0;
    s.nbits = 0;
    s.done = false;
    return 0;
  }
  if (s.nbits < code_size && !FillBits(s, code_size)) {
    return kCodeBitsEnd;
  }
  const int code = static_cast<int>(s.bits & ((1u << code_size) - 1));
  s.bits >>= code_size;
  s.nbits -= code_size;
  return code;
}

// The number of values of the string of `code`, 0 for the clear and end
// codes.
inline std::uint32_t Length(const DecoderState& s, int code) {
  const auto length = static_cast<std::uint32_t>(s.packed[code] >> kLengthShift);
  return length != 0 ? length : s.table[code].length;
}

// The first eight values of the string of `code` (all of them when it has
// fewer), the first in the lowest byte, zeros after its end.
inline std::uint64_t Head(const DecoderState& s, int code) {
  const std::uint64_t word = s.packed[code];
  return (word >> kLengthShift) != 0 ? word & kValueBytes : s.table[code].head;
}

// Back to the state right after a clear code. The literal entries never
// change, and every other entry is defined before any code can reach it, so
// only the packed words defined since the last clear are zeroed again: a
// stream of nothing but clear codes costs no more than any other.
void ResetTable(DecoderState& s) {
  const int first = s.clear_code + 2;
  if (s.max_code > first) {
    std::memset(s.packed + first, 0,
                static_cast<std::size_t>(s.max_code - first) * sizeof s.packed[0]);
  }
  s.code_size = static_cast<std::int16_t>(s.set_code_size + 1);
  s.max_code_size = static_cast<std::int16_t>(2 * s.clear_code);
  s.max_code = static_cast<std::int16_t>(s.clear_code + 2);
  s.sp = s.stack;
}

// Ends the image data: later requests give kEndOfData without reading, and
// the stream is left after the terminator.
int Finish(DecoderState& s) {
  s.finished = true;
  if (!s.done) {
    SkipDataBlocks(s);
    s.done = true;
  }
  return kEndOfData;
}

// The first code after initialisation or a clear code starts a new string on
// its own: it must be a literal. Further clear codes before it are skipped.
int StartString(DecoderState& s) {
  int code;
  do {
    code = GetCode(s, s.code_size, false);
  } while (code == s.clear_code);
  if (code < 0) {
    s.finished = true;
    return code;
  }
  if (code > s.clear_code) {
    // The end code, or a code that no entry can hold yet.
    s.corrupt = s.corrupt || code != s.end_code;
    return Finish(s);
  }
  s.oldcode = static_cast<std::int16_t>(code);
  return code;
}

// Enters the string that `code` completes as entry `max_code`: the previous
// string `old` followed by the first value of `code`'s string, or of `old`'s
// own string when `code` names the very entry being made. The new string
// begins where `old`'s was written last.
inline void DefineEntry(DecoderState& s, int max_code, int old, std::uint64_t first,
                        std::uint32_t where) {
  const std::uint64_t word = s.packed[old];
  const auto length = static_cast<std::uint32_t>(word >> kLengthShift);
  if (length != 0 && length < kMaxPacked) {
    // The value goes in the first free byte, and the length up by one.
    s.packed[max_code] = word + (first << (8 * length)) + kOneValue;
    return;
  }
  // Eight values or more: the word of max_code stays zero.
  const std::uint64_t head =
      length != 0 ? (word & kValueBytes) | first << (8 * kMaxPacked) : s.table[old].head;
  s.table[max_code] = Entry{head, where, static_cast<std::uint16_t>(Length(s, old) + 1),
                            static_cast<std::uint16_t>(old)};
  s.suffix[max_code] = static_cast<std::uint8_t>(first);
}

// Reads the next code that stands for pixels, defines the table entry that
// it completes, and returns it; or returns kCodeBitsEnd or kEndOfData.
inline int NextString(DecoderState& s) {
  if (s.finished) {
    return kEndOfData;
  }
  if (s.fresh) {
    s.fresh = false;
    return StartString(s);
  }
  const int code = GetCode(s, s.code_size, false);
  if (code < 0) {
    s.finished = true;
    return code;
  }
  if (code == s.clear_code) {
    ResetTable(s);
    return StartString(s);
  }
  if (code == s.end_code || code > s.max_code) {
    s.corrupt = s.corrupt || code != s.end_code;
    return Finish(s);
  }
  const int max_code = s.max_code;
  if (max_code < kTableSize) {
    // The new entry is the previous string followed by the first value of
    // this one; a code equal to max_code names that very entry, whose first
    // value is the previous string's.
    const std::uint64_t first = Head(s, code < max_code ? code : s.oldcode) & 0xFF;
    DefineEntry(s, max_code, s.oldcode, first, s.last_start);
    s.max_code = static_cast<std::int16_t>(max_code + 1);
    if (s.max_code >= s.max_code_size && s.max_code_size < kTableSize) {
      s.max_code_size = static_cast<std::int16_t>(s.max_code_size * 2);
      ++s.code_size;
    }
  }
  s.oldcode = static_cast<std::int16_t>(code);
  return code;
}

// Unwinds the string of `code` onto the stack, its first value on top: the
// last values one by one down its prefixes, then the first eight or fewer
// from the head.
void PushString(DecoderState& s, int code) {
  std::uint8_t* sp = s.sp;
  while (Length(s, code) > 8) {
    *sp++ = s.suffix[code];
    code = s.table[code].prefix;
  }
  const std::uint64_t head = Head(s, code);
  for (int i = static_cast<int>(Length(s, code)); i-- > 0;) {
    *sp++ = static_cast<std::uint8_t>(head >> (8 * i));
  }
  s.sp = sp;
}

// With `flag` set, initialises the decoder for data of `input_code_size` and
// returns 0, or kEndOfData when that size cannot be decoded. Otherwise returns
// the next pixel value (0 or more), kCodeBitsEnd when the code bits have run
// out, or kEndOfData at the end code or at data that cannot be decoded.
int LWZReadByte(DecoderState& s, bool flag, int input_code_size) {
  if (flag) {
    s.finished = false;
    s.fresh = true;
    GetCode(s, 0, true);
    if (input_code_size > kMaxInitCodeSize) {
      s.finished = true;
      return kEndOfData;
    }
    s.set_code_size = static_cast<std::int16_t>(input_code_size);
    s.clear_code = static_cast<std::int16_t>(1 << input_code_size);
    s.end_code = static_cast<std::int16_t>(s.clear_code + 1);
    for (int code = 0; code < s.clear_code; ++code) {
      s.packed[code] = kOneValue | static_cast<std::uint64_t>(code);
    }
    // The clear and end codes have no string (length 0), and no entry is
    // ever defined there. No word from them on holds a string yet.
    std::memset(s.packed + s.clear_code, 0,
                static_cast<std::size_t>(kTableSize - s.clear_code) * sizeof s.packed[0]);
    s.table[s.clear_code] = Entry{0, 0, 0, 0};
    s.table[s.end_code] = Entry{0, 0, 0, 0};
    s.max_code = s.end_code;
    ResetTable(s);
    s.last_start = 0;
    return 0;
  }
  if (s.sp == s.stack) {
    const int code = NextString(s);
    if (code < 0) {
      return code;
    }
    PushString(s, code);
  }
  return *--s.sp;
}

// The decoder's place, handed to FastCodes and back.
struct FastRun {
  std::uint64_t bits;
  int nbits;
  int curbyte;
  int max_code;
  int oldcode;
  std::uint32_t last_start;
  std::uint32_t pos;
};

// The room in `out` that FastCodes needs before each group of codes: eight
// values for each of at most four codes.
constexpr std::uint32_t kGroupRoom = 8 * 4;

// Decodes codes of `kCodeSize` bits for strings of one to six values while
// max_code stays below `stop`, kGroupRoom values or more are left before
// `out[total]`, and no code needs more care (see DecodeInto, which works out
// `stop` and sees to the room for the first group). One copy per width, so
// that the width and its mask are constants, and kept apart from its caller,
// so that its few values all stay in registers.
template <int kCodeSize>
[[gnu::noinline]] void FastCodes(DecoderState& s, FastRun& run, std::uint8_t* out,
                                 std::uint32_t base, std::uint32_t total, int stop) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << kCodeSize) - 1;
  std::uint64_t* const packed = s.packed;
  const std::uint8_t* in = s.data + run.curbyte;
  std::uint64_t bits = run.bits;
  int nbits = run.nbits;
  // The word of the next entry to define.
  std::uint64_t* made = packed + run.max_code;
  std::uint8_t* op = out + run.pos;
  // The accumulator as it was before the last code was taken, which is
  // thus its lowest bits: the code is worked out from it only at the end.
  std::uint64_t last = static_cast<std::uint64_t>(run.oldcode);
  // The previous string's word, one value longer, and its length, as plain
  // values.
  const std::uint64_t first_word = packed[run.oldcode];
  std::uint64_t prev_next = first_word + kOneValue;
  std::uint32_t prev_length = static_cast<std::uint32_t>(first_word >> kLengthShift);
  // One code; false when it is left for the caller.
  auto step = [&] {
    const int c = static_cast<int>(bits & kMask);
    // Zero from max_code on, so this also turns away the entry being made
    // and codes beyond the table.
    const std::uint64_t word = packed[c];
    const auto length = static_cast<std::uint32_t>(word >> kLengthShift);
    if (length - 1u >= kMaxPacked - 1) {
      return false;  // not a packed string, or one of seven values
    }
    last = bits;
    bits >>= kCodeSize;
    nbits -= kCodeSize;
    // The new entry is the previous string and the first value of this
    // one, which follows it in the output. The previous string has at most
    // six values, so the new one is packed too.
    *made++ = prev_next + ((word & 0xFF) << (8 * prev_length));
    prev_next = word + kOneValue;
    prev_length = length;
    // Eight bytes go out; those past the string are overwritten by the
    // strings after it, or lie in the spare bytes at the buffer's end.
    Store64(op, word);
    op += length;
    return true;
  };
  // Each top-up leaves 56 bits or more, enough for kPerFill codes (four at
  // most, which is where a longer run stops paying for its size). The
  // table and the room in `out` are tested once for each such group.
  constexpr int kPerFill = std::min(4, 56 / kCodeSize);
  static_assert(8 * kPerFill <= kGroupRoom);
  const std::uint8_t* const last_group = out + (total - kGroupRoom);
  auto steps = [&]<int... kStep>(std::integer_sequence<int, kStep...>) {
    return ((static_cast<void>(kStep), step()) && ...);
  };
  const std::uint64_t* const last_made = packed + (stop - kPerFill);
  while (made <= last_made && op <= last_group) {
    bits |= Load64(in) << nbits;
    in += (63 - nbits) >> 3;
    nbits |= 56;
    if (!steps(std::make_integer_sequence<int, kPerFill>{})) {
      break;
    }
  }
  const auto pos = static_cast<std::uint32_t>(op - out);
  // The last string written ends at `pos`.
  run = FastRun{bits,
                nbits,
                static_cast<int>(in - s.data),
                static_cast<int>(made - packed),
                static_cast<int>(last & kMask),
                base + pos - prev_length,
                pos};
}

using FastCodesFn = void (*)(DecoderState&, FastRun&, std::uint8_t*, std::uint32_t, std::uint32_t,
                             int);
constexpr FastCodesFn kFastCodes[kMaxBits + 1] = {
    nullptr,       FastCodes<1>,  FastCodes<2>, FastCodes<3>, FastCodes<4>,
    FastCodes<5>,  FastCodes<6>,  FastCodes<7>, FastCodes<8>, FastCodes<9>,
    FastCodes<10>, FastCodes<11>, FastCodes<12>};

// Decodes up to `total` values into `out`, from `out[start]` on, one after
// the other whatever the row ends; `out[0]` is value number `base` of the
// image, and what lies before `start` is earlier output. Returns how many
// were decoded: fewer than `total` when the data ended first.
std::uint32_t DecodeInto(DecoderState& s, std::uint8_t* out, std::uint32_t start,
                         std::uint32_t total, std::uint32_t base) {
  std::uint32_t pos = start;
  total += start;
  // What is left of a string that ran past the end of the previous batch.
  while (pos < total && s.sp != s.stack) {
    out[pos++] = static_cast<std::uint8_t>(LWZReadByte(s, false, 0));
  }
  Entry* const table = s.table;
  // The codes of the common case are read and entered here, in locals:
  // stores through `out` may alias the state, which would otherwise be
  // reloaded after every one. Everything else goes through NextString with
  // the state written back.
  std::uint64_t bits = s.bits;
  int nbits = s.nbits;
  int curbyte = s.curbyte;
  int code_size = s.code_size;
  int max_code = s.max_code;
  int max_code_size = s.max_code_size;
  int oldcode = s.oldcode;
  std::uint32_t last_start = s.last_start;
  bool plain = !s.fresh && !s.finished;
  auto save = [&] {
    s.bits = bits;
    s.nbits = nbits;
    s.curbyte = curbyte;
    s.code_size = static_cast<std::int16_t>(code_size);
    s.max_code = static_cast<std::int16_t>(max_code);
    s.max_code_size = static_cast<std::int16_t>(max_code_size);
    s.oldcode = static_cast<std::int16_t>(oldcode);
    s.last_start = last_start;
  };
  auto load = [&] {
    bits = s.bits;
    nbits = s.nbits;
    curbyte = s.curbyte;
    code_size = s.code_size;
    max_code = s.max_code;
    max_code_size = s.max_code_size;
    oldcode = s.oldcode;
  };
  while (pos < total) {
    if (s.last_byte - curbyte < kGatherBelow && !s.done) {
      save();
      GatherData(s);
      load();
    }
    if (plain) {
      // As many codes as the data at hand and the table before its next
      // width change allow, so the loop tests nothing else per code; the
      // room in `out` is tested once per group of codes. A top-up leaves at
      // most 63 bits in the accumulator, so after m codes at most
      // (63 + 12 m) / 8 bytes have been taken, and the eight-byte load of
      // the next top-up stays within the bytes at hand.
      const int avail = s.last_byte - curbyte;
      const int n = std::min(avail >= 15 ? (avail - 15) / 2 + 1 : 0, max_code_size - max_code);
      const std::uint64_t prev_length = s.packed[oldcode] >> kLengthShift;
      if (n > 0 && total - pos >= kGroupRoom && prev_length - 1 < kMaxPacked - 1) {
        FastRun run{bits, nbits, curbyte, max_code, oldcode, last_start, pos};
        kFastCodes[code_size](s, run, out, base, total, max_code + n);
        bits = run.bits;
        nbits = run.nbits;
        curbyte = run.curbyte;
        max_code = run.max_code;
        oldcode = run.oldcode;
        last_start = run.last_start;
        pos = run.pos;
        if (max_code >= max_code_size && max_code_size < kTableSize) {
          max_code_size *= 2;
          ++code_size;
        }
      }
    }
    if (pos >= total) {
      break;
    }
    save();
    int code = NextString(s);
    load();
    if (code < 0) {
      return pos - start;
    }
    // A code was given, so the first code has been read and the data goes
    // on.
    plain = true;
    last_start = base + pos;
    const std::uint32_t length = Length(s, code);
    if (length <= 8 && length <= total - pos) {
      Store64(out + pos, Head(s, code));
      pos += length;
      continue;
    }
    if (length > total - pos) {
      save();
      PushString(s, code);
      while (pos < total) {
        out[pos++] = static_cast<std::uint8_t>(LWZReadByte(s, false, 0));
      }
      break;
    }
    // A string of more than eight values: it has an Entry, and so have all
    // its prefixes down to eight values.
    const Entry& e = table[code];
    const std::uint32_t from = e.where;
    if (from >= base) {
      // The string is in the output still: copy it, eight bytes at a time.
      // Its source ends at most one value into the copy (a code naming the
      // entry being made), and then lies eight or more values before it, so
      // every byte is read after it was written.
      const std::uint8_t* src = out + (from - base);
      std::uint8_t* dst = out + pos;
      for (std::uint32_t done = 0; done < length; done += 8) {
        std::memcpy(dst + done, src + done, 8);
      }
      pos += length;
      continue;
    }
    // The whole string fits: its first eight values from the head, then
    // the others from its last value back, down the prefixes.
    Store64(out + pos, e.head);
    const std::uint32_t end = pos + length;
    std::uint32_t at = end;
    while (table[code].length > 8) {
      out[--at] = s.suffix[code];
      code = table[code].prefix;
    }
    pos = end;
  }
  save();
  return pos - start;
}

// Rows are decoded a few at a time into this buffer, then each column takes
// its values from them in one short run: writing the column-wise storage one
// pixel per row would touch a different block for every pixel.
// The last kHistory values decoded stay in front of the batch, so that the
// strings found there can be copied. Eight spare bytes take the overshoot of
// eight-byte stores.
constexpr std::uint32_t kBatchBytes = 1u << 16;
constexpr std::uint32_t kBatchRows = 64;
constexpr std::uint32_t kHistory = 1u << 14;

// A stream is read ahead in chunks of up to this many bytes while its image
// data are decoded: a few system reads for a large image instead of one per
// stdio buffer.
constexpr std::size_t kReadAheadBytes = 1u << 16;

// Everything one image's decode works with: the decoder's state and tables,
// the batch window and the read-ahead buffer. Made for the image on the heap
// (about 260 KB) and released after it, so decodes on different threads
// share nothing.
struct DecoderContext {
  DecoderState state;
  std::uint8_t window[kHistory + kBatchBytes + 8];
  std::uint8_t ahead[kReadAheadBytes];
};

#if defined(__SSE2__)
// Writes the 8 x 8 values at `from` (rows `stride` apart) into the eight
// columns `columns`, from row `y` down: each row of the block becomes a
// column.
void TurnBlock(const std::uint8_t* from, std::uint32_t stride, std::uint8_t* const* columns,
               std::uint32_t y) {
  gif::Transpose8x8(
      [&](int r) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + r * stride)); },
      [&](int j, __m128i column) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(columns[j] + y), column);
      });
}
#else
// Writes the 8 x 8 values at `from` (rows `stride` apart) into the eight
// columns `columns`, from row `y` down: each row of the block becomes a
// column. Swapping ever larger squares (1, 2, then 4 values a side) between
// the eight-byte rows does it without a value-by-value loop.
void TurnBlock(const std::uint8_t* from, std::uint32_t stride, std::uint8_t* const* columns,
               std::uint32_t y) {
  std::uint64_t a0 = Load64(from);
  std::uint64_t a1 = Load64(from + stride);
  std::uint64_t a2 = Load64(from + 2 * stride);
  std::uint64_t a3 = Load64(from + 3 * stride);
  std::uint64_t a4 = Load64(from + 4 * stride);
  std::uint64_t a5 = Load64(from + 5 * stride);
  std::uint64_t a6 = Load64(from + 6 * stride);
  std::uint64_t a7 = Load64(from + 7 * stride);
  // Swaps the upper part of each unit of `low` with the lower part of the
  // matching unit of `high`, the parts being `shift` bits wide.
  auto swap = [](std::uint64_t& low, std::uint64_t& high, int shift, std::uint64_t mask) {
    const std::uint64_t t = ((low >> shift) ^ high) & mask;
    high ^= t;
    low ^= t << shift;
  };
  constexpr std::uint64_t kBytes = 0x00FF00FF00FF00FF;
  constexpr std::uint64_t kPairs = 0x0000FFFF0000FFFF;
  constexpr std::uint64_t kQuads = 0x00000000FFFFFFFF;
  swap(a0, a1, 8, kBytes);
  swap(a2, a3, 8, kBytes);
  swap(a4, a5, 8, kBytes);
  swap(a6, a7, 8, kBytes);
  swap(a0, a2, 16, kPairs);
  swap(a1, a3, 16, kPairs);
  swap(a4, a6, 16, kPairs);
  swap(a5, a7, 16, kPairs);
  swap(a0, a4, 32, kQuads);
  swap(a1, a5, 32, kQuads);
  swap(a2, a6, 32, kQuads);
  swap(a3, a7, 32, kQuads);
  const std::uint64_t a[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  for (int j = 0; j < 8; ++j) {
    Store64(columns[j] + y, a[j]);
  }
}
#endif

// Decodes the data into the image's pixels; false when the data ended
// before the image was full.
bool DecodePixels(DecoderContext& context, GIFImageStruct* image) {
  DecoderState& s = context.state;
  std::uint8_t* const window = context.window;
  const std::uint32_t width = image->width;
  const std::uint32_t height = image->height;
  // Widths are at most 65535, so a batch always holds at least one row.
  const std::uint32_t per_batch = std::min(kBatchRows, kBatchBytes / width);
  gif::RowOrder order(height, image->interlace != 0);
  std::uint32_t rows[kBatchRows];
  std::uint32_t produced = 0;  // values decoded so far
  std::uint32_t kept = 0;      // of them, the ones kept in front of the batch
  for (;;) {
    std::uint32_t n = 0;
    while (n < per_batch && order.Next(&rows[n])) {
      ++n;
    }
    if (n == 0) {
      break;
    }
    const std::uint32_t got = DecodeInto(s, window, kept, n * width, produced - kept);
    const std::uint8_t* const batch = window + kept;
    // Rows wholly decoded, then the part of the next one that was.
    const std::uint32_t full = got / width;
    const std::uint32_t part = got % width;
    // Where the rows follow one another in the image, blocks of 8 x 8 are
    // turned at once; the rows and columns left over go one value at a time.
    std::uint32_t block_rows = 0;
    std::uint32_t block_columns = 0;
    if (full >= 8 && rows[full - 1] == rows[0] + full - 1 && !image->interlace) {
      block_rows = full & ~7u;
      block_columns = width & ~7u;
      for (std::uint32_t x = 0; x < block_columns; x += 8) {
        for (std::uint32_t r = 0; r < block_rows; r += 8) {
          TurnBlock(batch + r * width + x, width, image->pixels + x, rows[0] + r);
        }
      }
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* const column = image->pixels[x];
      const std::uint32_t first_row = x < block_columns ? block_rows : 0;
      const std::uint8_t* from = batch + first_row * width + x;
      for (std::uint32_t r = first_row; r < full; ++r, from += width) {
        column[rows[r]] = *from;
      }
      if (x < part) {
        column[rows[full]] = *from;
      }
    }
    if (got < n * width) {
      // The data ended; the pixels it did not reach keep their values.
      return false;
    }
    produced += got;
    const std::uint32_t keep = std::min(kHistory, kept + got);
    std::memmove(window, window + kept + got - keep, keep);
    kept = keep;
  }
  // The image is full; whatever data is left, the end code included, is
  // passed over up to the terminator.
  Finish(s);
  return true;
}

}  // namespace

namespace gif {

Status DecodeImageData(GIFImageStruct* image, ByteSource& source) {
  const int c = source.Get();
  if (c < 0) {
    return source.error() ? Status::kIoError : Status::kTruncated;
  }
  // Only the fields read before they are written are set: the tables are
  // filled as the data define them.
  const std::unique_ptr<DecoderContext> context(new (std::nothrow) DecoderContext);
  if (context == nullptr) {
    return Status::kOutOfMemory;
  }
  // The stream is set back to just after the terminator before the outcome
  // is weighed, so that its indicators are those of the bytes taken.
  ReadAhead ahead(source, context->ahead, sizeof context->ahead);
  DecoderState& s = context->state;
  s.src = &source;
  s.cut = false;
  s.corrupt = false;
  s.sp = s.stack;
  bool complete = true;
  if (LWZReadByte(s, true, c) < 0) {
    // A minimum code size the table cannot hold.
    s.corrupt = true;
    SkipDataBlocks(s);
  } else if (image->width == 0 || image->height == 0 || image->pixels == nullptr) {
    // No pixel to place: the data is passed over.
    SkipDataBlocks(s);
  } else {
    complete = DecodePixels(*context, image);
  }
  if (!ahead.Stop() || source.error()) {
    return Status::kIoError;
  }
  if (s.corrupt) {
    return Status::kCorruptData;
  }
  return complete && !s.cut ? Status::kOk : Status::kTruncated;
}

}  // namespace gif

Status ReadLWZImage(GIFImageStruct* image, std::FILE* fd) {
  if (image == nullptr || fd == nullptr) {
    return Status::kBadArgument;
  }
  gif::ByteSource source(fd);
  return gif::DecodeImageData(image, source);
}

}  // namespace quendrel
