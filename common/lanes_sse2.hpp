// The 16-lane instructions of the walks with SSE2: the set the SSSE3 lanes
// build on, and the hexpeek line pieces are written over. Masks are lanes
// of all ones or all zeros; lt compares values below 128.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "dispatch.hpp"

// The attributes of the walks' helpers in a file that uses these lanes,
// inlined and not.
#if !defined(BYTETOOLS_LANES_INLINE)
#define BYTETOOLS_LANES_INLINE BYTETOOLS_TARGET_INLINE(sse2)
#define BYTETOOLS_LANES_TARGET BYTETOOLS_TARGET(sse2)
#endif

namespace bytetools {

struct Sse2Lanes {
  // The hex digit of each nibble, by compares.
  BYTETOOLS_TARGET_INLINE(sse2) static __m128i hex_digits(__m128i nibbles) {
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letter);
  }
  // The lanes of the first (zip_low) or second halves of a and b, taken in turn.
  BYTETOOLS_TARGET_INLINE(sse2) static __m128i zip_low(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE(sse2) static __m128i zip_high(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE(sse2) static void store_low8(void* p, __m128i v) {
    _mm_storel_epi64(static_cast<__m128i*>(p), v);
  }
  BYTETOOLS_TARGET_INLINE(sse2) static void store_high8(void* p, __m128i v) {
    _mm_storel_epi64(static_cast<__m128i*>(p), _mm_srli_si128(v, 8));
  }
  using V = __m128i;
  using M = __m128i;
  static constexpr int kLanes = 16;
  BYTETOOLS_TARGET_INLINE(sse2) static V load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
  BYTETOOLS_TARGET_INLINE(sse2) static void store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
  BYTETOOLS_TARGET_INLINE(sse2) static V table16(const void* p) { return load(p); }
  BYTETOOLS_TARGET_INLINE(sse2) static V splat(char c) { return _mm_set1_epi8(c); }
  BYTETOOLS_TARGET_INLINE(sse2) static V zero() { return _mm_setzero_si128(); }
  BYTETOOLS_TARGET_INLINE(sse2) static V iota() {
    return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
  BYTETOOLS_TARGET_INLINE(sse2) static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE(sse2) static V lt(V a, V b) { return _mm_cmplt_epi8(a, b); }
  // "v - base < count" as bytes without sign, with a signed compare.
  BYTETOOLS_TARGET_INLINE(sse2) static V in_range(V v, char base, int count) {
    const V shifted = _mm_xor_si128(_mm_sub_epi8(v, splat(base)), splat(static_cast<char>(0x80)));
    return _mm_cmplt_epi8(shifted, splat(static_cast<char>(0x80 + count)));
  }
  BYTETOOLS_TARGET_INLINE(sse2) static V nonzero(V v) {
    return _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_set1_epi8(-1));
  }
  BYTETOOLS_TARGET_INLINE(sse2) static V or_(V a, V b) { return _mm_or_si128(a, b); }
  BYTETOOLS_TARGET_INLINE(sse2) static V and_(V a, V b) { return _mm_and_si128(a, b); }
  BYTETOOLS_TARGET_INLINE(sse2) static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  BYTETOOLS_TARGET_INLINE(sse2) static V andnot(V mask, V v) { return _mm_andnot_si128(mask, v); }
  BYTETOOLS_TARGET_INLINE(sse2) static V add(V a, V b) { return _mm_add_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE(sse2) static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
  // Times 16 in bytes: the mask drops what the 16-bit shift moves across.
  BYTETOOLS_TARGET_INLINE(sse2) static V shl4(V v) {
    return _mm_and_si128(_mm_slli_epi16(v, 4), splat(static_cast<char>(0xF0)));
  }
  BYTETOOLS_TARGET_INLINE(sse2) static V high_nibbles(V v) { return _mm_and_si128(_mm_srli_epi16(v, 4), splat(0x0F)); }
  // Lane i takes lane i - k; the first k lanes are zero.
  template <int k>
  BYTETOOLS_TARGET_INLINE(sse2)
  static V shift_up(V v) {
    return _mm_slli_si128(v, k);
  }
  BYTETOOLS_TARGET_INLINE(sse2) static V select(V mask, V yes, V no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  BYTETOOLS_TARGET_INLINE(sse2) static unsigned bits(V mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }
  BYTETOOLS_TARGET_INLINE(sse2) static bool all(V mask) { return bits(mask) == 0xFFFF; }
  BYTETOOLS_TARGET_INLINE(sse2) static bool none(V v) { return bits(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }
  // The first lane of the mask that is set, or 16.
  BYTETOOLS_TARGET_INLINE(sse2) static unsigned first(V mask) {
    return static_cast<unsigned>(std::countr_zero(bits(mask) | 0x10000u));
  }
  // The first lane of rising values below 128 that is above limit, or 16.
  BYTETOOLS_TARGET_INLINE(sse2) static unsigned first_above(V rising, int limit) {
    return first(_mm_cmpgt_epi8(rising, splat(static_cast<char>(limit))));
  }
  // One past the last lane of the mask that is set, or 0.
  BYTETOOLS_TARGET_INLINE(sse2) static unsigned after_last(V mask) {
    return 32u - static_cast<unsigned>(std::countl_zero(bits(mask)));
  }
  BYTETOOLS_TARGET_INLINE(sse2) static unsigned sum(V v) {
    const V sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  BYTETOOLS_TARGET_INLINE(sse2) static std::uint64_t mask64(const V (&m)[4]) {
    std::uint64_t b = 0;
    for (unsigned q = 0; q < 4; ++q) b |= std::uint64_t{bits(m[q])} << (16 * q);
    return b;
  }
  // Four registers of four-byte slots: lane i of a, b, c and d side by side.
  BYTETOOLS_TARGET_INLINE(sse2) static void interleave4(V a, V b, V c, V d, V (&out)[4]) {
    const V ab_lo = _mm_unpacklo_epi8(a, b), ab_hi = _mm_unpackhi_epi8(a, b);
    const V cd_lo = _mm_unpacklo_epi8(c, d), cd_hi = _mm_unpackhi_epi8(c, d);
    out[0] = _mm_unpacklo_epi16(ab_lo, cd_lo);
    out[1] = _mm_unpackhi_epi16(ab_lo, cd_lo);
    out[2] = _mm_unpacklo_epi16(ab_hi, cd_hi);
    out[3] = _mm_unpackhi_epi16(ab_hi, cd_hi);
  }
};

}  // namespace bytetools
