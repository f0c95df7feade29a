// The GIF LZW compressor: variable-length codes of minimum code size + 1 up to
// 12 bits, a dictionary kept in an open-addressing hash table of 5003 slots,
// a clear code at the start and whenever all 4096 codes are in use, and data
// sub-blocks of 254 bytes. Every choice here shows in the output, so the bytes
// written for an image depend only on its pixels, size, interlace flag and its
// palette's colour count.
//
// Everything an encode works with (the dictionary, its caches, the packet
// and row buffers, the bit packer) belongs to that one encode: the tables in
// an Encoder made for the image, the few values the inner loops keep in
// registers in their locals. Any number of images can be encoded at once on
// different threads; nothing is allocated while an image is encoded beyond
// its Encoder.
//
// Two loops share the work, band by band. Where strings are long, as in
// flat areas, LongStrings follows runs of a colour through two caches, two
// pixels a step. Where they are short, as in noise and photographs, nearly
// every pixel ends a string or not as chance has it, and ShortStrings keeps
// that step cheap: whether a key was ever made is one bit in the first-level
// cache, a new string is stored without a load, and its code is noted and
// packed later with the others.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "agif.h"
#include "byte_transpose.h"
#include "gif_format.h"
#include "gif_stream.h"
#include "gifcode.h"
#include "lzw.h"

