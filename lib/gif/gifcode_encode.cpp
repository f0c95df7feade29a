// The GIF LZW compressor: variable-length codes of minimum code size + 1 up to
// 12 bits, a dictionary kept in an open-addressing hash table of 5003 slots,
// a clear code at the start and whenever all 4096 codes are in use, and data
// sub-blocks of 254 bytes. Every choice here shows in the output, so the bytes
// written for an image depend only on its pixels, size, interlace flag and its
// palette's colour count.
//
// The tables live for the whole process and the working state for one call;
// nothing is allocated while an image is encoded, and one image is encoded at
// a time.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "agif.h"
#include "gifcode.h"

namespace quendrel {

namespace {

using code_int = std::int32_t;   // an LZW code 0..4095 or a pixel value 0..255
using count_int = std::int32_t;  // a hash slot 0..5002
using char_type = std::uint8_t;

constexpr int maxbits = 12;                    // widest code
constexpr code_int maxmaxcode = 1 << maxbits;  // number of codes
constexpr count_int hsize = 5003;              // hash slots; prime
constexpr int hshift = 4;                      // 8 minus the doublings taking hsize to 2^16
constexpr int kPacketSize = 254;               // bytes in a full data sub-block

// The dictionary. A string is its prefix code `ent` followed by a pixel `c`;
// its key `fcode` is (c << 12) + ent, below 2^20.
//
// Why a dictionary other than the 5003-slot hash table gives the same codes:
// the table's slots show in the output only through the string (code 0,
// pixel 0), whose key is 0. At a primary slot a 0 counts as occupied, but
// while probing a 0 ends the search like an empty slot, and the new string is
// stored over it: the (0, 0) string is forgotten and, when met again, made
// anew under the next code. No other string is ever lost. A slot holding any
// other key stays holding it until the next clear, so every slot that a
// string's search passed over when it was stored is still occupied, by a key
// other than 0 or (at the primary slot) by 0, and its later searches walk the
// same slots and find it. A string is therefore found exactly when it was
// made since the last clear, and for the (0, 0) string, when it has not been
// stored over since.
//
// Slot 0, the primary slot of the (0, 0) string, never loses what it holds:
// a probe from slot i != 0 visits 2i, 3i, ... (mod 5003), and from slot 0
// steps down from 5002, so it would come back to slot 0 only after 5002
// other slots, all distinct since 5003 is prime; at most 4090 slots are ever
// taken, so it always ends at a free one first. Slot 0 is therefore taken
// only by a string whose primary slot it is, (c << 4) ^ ent = 0: the (0, 0)
// string or a string (c, 16c). When the (0, 0) string is made before any of
// those, it lands in slot 0 and stays known until the next clear.
//
// So the encoder keeps its strings in `codes`, a table built for speed that
// finds exactly the strings made since the last clear, with the (0, 0) string
// kept apart (`zero_known`, `zero_code`). Until that string is made after a
// clear, no slot holds 0, and nothing more is needed; if slot 0 is free then,
// nothing more is needed until the next clear either. Otherwise `htab` is
// rebuilt by storing again, in the order of their codes, every string made
// since the clear, so that it holds what the 5003-slot table would, and
// from then until the next clear every new string is also stored in `htab`
// by the slot rules, only to see whether it lands on the (0, 0) string; if
// it does, that string is no longer known.
constexpr std::uint32_t kCodeBits = 12;
constexpr std::uint32_t kCodeMask = (1u << kCodeBits) - 1;

// Key to code for every string made since the last clear but (0, 0): buckets
// of four slots, each slot (key << 12) | code, or 0 when empty (only key 0
// would give 0). A key goes to the first free slot of its bucket, or of the
// next bucket with one, so a bucket fills from its first slot and a key is
// looked for past a bucket only when that bucket is full. 16384 slots for at
// most 4090 strings keep full buckets rare, and a bucket's four slots are
// compared without branches.
constexpr std::uint32_t kBucketSlots = 4;
constexpr std::uint32_t kBucketBits = 12;
constexpr std::uint32_t kBucketMask = (1u << kBucketBits) - 1;
alignas(64) std::array<std::uint32_t, kBucketSlots << kBucketBits> codes;

// The slot in `codes` of each code made since the last clear, and one past the
// highest such code. A clear empties just those slots and the cache entries
// below it: a small image makes a few hundred strings, and emptying the whole
// tables for each one would cost more than encoding it.
std::array<std::uint16_t, maxmaxcode> slot_of;
std::uint32_t dirty_end = 0;

// The key of each string in `codes` by its code, gathered when `htab` is
// rebuilt: the order of the codes is the order the strings were made in.
std::array<std::uint32_t, maxmaxcode> made;

// The 5003-slot table, live from the first (0, 0) string after a clear that
// does not land in slot 0 until the next clear, and all -1 otherwise: each
// slot holds a key or -1.
std::array<count_int, hsize> htab;

// A cache in front of the dictionary: for each code, the last string found or
// made from it, as the pixel + 1 (0 for none) and the string's code. Runs of
// a colour repeat the same step, and the cache finds it with one load and no
// probing; the code is loaded on its own, straight into the next step's
// index. It only ever holds strings the dictionary would find, so it changes
// no code written.
struct LastMatch {
  std::uint16_t pixel;  // the pixel + 1, or 0
  std::uint16_t code;
};
std::array<LastMatch, maxmaxcode> lastmatch;

// A second cache for stretches the first one knows, as in flat areas: for
// each code, two pixels (the first in the low byte) and the code of the
// string they extend it to, or all 0. It is filled from `lastmatch` and
// takes two pixels in one step, so its strings too are strings the
// dictionary would find. It is only used from codes of strings made, never
// from a single pixel, so no step it takes is the (0, 0) string, the one
// string that can be lost before a clear.
struct PairMatch {
  std::uint16_t pixels;
  std::uint16_t code;
};
std::array<PairMatch, maxmaxcode> pairmatch;

// Packed codes not yet cut into sub-blocks (two spare bytes take the partial
// stores of `output`), and the sub-blocks being written, many per write.
constexpr int kPacketsPerWrite = 64;
constexpr int kBitBufferSize = kPacketSize * kPacketsPerWrite;
std::array<char_type, kBitBufferSize + 2> accum;
std::array<char_type, (1 + kPacketSize) * kPacketsPerWrite> packets;

// Pixels are read row by row but stored by columns, so a band of rows is
// copied out a column at a time and compressed from here. A band of about
// kBandBytes stays in the first-level cache next to the tables; `rows` holds
// at least one row of the widest image.
constexpr std::uint32_t kBandBytes = 1 << 14;
constexpr std::uint32_t kMaxBandRows = 64;
std::array<char_type, 1 << 16> rows;

// The working state of one image, in two locals of `GIFEncode`: where the
// pixels are read, and how codes are written. The second is only ever used
// by functions inlined into `compress`, which lets the compiler keep its
// fields in registers.
struct PixelReader {
  std::uint32_t Width;   // image width, 0..65535
  std::uint32_t Height;  // image height, 0..65535
  std::uint32_t cury;    // next row to read, 0..Height-1
  int Pass;              // interlace pass, 0..3
  bool Interlace;        // rows in the four-pass order
};

struct EncoderState {
  std::FILE* g_outfile;     // where sub-blocks go
  int g_init_bits;          // width after a clear code, 3..9
  code_int ClearCode;       // 4..256
  code_int EOFCode;         // ClearCode + 1
  code_int free_ent;        // next code to assign, ClearCode + 2..4096
  int n_bits;               // current code width, 3..12
  code_int maxcode;         // 2^n_bits - 1, or 4096 once n_bits is 12
  std::uint32_t cur_accum;  // bits not yet in accum, lowest first; < 2^19
  int cur_bits;             // bits in cur_accum, 0..7 between codes
  int a_count;              // whole bytes in accum, 0..kBitBufferSize-1 between codes
};

void init_statics(PixelReader& r, EncoderState& s) {
  r = PixelReader{};
  s = EncoderState{};
}

// Bits per pixel for a colour count; 1 up to 2 colours (and for 0 or fewer).
int colorstobpp(int colors) {
  int bpp = 1;
  while (bpp < 8 && colors > (1 << bpp)) {
    ++bpp;
  }
  return bpp;
}

// Bookkeeping of the dictionary across calls: whether `htab` is live, and
// whether and under which code the (0, 0) string is known. `htab` starts
// live so that the first clear empties it.
bool htab_live = true;
bool zero_known = false;
std::uint32_t zero_code = 0;

constexpr std::uint32_t kNotFound = 1u << 31;

// Looks up the string with key `fcode`, not 0, in `codes`. Returns its code, or
// kNotFound with `slot` naming the free slot where it would go.
inline std::uint32_t Lookup(std::uint32_t fcode, std::uint32_t& slot) {
  // The four slots of a bucket are compared at once, with no branch per slot
  // for the processor to mispredict. Slots fill in order, so the first empty
  // one is where a new key goes.
  std::uint32_t bucket = (fcode * 0x9E3779B1u) >> (32 - kBucketBits);
  for (;;) {
    const std::uint32_t* const b = &codes[bucket * kBucketSlots];
#if defined(__SSE2__)
    const __m128i words = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i keys = _mm_srli_epi32(words, kCodeBits);
    const auto match = static_cast<unsigned>(_mm_movemask_ps(
        _mm_castsi128_ps(_mm_cmpeq_epi32(keys, _mm_set1_epi32(static_cast<int>(fcode))))));
    if (match != 0) {
      return b[std::countr_zero(match)] & kCodeMask;
    }
    const auto empty = static_cast<unsigned>(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, _mm_setzero_si128()))));
    if (empty != 0) {
      slot = bucket * kBucketSlots + static_cast<std::uint32_t>(std::countr_zero(empty));
      return kNotFound;
    }
#else
    // In a slot holding this key, word ^ (fcode << 12) is the code, below
    // 4096; in any other slot it is 4096 or more.
    const std::uint32_t probe = fcode << kCodeBits;
    std::uint32_t hit = 0;
    std::uint32_t code = 0;
    for (std::uint32_t k = 0; k < kBucketSlots; ++k) {
      const std::uint32_t x = b[k] ^ probe;
      const std::uint32_t match = 0u - static_cast<std::uint32_t>(x <= kCodeMask);
      hit |= match;
      code |= x & match;
    }
    if (hit != 0) {
      return code;
    }
    const std::uint32_t used =
        static_cast<std::uint32_t>(b[0] != 0) + (b[1] != 0) + (b[2] != 0) + (b[3] != 0);
    if (used < kBucketSlots) {
      slot = bucket * kBucketSlots + used;
      return kNotFound;
    }
#endif
    bucket = (bucket + 1) & kBucketMask;
  }
}

