// The 16-lane instructions of the escaped-text walks with SSSE3: the set the
// word walk and the group walk are written over. Masks are lanes of all ones
// or all zeros; lt compares values below 128.
#pragma once

#include <tmmintrin.h>

#include <bit>
#include <cstdint>

#include "dispatch.hpp"

// The attributes of the walks' helpers in a file that uses these lanes.
#if !defined(BYTETOOLS_LANES_INLINE)
#define BYTETOOLS_LANES_INLINE BYTETOOLS_TARGET_INLINE(ssse3)
#endif

namespace bytetools {

struct Ssse3Lanes {
  using V = __m128i;
  using M = __m128i;
  static constexpr int kLanes = 16;
  BYTETOOLS_TARGET_INLINE(ssse3) static V load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
  BYTETOOLS_TARGET_INLINE(ssse3) static void store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V table16(const void* p) { return load(p); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V splat(char c) { return _mm_set1_epi8(c); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V zero() { return _mm_setzero_si128(); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V iota() {
    return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
  BYTETOOLS_TARGET_INLINE(ssse3) static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V lt(V a, V b) { return _mm_cmplt_epi8(a, b); }
  // "v - base < count" as bytes without sign, with a signed compare.
  BYTETOOLS_TARGET_INLINE(ssse3) static V in_range(V v, char base, int count) {
    const V shifted = _mm_xor_si128(_mm_sub_epi8(v, splat(base)), splat(static_cast<char>(0x80)));
    return _mm_cmplt_epi8(shifted, splat(static_cast<char>(0x80 + count)));
  }
  BYTETOOLS_TARGET_INLINE(ssse3) static V nonzero(V v) {
    return _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_set1_epi8(-1));
  }
  BYTETOOLS_TARGET_INLINE(ssse3) static V or_(V a, V b) { return _mm_or_si128(a, b); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V and_(V a, V b) { return _mm_and_si128(a, b); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V andnot(V mask, V v) { return _mm_andnot_si128(mask, v); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V add(V a, V b) { return _mm_add_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
  // Times 16 in bytes: the mask drops what the 16-bit shift moves across.
  BYTETOOLS_TARGET_INLINE(ssse3) static V shl4(V v) {
    return _mm_and_si128(_mm_slli_epi16(v, 4), splat(static_cast<char>(0xF0)));
  }
  BYTETOOLS_TARGET_INLINE(ssse3) static V high_nibbles(V v) { return _mm_and_si128(_mm_srli_epi16(v, 4), splat(0x0F)); }
  // Lane i takes lane i - k; the first k lanes are zero.
  template <int k>
  BYTETOOLS_TARGET_INLINE(ssse3)
  static V shift_up(V v) {
    return _mm_slli_si128(v, k);
  }
  BYTETOOLS_TARGET_INLINE(ssse3) static V lookup(V table, V index) { return _mm_shuffle_epi8(table, index); }
  // The entry at the low nibble of each index below 128.
  BYTETOOLS_TARGET_INLINE(ssse3) static V lookup_low(V table, V index) { return _mm_shuffle_epi8(table, index); }
  BYTETOOLS_TARGET_INLINE(ssse3) static V select(V mask, V yes, V no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  BYTETOOLS_TARGET_INLINE(ssse3) static unsigned bits(V mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }
  BYTETOOLS_TARGET_INLINE(ssse3) static bool all(V mask) { return bits(mask) == 0xFFFF; }
  BYTETOOLS_TARGET_INLINE(ssse3) static bool none(V v) {
    return bits(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
  }
  // The first lane of the mask that is set, or 16.
  BYTETOOLS_TARGET_INLINE(ssse3) static unsigned first(V mask) {
    return static_cast<unsigned>(std::countr_zero(bits(mask) | 0x10000u));
  }
  // The first lane of rising values below 128 that is above limit, or 16.
  BYTETOOLS_TARGET_INLINE(ssse3) static unsigned first_above(V rising, int limit) {
    return first(_mm_cmpgt_epi8(rising, splat(static_cast<char>(limit))));
  }
  // One past the last lane of the mask that is set, or 0.
  BYTETOOLS_TARGET_INLINE(ssse3) static unsigned after_last(V mask) {
    return 32u - static_cast<unsigned>(std::countl_zero(bits(mask)));
  }
  BYTETOOLS_TARGET_INLINE(ssse3) static unsigned sum(V v) {
    const V sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  BYTETOOLS_TARGET_INLINE(ssse3) static std::uint64_t mask64(const V (&m)[4]) {
    std::uint64_t b = 0;
    for (unsigned q = 0; q < 4; ++q) b |= std::uint64_t{bits(m[q])} << (16 * q);
    return b;
  }
  // Four registers of four-byte slots: lane i of a, b, c and d side by side.
  BYTETOOLS_TARGET_INLINE(ssse3) static void interleave4(V a, V b, V c, V d, V (&out)[4]) {
    const V ab_lo = _mm_unpacklo_epi8(a, b), ab_hi = _mm_unpackhi_epi8(a, b);
    const V cd_lo = _mm_unpacklo_epi8(c, d), cd_hi = _mm_unpackhi_epi8(c, d);
    out[0] = _mm_unpacklo_epi16(ab_lo, cd_lo);
    out[1] = _mm_unpackhi_epi16(ab_lo, cd_lo);
    out[2] = _mm_unpacklo_epi16(ab_hi, cd_hi);
    out[3] = _mm_unpackhi_epi16(ab_hi, cd_hi);
  }
  // For each four lanes of lengths one to four: the lengths less one, two
  // bits each (the first lowest), and above them their total; the first two
  // fours in out[0], the others in out[1], 32 bits each.
  BYTETOOLS_TARGET_INLINE(ssse3) static void slot_lanes(V length, std::uint64_t (&out)[2]) {
    const V ones = _mm_set1_epi8(1);
    const V weights = _mm_setr_epi8(1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4);
    const V weights2 = _mm_setr_epi16(1, 16, 1, 16, 1, 16, 1, 16);
    const V index = _mm_madd_epi16(_mm_maddubs_epi16(_mm_sub_epi8(length, ones), weights), weights2);
    const V sums = _mm_madd_epi16(_mm_maddubs_epi16(length, ones), _mm_set1_epi16(1));
    const V packed = _mm_or_si128(index, _mm_slli_epi32(sums, 8));
    _mm_storeu_si128(reinterpret_cast<V*>(out), packed);
  }
  BYTETOOLS_TARGET_INLINE(ssse3)
  static void gather8(const unsigned char* value, const std::uint8_t* shuffle, unsigned char* out) {
    const V v = _mm_loadl_epi64(reinterpret_cast<const V*>(value));
    const V s = _mm_loadl_epi64(reinterpret_cast<const V*>(shuffle));
    _mm_storel_epi64(reinterpret_cast<V*>(out), _mm_shuffle_epi8(v, s));
  }
};

}  // namespace bytetools