namespace quendrel {

namespace {

using code_int = std::int32_t;   // an LZW code 0..4095 or a pixel value 0..255
using count_int = std::int32_t;  // a hash slot 0..5002
using char_type = std::uint8_t;

constexpr int maxbits = gif::kMaxCodeBits;       // widest code
constexpr code_int maxmaxcode = gif::kMaxCodes;  // number of codes
constexpr count_int hsize = 5003;                // hash slots; prime
constexpr int hshift = 4;                        // 8 minus the doublings taking hsize to 2^16
constexpr int kPacketSize = 254;                 // bytes in a full data sub-block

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
// So the encoder keeps its strings in a dictionary built for speed (below)
// that finds exactly the strings made since the last clear, with the (0, 0)
// string kept apart (`zero_known`, `zero_code`). Until that string is made
// after a clear, no slot holds 0, and nothing more is needed; if slot 0 is
// free then, nothing more is needed until the next clear either. Otherwise `htab` is
// rebuilt by storing again, in the order of their codes, every string made
// since the clear, so that it holds what the 5003-slot table would, and
// from then until the next clear every new string is also stored in `htab`
// by the slot rules, only to see whether it lands on the (0, 0) string; if
// it does, that string is no longer known.
constexpr std::uint32_t kCodeBits = 12;
constexpr std::uint32_t kCodeMask = (1u << kCodeBits) - 1;

// The dictionary: key to code for every string made since the last clear
// but (0, 0), each entry the word (key << 12) | code. A key (c, ent) has a
// home, ent ^ kMix[c], one of 65536: for one pixel every prefix has a home
// of its own, and the pixel's part is known before the prefix is, so the
// one step on the way from a code to the next is an exclusive or. `home`
// holds at each home the first key made there, and a bit in `homes_used`
// says that it does: the entries themselves are never emptied, only the
// bits, and an entry is read only when its bit is set. So a key whose bit
// is clear was never made, which one load from 8 KB tells, and storing it
// needs no load at all. The few keys whose home is taken (at most 4090 of
// 65536 homes are, about 3% on average) go to `spill`, 4096 buckets of two
// slots, 0 for empty, where a key goes to the first free slot of its
// bucket, its home mod 4096, or of the next bucket with one; the slots
// taken are listed in `spilled`, so that a clear empties just those.
constexpr std::uint32_t kHomeBits = 16;
constexpr std::uint32_t kHomes = 1u << kHomeBits;
constexpr std::uint32_t kSpillBuckets = 1u << 12;

// Each pixel's part of a home: 16 bits well spread, so that pixels close in
// value land far apart.
constexpr std::array<std::uint16_t, 256> kMix = [] {
  std::array<std::uint16_t, 256> mix{};
  for (std::uint32_t c = 0; c < 256; ++c) {
    mix[c] = static_cast<std::uint16_t>(((c + 1) * 0x9E3779B1u) >> (32 - kHomeBits));
  }
  return mix;
}();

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

// Packed codes are gathered into a buffer and cut into sub-blocks many at a
// time, so that the sink sees one write per kPacketsPerWrite sub-blocks.
constexpr int kPacketsPerWrite = 64;
constexpr int kBitBufferSize = kPacketSize * kPacketsPerWrite;

// Short strings are first noted as codes, then packed, at most one for each
// code that can be made; packing that many needs this much room in the bit
// buffer.
constexpr int kPackRoom = maxmaxcode * 12 / 8 + 8;

// Stores the low 32 bits of `bits` at `out`, lowest byte first.
inline void StoreLow32(std::uint8_t* out, std::uint64_t bits) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

// Strings shorter than this on average are taken by the loop for short
// strings.
constexpr std::uint32_t kShortString = 4;

// Pixels are read row by row but stored by columns, so a band of rows is
// copied out a column at a time and compressed from there. A band of about
// kBandBytes stays in the first-level cache next to the tables; the row
// buffer holds at least one row of the widest image.
constexpr std::uint32_t kBandBytes = 1 << 14;
constexpr std::uint32_t kMaxBandRows = 64;

// How codes are written, kept by Compress in a local: the functions that use
// it are inlined into Compress, which lets the compiler keep its fields in
// registers (a member would be reloaded after every byte stored).
struct CodeWriter {
  int g_init_bits;          // width after a clear code, 3..9
  code_int ClearCode;       // 4..256
  code_int EOFCode;         // ClearCode + 1
  code_int free_ent;        // next code to assign, ClearCode + 2..4096
  int n_bits;               // current code width, 3..12
  code_int maxcode;         // 2^n_bits - 1, or 4096 once n_bits is 12
  std::uint32_t cur_accum;  // bits not yet in accum, lowest first; < 2^19
  int cur_bits;             // bits in cur_accum, 0..7 between codes
  int a_count;              // whole bytes in accum, 0..kBitBufferSize-1 between codes
  std::uint32_t written;    // codes written so far
};

// Bits per pixel for a colour count; 1 up to 2 colours (and for 0 or fewer).
int colorstobpp(int colors) {
  int bpp = 1;
  while (bpp < 8 && colors > (1 << bpp)) {
    ++bpp;
  }
  return bpp;
}

// The minimum code size for a palette's colour count: the bits per pixel,
// but 2 at least.
int MinCodeSize(const GIFPaletteStruct* palette) {
  return std::max(colorstobpp(palette->totalcolors), gif::kLeastMinCodeSize);
}

constexpr std::uint32_t kNotFound = 1u << 31;

// One image's encode: the dictionary with its caches and the buffers. Made
// afresh for each image (see New), so nothing carries from one image, or one
// thread, to another.
class Encoder {
 public:
  // An encoder for one image, or null when there is no storage. Its tables
  // are emptied when the image starts.
  static std::unique_ptr<Encoder> New() {
    std::unique_ptr<Encoder> e(new (std::nothrow) Encoder);
    if (e != nullptr) {
      e->spill.fill(0);
    }
    return e;
  }

  // The minimum code size byte, the codes in sub-blocks and the terminator.
  void Encode(const GIFImageStruct* image, gif::ByteSink& sink);

