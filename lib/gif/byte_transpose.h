// Turning 8 x 8 blocks of bytes between rows and columns, which both LZW
// directions need: images are stored by columns, while the code stream runs
// along rows. Internal to the library.
#ifndef QUENDREL_BYTE_TRANSPOSE_H_
#define QUENDREL_BYTE_TRANSPOSE_H_

#if defined(__SSE2__)
#include <emmintrin.h>

namespace quendrel::gif {

// Reads eight lines of eight bytes through `load(i)` (line i in the low half
// of a register) and hands the eight lines across them to `store(j, v)`
// (line j in the low half of v). Interleaving pairs of lines byte by byte,
// then the pairs two bytes at a time, then four at a time leaves each
// register holding two whole output lines: twelve register operations in
// place of sixty-four single-byte moves.
template <typename Load, typename Store>
inline void Transpose8x8(Load load, Store store) {
  const __m128i p0 = _mm_unpacklo_epi8(load(0), load(1));
  const __m128i p1 = _mm_unpacklo_epi8(load(2), load(3));
  const __m128i p2 = _mm_unpacklo_epi8(load(4), load(5));
  const __m128i p3 = _mm_unpacklo_epi8(load(6), load(7));
  const __m128i q0 = _mm_unpacklo_epi16(p0, p1);
  const __m128i q1 = _mm_unpackhi_epi16(p0, p1);
  const __m128i q2 = _mm_unpacklo_epi16(p2, p3);
  const __m128i q3 = _mm_unpackhi_epi16(p2, p3);
  const __m128i pairs[4] = {_mm_unpacklo_epi32(q0, q2), _mm_unpackhi_epi32(q0, q2),
                            _mm_unpacklo_epi32(q1, q3), _mm_unpackhi_epi32(q1, q3)};
  for (int j = 0; j < 4; ++j) {
    store(2 * j, pairs[j]);
    store(2 * j + 1, _mm_unpackhi_epi64(pairs[j], pairs[j]));
  }
}

}  // namespace quendrel::gif

#endif  // __SSE2__
#endif  // QUENDREL_BYTE_TRANSPOSE_H_