// Stores a key that `htab` does not hold with the slot rules: the primary
// slot (c << 4) ^ ent when it is empty, otherwise the first slot holding -1
// or 0 on the probe sequence, which steps down by hsize - i (by 1 from slot
// 0), wrapping around. Returns true when the key is stored over the (0, 0)
// string.
bool StoreInHtab(std::uint32_t fcode) {
  auto i = static_cast<count_int>(((fcode >> maxbits) << hshift) ^ (fcode & kCodeMask));
  if (htab[static_cast<std::size_t>(i)] >= 0) {
    const count_int disp = i == 0 ? 1 : hsize - i;
    do {
      i -= disp;
      if (i < 0) {
        i += hsize;
      }
    } while (htab[static_cast<std::size_t>(i)] > 0);
  }
  count_int& slot = htab[static_cast<std::size_t>(i)];
  const bool over_zero = slot == 0;
  slot = static_cast<count_int>(fcode);
  return over_zero;
}

// Whether slot 0 of the 5003-slot table holds a string (c, 16c), the only
// strings other than (0, 0) that can be stored there.
bool SlotZeroTaken() {
  std::uint32_t unused = 0;
  for (std::uint32_t c = 1; c < 256; ++c) {
    if (Lookup(c << maxbits | c << 4, unused) != kNotFound) {
      return true;
    }
  }
  return false;
}