  // The encoder is over-aligned. An aligned request to the C library asks for
  // a little more than the block it hands out and leaves the rest beside it,
  // so that the next image's encoder does not fit where the last one was
  // freed and the heap grows by an encoder every image or two, each time on
  // fresh pages. Instead every encoder is one plain block of the same size
  // with room to align inside it, which the next encoder takes over whole.
  static void* operator new(std::size_t size, std::align_val_t alignment,
                            const std::nothrow_t&) noexcept {
    const auto align = static_cast<std::size_t>(alignment);
    void* block = ::operator new(size + align + sizeof(void*), std::nothrow);
    if (block == nullptr) {
      return nullptr;
    }
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    const std::uintptr_t aligned = (first + align - 1) & ~(std::uintptr_t{align} - 1);
    reinterpret_cast<void**>(aligned)[-1] = block;
    return reinterpret_cast<void*>(aligned);
  }
  static void operator delete(void* p, std::align_val_t) noexcept {
    if (p != nullptr) {
      ::operator delete(static_cast<void**>(p)[-1]);
    }
  }
  static void operator delete(void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    operator delete(p, alignment);
  }

 private:
  Encoder() = default;

  static std::uint32_t Home(std::uint32_t fcode) {
    return (fcode & kCodeMask) ^ kMix[fcode >> kCodeBits];
  }
  // Where a home's bit is in `homes_used`.
  static std::uint32_t UsedWord(std::uint32_t h) { return h >> 6; }
  static std::uint64_t UsedBit(std::uint32_t h) { return std::uint64_t{1} << (h & 63); }
  bool HomeUsed(std::uint32_t h) const { return (homes_used[UsedWord(h)] & UsedBit(h)) != 0; }
  // Stores `word`, a key and its code, at the key's home `h`, which is free.
  void TakeHome(std::uint32_t h, std::uint32_t word) {
    home[h] = word;
    homes_used[UsedWord(h)] |= UsedBit(h);
  }
  std::uint32_t Lookup(std::uint32_t fcode) const;
  std::uint32_t SpillLookup(std::uint32_t fcode, std::uint32_t h, std::uint32_t& slot) const;
  void SpillInsert(std::uint32_t word, std::uint32_t slot);
  bool StoreInHtab(std::uint32_t fcode);
  bool SlotZeroTaken() const;
  void MakeString(std::uint32_t fcode, std::uint32_t code);
  [[gnu::noinline]] void MakeZeroString(std::uint32_t code);
  void cl_hash();
  int flush_char(int a_count, bool last);
  void PackCode(CodeWriter& s, code_int code);
  void output(CodeWriter& s, code_int code);
  void OutputClear(CodeWriter& s);
  void OutputEnd(CodeWriter& s);
  void cl_block(CodeWriter& s);
  void CopyColumns(const GIFImageStruct* image, const std::uint16_t* ys, std::uint32_t k0,
                   std::uint32_t k1, std::uint32_t x0, std::uint32_t x1, std::uint32_t width);
  std::uint32_t GIFNextPixel(gif::RowOrder& order, const GIFImageStruct* image, std::uint32_t band);
  void Step(CodeWriter& s, std::uint32_t c, std::uint32_t& ent);
  const std::uint8_t* LongStrings(CodeWriter& s, const std::uint8_t* next, const std::uint8_t* end,
                                  std::uint32_t& ent);
  void PackCodes(CodeWriter& s, const std::uint16_t* from, const std::uint16_t* to);
  [[gnu::noinline]] const std::uint8_t* ShortStrings(CodeWriter& s, const std::uint8_t* next,
                                                     const std::uint8_t* end, std::uint32_t& ent);
  void Compress(int init_bits, const GIFImageStruct* image);

  // The dictionary (see above) and its caches.
  alignas(64) std::array<std::uint32_t, kHomes> home;
  std::array<std::uint64_t, kHomes / 64> homes_used;
  std::array<std::uint32_t, 2 * kSpillBuckets> spill;
  std::array<std::uint16_t, maxmaxcode> spilled;
  std::uint32_t spill_count = 0;
  // Whether LongStrings has used the caches since the last clear.
  bool caches_used = true;
  std::array<LastMatch, maxmaxcode> lastmatch;
  std::array<PairMatch, maxmaxcode> pairmatch;
  // The key of each string in the dictionary by its code, gathered when
  // `htab` is rebuilt: the order of the codes is the order the strings were made in.
  std::array<std::uint32_t, maxmaxcode> made;
  // The 5003-slot table, each slot a key or -1, while `htab_live`: from the
  // first (0, 0) string after a clear that does not land in slot 0 until the
  // next clear. Otherwise its content means nothing, and it is filled with
  // -1 when it goes live.
  std::array<count_int, hsize> htab;
  bool htab_live = false;
  // Whether and under which code the (0, 0) string is known.
  bool zero_known = false;
  std::uint32_t zero_code = 0;

  // Packed codes not yet cut into sub-blocks (two spare bytes take the
  // partial stores of PackCode), and the sub-blocks being written.
  std::array<char_type, kBitBufferSize + 4> accum;
  std::array<char_type, (1 + kPacketSize) * kPacketsPerWrite> packets;
  // The codes ShortStrings has written and not yet packed, each at the
  // index of the string made with it, so that one count serves both.
  std::array<std::uint16_t, maxmaxcode> pending;
  // A band of rows copied out of the columns.
  std::array<char_type, 1 << 16> rows;