// Adds the string with key `fcode`, which is not known, under `code`; `slot`
// is where Lookup would put it.
void MakeString(std::uint32_t fcode, std::uint32_t code, std::uint32_t slot) {
  slot_of[code] = static_cast<std::uint16_t>(slot);
  dirty_end = code + 1;
  if (fcode == 0) {
    if (!htab_live) {
      if (!SlotZeroTaken()) {
        // Stored in slot 0 for good.
        zero_known = true;
        zero_code = code;
        return;
      }
      // Every string in `codes` has a code below this one.
      std::fill_n(made.begin(), code, 0);
      for (const std::uint32_t word : codes) {
        if (word != 0) {
          made[word & kCodeMask] = word >> kCodeBits;
        }
      }
      for (std::uint32_t k = 0; k < code; ++k) {
        if (made[k] != 0) {
          StoreInHtab(made[k]);
        }
      }
      htab_live = true;
    }
    StoreInHtab(0);
    zero_known = true;
    zero_code = code;
    return;
  }
  codes[slot] = fcode << kCodeBits | code;
  if (htab_live && StoreInHtab(fcode)) {
    // Stored over the (0, 0) string, which is no longer found.
    zero_known = false;
    if (lastmatch[0].pixel == 1) {
      lastmatch[0] = {};
    }
  }
}

// Empties the dictionary, and with it the cache; `htab` returns to -1. Every
// string in `codes` was made since the last clear, so it sits in a slot that
// `slot_of` names; a slot named there that holds nothing, or a string made
// after it, is emptied all the same. The caches only hold steps to strings
// made since the clear, from codes below the next free one: below dirty_end.
void cl_hash() {
  // Past a quarter of the codes, one sweep over the whole table is quicker
  // than as many scattered stores.
  if (dirty_end > maxmaxcode / 4) {
    codes.fill(0);
  } else {
    for (std::uint32_t code = 0; code < dirty_end; ++code) {
      codes[slot_of[code]] = 0;
    }
  }
  std::fill_n(lastmatch.begin(), dirty_end, LastMatch{});
  std::fill_n(pairmatch.begin(), dirty_end, PairMatch{});
  dirty_end = 0;
  zero_known = false;
  if (htab_live) {
    htab.fill(-1);
    htab_live = false;
  }
}

// Cuts the first `a_count` bytes of accum into sub-blocks of 254 and writes
// them. Unless `last`, a short tail stays in accum for the next codes; the
// last sub-block of an image holds the 1 to 254 bytes that remain. Returns
// the number of bytes left in accum.
int flush_char(int a_count, bool last, std::FILE* fp) {
  std::size_t out = 0;
  int done = 0;
  while (a_count - done >= kPacketSize || (last && a_count > done)) {
    const int n = std::min(a_count - done, kPacketSize);
    packets[out++] = static_cast<char_type>(n);
    std::copy_n(accum.begin() + done, n, packets.begin() + static_cast<std::ptrdiff_t>(out));
    out += static_cast<std::size_t>(n);
    done += n;
  }
  std::fwrite(packets.data(), 1, out, fp);
  std::copy(accum.begin() + done, accum.begin() + a_count, accum.begin());
  return a_count - done;
}