  gif::ByteSink* sink_ = nullptr;
};

// Looks up the string with key `fcode`, not 0. Returns its code, or
// kNotFound.
inline std::uint32_t Encoder::Lookup(std::uint32_t fcode) const {
  const std::uint32_t h = Home(fcode);
  if (!HomeUsed(h)) {
    return kNotFound;
  }
  const std::uint32_t x = home[h] ^ fcode << kCodeBits;
  if (x <= kCodeMask) {
    return x;
  }
  std::uint32_t unused = 0;
  return SpillLookup(fcode, h, unused);
}

// Looks up the key `fcode`, whose home `h` holds another key, in `spill`.
// Returns its code, or kNotFound with `slot` naming the free slot where it
// would go.
std::uint32_t Encoder::SpillLookup(std::uint32_t fcode, std::uint32_t h,
                                   std::uint32_t& slot) const {
  const std::uint32_t probe = fcode << kCodeBits;
  std::uint32_t bucket = h & (kSpillBuckets - 1);
  for (;;) {
    const std::uint32_t w0 = spill[2 * bucket];
    const std::uint32_t w1 = spill[2 * bucket + 1];
    // In a slot holding the key, word ^ probe is its code, below 4096; in
    // any other slot, the empty ones included, it is 4096 or more.
    const std::uint32_t x = std::min(w0 ^ probe, w1 ^ probe);
    if (x <= kCodeMask) {
      return x;
    }
    if (w1 == 0) {
      slot = 2 * bucket + (w0 != 0 ? 1 : 0);
      return kNotFound;
    }
    bucket = (bucket + 1) & (kSpillBuckets - 1);
  }
}

// Stores `word` in the free slot `slot` of `spill`.
void Encoder::SpillInsert(std::uint32_t word, std::uint32_t slot) {
  spill[slot] = word;
  spilled[spill_count++] = static_cast<std::uint16_t>(slot);
}

// Stores a key that `htab` does not hold with the slot rules: the primary
// slot (c << 4) ^ ent when it is empty, otherwise the first slot holding -1
// or 0 on the probe sequence, which steps down by hsize - i (by 1 from slot
// 0), wrapping around. Returns true when the key is stored over the (0, 0)
// string.
bool Encoder::StoreInHtab(std::uint32_t fcode) {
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
bool Encoder::SlotZeroTaken() const {
  for (std::uint32_t c = 1; c < 256; ++c) {
    if (Lookup(c << maxbits | c << 4) != kNotFound) {
      return true;
    }
  }
  return false;
}

// Adds the string with key `fcode`, which is not known, under `code`.
inline void Encoder::MakeString(std::uint32_t fcode, std::uint32_t code) {
  if (fcode == 0) {
    MakeZeroString(code);
    return;
  }
  const std::uint32_t word = fcode << kCodeBits | code;
  const std::uint32_t h = Home(fcode);
  if (HomeUsed(h)) {
    std::uint32_t slot = 0;
    SpillLookup(fcode, h, slot);
    SpillInsert(word, slot);
  } else {
    TakeHome(h, word);
  }
  if (htab_live && StoreInHtab(fcode)) {
    // Stored over the (0, 0) string, which is no longer found.
    zero_known = false;
    if (lastmatch[0].pixel == 1) {
      lastmatch[0] = {};
    }
  }
}

// Makes the (0, 0) string under `code`.
void Encoder::MakeZeroString(std::uint32_t code) {
  if (!htab_live) {
    if (!SlotZeroTaken()) {
      // Stored in slot 0 for good.
      zero_known = true;
      zero_code = code;
      return;
    }
    // Every string known has a code below this one.
    std::fill_n(made.begin(), code, 0);
    for (std::uint32_t i = 0; i < homes_used.size(); ++i) {
      for (std::uint64_t used = homes_used[i]; used != 0; used &= used - 1) {
        const std::uint32_t word =
            home[i * 64 + static_cast<std::uint32_t>(std::countr_zero(used))];
        made[word & kCodeMask] = word >> kCodeBits;
      }
    }
    for (std::uint32_t k = 0; k < spill_count; ++k) {
      const std::uint32_t word = spill[spilled[k]];
      made[word & kCodeMask] = word >> kCodeBits;
    }
    htab.fill(-1);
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
}

// Empties the dictionary, and with it the caches; `htab` goes out of use.
void Encoder::cl_hash() {
  homes_used.fill(0);
  for (std::uint32_t k = 0; k < spill_count; ++k) {
    spill[spilled[k]] = 0;
  }
  spill_count = 0;
  if (caches_used) {
    lastmatch.fill(LastMatch{});
    pairmatch.fill(PairMatch{});
    caches_used = false;
  }
  zero_known = false;
  htab_live = false;
}

// Cuts the first `a_count` bytes of accum into sub-blocks of 254 and writes
// them. Unless `last`, a short tail stays in accum for the next codes; the
// last sub-block of an image holds the 1 to 254 bytes that remain. Returns
// the number of bytes left in accum.
int Encoder::flush_char(int a_count, bool last) {
  std::size_t out = 0;
  int done = 0;
  while (a_count - done >= kPacketSize || (last && a_count > done)) {
    const int n = std::min(a_count - done, kPacketSize);
    packets[out++] = static_cast<char_type>(n);
    std::copy_n(accum.begin() + done, n, packets.begin() + static_cast<std::ptrdiff_t>(out));
    out += static_cast<std::size_t>(n);
    done += n;
  }
  sink_->Put(packets.data(), out);
  std::copy(accum.begin() + done, accum.begin() + a_count, accum.begin());
  return a_count - done;
}

// Packs one code at the current width, lowest bit first.
inline void Encoder::PackCode(CodeWriter& s, code_int code) {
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
  ++s.written;
  if (s.a_count >= kBitBufferSize) {
    s.a_count = flush_char(s.a_count, false);
  }
}

// Writes the code of a string, then widens the codes when the next code to
// assign no longer fits. The width changes only after the code is packed, so
// the code written as free_ent passes maxcode keeps the old width.
inline void Encoder::output(CodeWriter& s, code_int code) {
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
inline void Encoder::OutputClear(CodeWriter& s) {
  PackCode(s, s.ClearCode);
  s.n_bits = s.g_init_bits;
  s.maxcode = (1 << s.n_bits) - 1;
}

// Writes the end code and every bit and byte still held, the last byte's
// unused high bits 0, then flushes the stream.
inline void Encoder::OutputEnd(CodeWriter& s) {
  PackCode(s, s.EOFCode);
  if (s.cur_bits > 0) {
    accum[static_cast<std::size_t>(s.a_count++)] = static_cast<char_type>(s.cur_accum);
    s.cur_accum = 0;
    s.cur_bits = 0;
  }
  s.a_count = flush_char(s.a_count, true);
  sink_->Flush();
}

// Table full: forget every string and say so with a clear code, written at
// the current (12-bit) width.
inline void Encoder::cl_block(CodeWriter& s) {
  cl_hash();
  s.free_ent = s.ClearCode + 2;
  OutputClear(s);
}

// Copies rows ys[k] for k in [k0, k1) of columns [x0, x1) into `rows`, row
// k at rows[k * width].
void Encoder::CopyColumns(const GIFImageStruct* image, const std::uint16_t* ys, std::uint32_t k0,
                          std::uint32_t k1, std::uint32_t x0, std::uint32_t x1,
                          std::uint32_t width) {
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
// `width` bytes.
void Transpose8x8(std::uint8_t* const* columns, std::uint32_t y, std::uint8_t* out,
                  std::uint32_t width) {
  gif::Transpose8x8(
      [&](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns[i] + y)); },
      [&](int r, __m128i row) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(r) * width),
                         row);
      });
}
#endif

// Copies the next rows to read, at most `band` of them and in the order of
// `order`, into `rows`, one after the other; each column is read once per
// band. Returns how many were copied.
std::uint32_t Encoder::GIFNextPixel(gif::RowOrder& order, const GIFImageStruct* image,
                                    std::uint32_t band) {
  std::array<std::uint16_t, kMaxBandRows> ys;
  std::uint32_t count = 0;
  std::uint32_t y = 0;
  while (count < band && order.Next(&y)) {
    ys[count++] = static_cast<std::uint16_t>(y);
  }

  const std::uint32_t width = image->width;
  std::uint32_t k = 0;
#if defined(__SSE2__)
  if (image->interlace == 0) {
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

// One pixel `c` after the string `ent`, in full: the dictionary is searched
// for the longer string; when it is not there, the code of `ent` is written
// and the new string made (or the dictionary cleared when it is full), and
// `c` starts the next string.
inline void Encoder::Step(CodeWriter& s, std::uint32_t c, std::uint32_t& ent) {
  const std::uint32_t fcode = (c << maxbits) + ent;
  std::uint32_t code = fcode != 0 ? Lookup(fcode) : zero_known ? zero_code : kNotFound;
  // pairmatch is filled only from what lastmatch holds, so this flag
  // covers both.
  caches_used = true;
  if (code != kNotFound) {
    lastmatch[ent] = {static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(code)};
    ent = code;
    return;
  }
  output(s, static_cast<code_int>(ent));
  const std::uint32_t prefix = ent;
  ent = c;
  if (s.free_ent < maxmaxcode) {
    code = static_cast<std::uint32_t>(s.free_ent++);
    MakeString(fcode, code);
    lastmatch[prefix] = {static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(code)};
  } else {
    cl_block(s);
  }
}

// The pixels from `next` to `end` where strings are long, as in flat areas:
// the caches take runs of a colour two pixels at a time. Returns `end`.
const std::uint8_t* Encoder::LongStrings(CodeWriter& state, const std::uint8_t* next,
                                         const std::uint8_t* const end, std::uint32_t& ent_io) {
  CodeWriter s = state;
  std::uint32_t ent = ent_io;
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
    Step(s, c, ent);
  }
  state = s;
  ent_io = ent;
  return next;
}

// Packs the codes from `from` to `to`, all at the current width, as
// PackCode would one by one.
void Encoder::PackCodes(CodeWriter& s, const std::uint16_t* from, const std::uint16_t* to) {
  if (s.a_count > kBitBufferSize - kPackRoom) {
    s.a_count = flush_char(s.a_count, false);
  }
  s.written += static_cast<std::uint32_t>(to - from);
  std::uint64_t bits = s.cur_accum;
  int nbits = s.cur_bits;
  const int width = s.n_bits;
  char_type* out = accum.data() + s.a_count;
  for (; from != to; ++from) {
    bits |= std::uint64_t{*from} << nbits;
    nbits += width;
    if (nbits >= 32) {
      StoreLow32(out, bits);
      out += 4;
      bits >>= 32;
      nbits -= 32;
    }
  }
  StoreLow32(out, bits);
  const int whole = nbits >> 3;
  s.a_count = static_cast<int>(out - accum.data()) + whole;
  s.cur_accum = static_cast<std::uint32_t>(bits >> (8 * whole));
  s.cur_bits = nbits & 7;
}

// The pixels from `next` to `end` where strings are short, as in noise and
// photographs: nearly every pixel ends a string or not as chance has it, a
// branch the processor often mispredicts, so that branch depends on little:
// the bit of the key's home, known as soon as the pixel and the string's
// code are. A key never made ends the string and takes its home with a
// store; a home holding the key gives the next code; a home holding another
// key sends the search to `spill`. The codes of the strings ended are noted
// in `pending` and packed when the loop stops, at the end of the band or at
// a code that needs Step, so that all have one width. Rare cases go through
// Step: the key 0, and a string that widens the codes or finds the
// table full. Returns where it stopped: at `end`, or earlier when `htab`
// has come into use, which only LongStrings handles.
const std::uint8_t* Encoder::ShortStrings(CodeWriter& s, const std::uint8_t* next,
                                          const std::uint8_t* const end, std::uint32_t& ent_io) {
  std::uint32_t ent = ent_io;
  while (next != end) {
    auto free_ent = static_cast<std::uint32_t>(s.free_ent);
    // The first code to assign that needs Step: the one that widens the
    // codes, or 4096, which finds the table full.
    const auto limit = static_cast<std::uint32_t>(std::min(s.maxcode + 1, maxmaxcode));
    const auto free_start = free_ent;
    for (; next != end; ++next) {
      const std::uint32_t c = *next;
      // In an entry holding the key (c, ent), word ^ probe is its code,
      // below 4096; in an entry holding any other key it is 4096 or more.
      const std::uint32_t probe = (c << kCodeBits | ent) << kCodeBits;
      if (probe == 0) {
        break;
      }
      const std::uint32_t h = ent ^ kMix[c];
      if (!HomeUsed(h)) {
        // Never made: the string ends here, and its key takes the home.
        if (free_ent >= limit) {
          break;
        }
        pending[free_ent] = static_cast<std::uint16_t>(ent);
        TakeHome(h, probe | free_ent++);
        ent = c;
        continue;
      }
      const std::uint32_t x = home[h] ^ probe;
      if (x <= kCodeMask) {
        ent = x;
        continue;
      }
      std::uint32_t slot = 0;
      const std::uint32_t code = SpillLookup(probe >> kCodeBits, h, slot);
      if (code != kNotFound) {
        ent = code;
        continue;
      }
      if (free_ent >= limit) {
        break;
      }
      pending[free_ent] = static_cast<std::uint16_t>(ent);
      SpillInsert(probe | free_ent++, slot);
      ent = c;
    }
    PackCodes(s, pending.data() + free_start, pending.data() + free_ent);
    s.free_ent = static_cast<code_int>(free_ent);
    if (next != end) {
      Step(s, *next++, ent);
      if (htab_live) {
        break;
      }
    }
  }
  ent_io = ent;
  return next;
}

// The LZW loop over all pixels. `ent` is the code of the longest string
// matched so far; a pixel that does not extend it ends the string, whose code
// is written, and starts the next.
void Encoder::Compress(int init_bits, const GIFImageStruct* image) {
  CodeWriter s{};
  s.g_init_bits = init_bits;
  s.n_bits = s.g_init_bits;
  s.maxcode = (1 << s.n_bits) - 1;
  s.ClearCode = 1 << (init_bits - 1);
  s.EOFCode = s.ClearCode + 1;
  s.free_ent = s.ClearCode + 2;
  s.a_count = 0;

  cl_hash();
  OutputClear(s);

  const std::uint32_t width = image->width;
  if (width == 0 || image->height == 0) {
    // No pixel: a clear code and the end code.
    OutputEnd(s);
    return;
  }

  gif::RowOrder order(image->height, image->interlace != 0);
  std::uint32_t band = std::clamp<std::uint32_t>(kBandBytes / width, 1, kMaxBandRows);
  if (band >= 8) {
    band &= ~7u;  // whole blocks of 8 rows
  }
  std::uint32_t count = GIFNextPixel(order, image, band);
  const std::uint8_t* next = rows.data();
  std::uint32_t ent = *next++;  // the first pixel starts the first string
  // Each band goes through the loop that suits the strings of the band
  // before it: short ones, below kShortString values on average, or long.
  bool short_strings = false;
  for (;;) {
    const std::uint8_t* const end = rows.data() + static_cast<std::size_t>(count) * width;
    const std::uint32_t written = s.written;
    while (next != end) {
      next = short_strings && !htab_live ? ShortStrings(s, next, end, ent)
                                         : LongStrings(s, next, end, ent);
    }
    short_strings = (s.written - written) * kShortString > count * width;
    if (order.Done()) {
      break;
    }
    count = GIFNextPixel(order, image, band);
    next = rows.data();
  }

  output(s, static_cast<code_int>(ent));
  OutputEnd(s);
}

void Encoder::Encode(const GIFImageStruct* image, gif::ByteSink& sink) {
  sink_ = &sink;
  const int InitCodeSize = MinCodeSize(image->palette);
  sink.Byte(static_cast<std::uint8_t>(InitCodeSize));
  Compress(InitCodeSize + 1, image);
  sink.Byte(gif::kBlockTerminator);
  sink_ = nullptr;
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

namespace gif {

Status CheckEncodable(const GIFImageStruct* image) {
  if (image == nullptr || image->palette == nullptr) {
    return Status::kBadArgument;
  }
  if (image->width > 0 && image->height > 0 && image->pixels == nullptr) {
    return Status::kBadArgument;
  }
  const int code_size = MinCodeSize(image->palette);
  if (code_size < 8 && OrPixels(image) >> code_size != 0) {
    return Status::kBadArgument;
  }
  return Status::kOk;
}

Status EncodeImageData(const GIFImageStruct* image, ByteSink& sink) {
  const std::unique_ptr<Encoder> encoder = Encoder::New();
  if (encoder == nullptr) {
    return Status::kOutOfMemory;
  }
  encoder->Encode(image, sink);
  return sink.status();
}

}  // namespace gif

Status WriteLWZImage(const GIFImageStruct* image, std::FILE* fp) {
  if (fp == nullptr) {
    return Status::kBadArgument;
  }
  if (const Status checked = gif::CheckEncodable(image); checked != Status::kOk) {
    return checked;
  }
  gif::ByteSink sink(fp);
  return gif::EncodeImageData(image, sink);
}

Status WriteLWZImage(const GIFImageStruct* image, std::vector<std::uint8_t>* out) {
  if (out == nullptr) {
    return Status::kBadArgument;
  }
  if (const Status checked = gif::CheckEncodable(image); checked != Status::kOk) {
    return checked;
  }
  const std::size_t before = out->size();
  gif::ByteSink sink(out);
  const Status status = gif::EncodeImageData(image, sink);
  if (status != Status::kOk) {
    out->resize(before);
  }
  return status;
}

}  // namespace quendrel