// Packs one code at the current width, lowest bit first.
inline void PackCode(EncoderState& s, code_int code) {
  // At most 7 + 12 bits are pending, so two byte stores always cover the
  // whole bytes; a store past them is overwritten by the next code.
  const std::uint32_t bits = s.cur_accum | static_cast<std::uint32_t>(code) << s.cur_bits;
  const int total = s.cur_bits + s.n_bits;
  accum[static_cast<std::size_t>(s.a_count)] = static_cast<char_type>(bits);
  accum[static_cast<std::size_t>(s.a_count) + 1] = static_cast<char_type>(bits >> 8);
  const int whole = total >> 3;
  s.a_count += whole;
  s.cur_accum = bits >> (8 * whole);
  s.cur_bits = total & 7;
  if (s.a_count >= kBitBufferSize) {
    s.a_count = flush_char(s.a_count, false, s.g_outfile);
  }
}

// Writes the code of a string, then widens the codes when the next code to
// assign no longer fits. The width changes only after the code is packed, so
// the code written as free_ent passes maxcode keeps the old width.
inline void output(EncoderState& s, code_int code) {
  PackCode(s, code);
  if (s.free_ent > s.maxcode) {
    ++s.n_bits;
    s.maxcode = s.n_bits == maxbits ? maxmaxcode : (1 << s.n_bits) - 1;
  }
}

// Writes a clear code at the width in force; the codes after it start again
// at g_init_bits. (The clear code is a control code of its own here rather
// than an output with a flag, which keeps the test off the path of every
// other code.)
inline void OutputClear(EncoderState& s) {
  PackCode(s, s.ClearCode);
  s.n_bits = s.g_init_bits;
  s.maxcode = (1 << s.n_bits) - 1;
}

// Writes the end code and every bit and byte still held, the last byte's
// unused high bits 0, then flushes the stream.
inline void OutputEnd(EncoderState& s) {
  PackCode(s, s.EOFCode);
  if (s.cur_bits > 0) {
    accum[static_cast<std::size_t>(s.a_count++)] = static_cast<char_type>(s.cur_accum);
    s.cur_accum = 0;
    s.cur_bits = 0;
  }
  s.a_count = flush_char(s.a_count, true, s.g_outfile);
  std::fflush(s.g_outfile);
}

// Table full: forget every string and say so with a clear code, written at
// the current (12-bit) width.
inline void cl_block(EncoderState& s) {
  cl_hash();
  s.free_ent = s.ClearCode + 2;
  OutputClear(s);
}

// Moves cury to the next row to read once a row is done: the next row down,
// or in an interlaced image the next row of the pass, going on to the first
// row of the next pass (rows 0, 8, 16...; 4, 12...; 2, 6...; 1, 3...) and
// over passes that have no rows. Returns false after the last row.
bool BumpPixel(PixelReader& r) {
  if (!r.Interlace) {
    return ++r.cury < r.Height;
  }
  static constexpr std::array<std::uint32_t, 4> kStep = {8, 8, 4, 2};
  static constexpr std::array<std::uint32_t, 4> kFirst = {0, 4, 2, 1};
  r.cury += kStep[static_cast<std::size_t>(r.Pass)];
  while (r.cury >= r.Height) {
    if (++r.Pass > 3) {
      return false;
    }
    r.cury = kFirst[static_cast<std::size_t>(r.Pass)];
  }
  return true;
}

// Copies rows ys[k] for k in [k0, k1) of columns [x0, x1) into `rows`, row
// k at rows[k * width].
void CopyColumns(const GIFImageStruct* image, const std::uint16_t* ys, std::uint32_t k0,
                 std::uint32_t k1, std::uint32_t x0, std::uint32_t x1, std::uint32_t width) {
  for (std::uint32_t x = x0; x < x1; ++x) {
    const std::uint8_t* column = image->pixels[x];
    std::uint8_t* out = rows.data() + x;
    for (std::uint32_t k = k0; k < k1; ++k) {
      out[static_cast<std::size_t>(k) * width] = column[ys[k]];
    }
  }
}

#if defined(__SSE2__)
// Copies 8 rows from y of the 8 columns from x into `out`, one row every
// `width` bytes: eight 8-byte loads, a byte transpose in registers, eight
// 8-byte stores.
void Transpose8x8(std::uint8_t* const* columns, std::uint32_t y, std::uint8_t* out,
                  std::uint32_t width) {
  const auto load = [&](std::size_t i) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns[i] + y));
  };
  // Byte pairs, then groups of four, then of eight pixels of one row.
  const __m128i t0 = _mm_unpacklo_epi8(load(0), load(1));
  const __m128i t1 = _mm_unpacklo_epi8(load(2), load(3));
  const __m128i t2 = _mm_unpacklo_epi8(load(4), load(5));
  const __m128i t3 = _mm_unpacklo_epi8(load(6), load(7));
  const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
  const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
  const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
  const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
  const auto store = [&](std::size_t r, __m128i pair) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * r * width), pair);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * r + 1) * width),
                     _mm_srli_si128(pair, 8));
  };
  store(0, _mm_unpacklo_epi32(u0, u2));
  store(1, _mm_unpackhi_epi32(u0, u2));
  store(2, _mm_unpacklo_epi32(u1, u3));
  store(3, _mm_unpackhi_epi32(u1, u3));
}
#endif

// Copies the next rows to read, at most `band` of them and in the order
// BumpPixel gives, into `rows`, one after the other; each column is read once
// per band. Sets `more` to false once the last row has been copied.
std::uint32_t GIFNextPixel(PixelReader& r, const GIFImageStruct* image, std::uint32_t band,
                           bool& more) {
  std::array<std::uint16_t, kMaxBandRows> ys;
  std::uint32_t count = 0;
  do {
    ys[count++] = static_cast<std::uint16_t>(r.cury);
    more = BumpPixel(r);
  } while (more && count < band);

  const std::uint32_t width = r.Width;
  std::uint32_t k = 0;
#if defined(__SSE2__)
  if (!r.Interlace) {
    // Consecutive rows: blocks of 8 x 8 pixels, and columns left over one
    // by one.
    const std::uint32_t wide = width & ~7u;
    for (; k + 8 <= count; k += 8) {
      std::uint8_t* out = rows.data() + static_cast<std::size_t>(k) * width;
      for (std::uint32_t x = 0; x < wide; x += 8) {
        Transpose8x8(image->pixels + x, ys[k], out + x, width);
      }
      CopyColumns(image, ys.data(), k, k + 8, wide, width, width);
    }
  }
#endif
  CopyColumns(image, ys.data(), k, count, 0, width, width);
  return count;
}

// The LZW loop over all pixels. `ent` is the code of the longest string
// matched so far; a pixel that does not extend it ends the string, whose code
// is written, and starts the next.
void compress(EncoderState& s, PixelReader& r, int init_bits, std::FILE* outfile,
              const GIFImageStruct* image) {
  s.g_init_bits = init_bits;
  s.g_outfile = outfile;
  s.n_bits = s.g_init_bits;
  s.maxcode = (1 << s.n_bits) - 1;
  s.ClearCode = 1 << (init_bits - 1);
  s.EOFCode = s.ClearCode + 1;
  s.free_ent = s.ClearCode + 2;
  s.a_count = 0;  // char_init

  cl_hash();
  OutputClear(s);

  if (r.Width == 0 || r.Height == 0) {
    // No pixel: a clear code and the end code.
    OutputEnd(s);
    return;
  }

  const std::uint32_t width = r.Width;
  std::uint32_t band = std::clamp<std::uint32_t>(kBandBytes / width, 1, kMaxBandRows);
  if (band >= 8) {
    band &= ~7u;  // whole blocks of 8 rows
  }
  bool more = true;
  std::uint32_t count = GIFNextPixel(r, image, band, more);
  const std::uint8_t* next = rows.data();
  std::uint32_t ent = *next++;  // the first pixel starts the first string
  for (;;) {
    const std::uint8_t* const end = rows.data() + static_cast<std::size_t>(count) * width;
    for (; next != end; ++next) {
      const std::uint32_t c = *next;
      if (lastmatch[ent].pixel == c + 1) {
        ent = lastmatch[ent].code;
        // Two pixels at a time while the caches know the way.
        while (end - next > 2) {
          const std::uint32_t a = next[1];
          const std::uint32_t b = next[2];
          const auto two = static_cast<std::uint16_t>(a | b << 8);
          const PairMatch pair = pairmatch[ent];
          if (pair.pixels == two && pair.code != 0) {
            ent = pair.code;
            next += 2;
            continue;
          }
          const LastMatch first = lastmatch[ent];
          if (first.pixel != a + 1) {
            break;
          }
          const LastMatch second = lastmatch[first.code];
          if (second.pixel != b + 1) {
            break;
          }
          pairmatch[ent] = {two, second.code};
          ent = second.code;
          next += 2;
        }
        continue;
      }
      const std::uint32_t fcode = (c << maxbits) + ent;
      std::uint32_t slot = 0;
      std::uint32_t code = fcode != 0 ? Lookup(fcode, slot) : zero_known ? zero_code : kNotFound;
      if (code != kNotFound) {
        lastmatch[ent] = {static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(code)};
        ent = code;
        continue;
      }
      output(s, static_cast<code_int>(ent));
      const std::uint32_t prefix = ent;
      ent = c;
      if (s.free_ent < maxmaxcode) {
        code = static_cast<std::uint32_t>(s.free_ent++);
        MakeString(fcode, code, slot);
        lastmatch[prefix] = {static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(code)};
      } else {
        cl_block(s);
      }
    }
    if (!more) {
      break;
    }
    count = GIFNextPixel(r, image, band, more);
    next = rows.data();
  }

  output(s, static_cast<code_int>(ent));
  OutputEnd(s);
}

void GIFEncode(const GIFImageStruct* image, int BitsPerPixel, std::FILE* fp) {
  PixelReader r;
  EncoderState s;
  init_statics(r, s);
  r.Interlace = image->interlace != 0;
  r.Width = image->width;
  r.Height = image->height;
  r.Pass = 0;
  r.cury = 0;
  const int InitCodeSize = BitsPerPixel <= 1 ? 2 : BitsPerPixel;
  std::fputc(InitCodeSize, fp);
  compress(s, r, InitCodeSize + 1, fp, image);
  std::fputc(0, fp);
}

// All pixel values of the image ORed together: a pixel is at or above 2^n
// exactly when this has a bit at or above n. Eight pixels at a time.
std::uint8_t OrPixels(const GIFImageStruct* image) {
  std::uint64_t any = 0;
  if (image->height == 0) {
    return 0;
  }
  for (unsigned x = 0; x < image->width; ++x) {
    const std::uint8_t* column = image->pixels[x];
    unsigned y = 0;
    for (; y + 8 <= image->height; y += 8) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, column + y, sizeof eight);
      any |= eight;
    }
    for (; y < image->height; ++y) {
      any |= column[y];
    }
  }
  any |= any >> 32;
  any |= any >> 16;
  any |= any >> 8;
  return static_cast<std::uint8_t>(any);
}

}  // namespace

void WriteLWZImage(GIFImageStruct* image, std::FILE* fp) {
  if (image->palette == nullptr) {
    FatalError("Can't Write Image: No Palette");
  }
  const int BitsPerPixel = colorstobpp(image->palette->totalcolors);
  // A pixel at or above the clear code would be read as a control code or a
  // string not yet made, so such an image is refused before a byte is written.
  const int code_size = BitsPerPixel <= 1 ? 2 : BitsPerPixel;
  if (code_size < 8 && OrPixels(image) >> code_size != 0) {
    FatalError("Can't Write Image: Pixel Value Beyond Palette");
  }
  GIFEncode(image, BitsPerPixel, fp);
}

}  // namespace quendrel
