// The instructions of the walks with AVX2: 32 lanes, two 16-lane halves
// that most byte shuffles keep apart. Masks are lanes of all ones or all
// zeros.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "digits.hpp"
#include "dispatch.hpp"

// The attributes of the walks' helpers in a file that uses these lanes.
#if !defined(BYTETOOLS_LANES_INLINE)
#define BYTETOOLS_LANES_INLINE BYTETOOLS_TARGET_INLINE(avx2)
#define BYTETOOLS_LANES_TARGET BYTETOOLS_TARGET(avx2)
#endif

namespace bytetools {

struct Avx2Lanes {
  using V = __m256i;
  using M = __m256i;
  static constexpr int kLanes = 32;
  BYTETOOLS_TARGET_INLINE(avx2) static V load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
  BYTETOOLS_TARGET_INLINE(avx2) static void store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
  // Sixteen bytes in each half, for the lookups.
  BYTETOOLS_TARGET_INLINE(avx2) static V table16(const void* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(p)));
  }
  BYTETOOLS_TARGET_INLINE(avx2) static V splat(char c) { return _mm256_set1_epi8(c); }
  BYTETOOLS_TARGET_INLINE(avx2) static M eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  // "v - base < count" as bytes without sign, with a signed compare.
  BYTETOOLS_TARGET_INLINE(avx2) static M in_range(V v, char base, int count) {
    const V shifted = _mm256_xor_si256(_mm256_sub_epi8(v, splat(base)), splat(static_cast<char>(0x80)));
    return _mm256_cmpgt_epi8(splat(static_cast<char>(0x80 + count)), shifted);
  }
  BYTETOOLS_TARGET_INLINE(avx2) static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  BYTETOOLS_TARGET_INLINE(avx2) static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  BYTETOOLS_TARGET_INLINE(avx2) static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  BYTETOOLS_TARGET_INLINE(avx2) static V andnot(M mask, V v) { return _mm256_andnot_si256(mask, v); }
  BYTETOOLS_TARGET_INLINE(avx2) static V add(V a, V b) { return _mm256_add_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE(avx2) static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
  // The sums of the 64-bit lanes, and the smaller of each pair of bytes.
  BYTETOOLS_TARGET_INLINE(avx2) static V add64(V a, V b) { return _mm256_add_epi64(a, b); }
  BYTETOOLS_TARGET_INLINE(avx2) static V min(V a, V b) { return _mm256_min_epu8(a, b); }
  // Times 16 in bytes: the mask drops what the 16-bit shift moves across.
  BYTETOOLS_TARGET_INLINE(avx2) static V shl4(V v) {
    return _mm256_and_si256(_mm256_slli_epi16(v, 4), splat(static_cast<char>(0xF0)));
  }
  BYTETOOLS_TARGET_INLINE(avx2) static V high_nibbles(V v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), splat(0x0F));
  }
  BYTETOOLS_TARGET_INLINE(avx2) static M nonzero(V v) {
    return _mm256_xor_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), splat(-1));
  }
  // The hex digit of each nibble.
  BYTETOOLS_TARGET_INLINE(avx2) static V hex_digits(V nibbles) { return lookup(table16(kHexDigits), nibbles); }
  BYTETOOLS_TARGET_INLINE(avx2) static V lookup(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  // The entry at the low nibble of each index below 128.
  BYTETOOLS_TARGET_INLINE(avx2) static V lookup_low(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  BYTETOOLS_TARGET_INLINE(avx2) static V select(M mask, V yes, V no) { return _mm256_blendv_epi8(no, yes, mask); }
  BYTETOOLS_TARGET_INLINE(avx2) static std::uint64_t mask64(const M (&m)[2]) {
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(m[0]));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(m[1]));
    return low | std::uint64_t{high} << 32;
  }
  // Four registers of four-byte slots: lane i of a, b, c and d side by side,
  // the first 16 lanes' slots in the low halves, the others in the high.
  BYTETOOLS_TARGET_INLINE(avx2) static void interleave4(V a, V b, V c, V d, V (&out)[4]) {
    const V ab_lo = _mm256_unpacklo_epi8(a, b), ab_hi = _mm256_unpackhi_epi8(a, b);
    const V cd_lo = _mm256_unpacklo_epi8(c, d), cd_hi = _mm256_unpackhi_epi8(c, d);
    out[0] = _mm256_unpacklo_epi16(ab_lo, cd_lo);
    out[1] = _mm256_unpackhi_epi16(ab_lo, cd_lo);
    out[2] = _mm256_unpacklo_epi16(ab_hi, cd_hi);
    out[3] = _mm256_unpackhi_epi16(ab_hi, cd_hi);
  }
  // For each four lanes of lengths one to four: the lengths less one, two
  // bits each (the first lowest), and above them their total, 32 bits for
  // each four, the first two fours in out[0].
  BYTETOOLS_TARGET_INLINE(avx2) static void slot_lanes(V length, std::uint64_t (&out)[4]) {
    const V ones = splat(1);
    const V index = _mm256_madd_epi16(
        _mm256_maddubs_epi16(_mm256_sub_epi8(length, ones), _mm256_set1_epi16(0x0401)), _mm256_set1_epi32(0x00100001));
    const V sums = _mm256_madd_epi16(_mm256_maddubs_epi16(length, ones), _mm256_set1_epi16(1));
    _mm256_storeu_si256(reinterpret_cast<V*>(out), _mm256_or_si256(index, _mm256_slli_epi32(sums, 8)));
  }
  // The two 16-lane halves.
  BYTETOOLS_TARGET_INLINE(avx2) static __m128i half(V v, int which) {
    return which == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
  }
  // Stores the k-th eight bytes of v (k below 4).
  BYTETOOLS_TARGET_INLINE(avx2) static void store8(void* p, V v, int k) {
    const __m128i h = half(v, k / 2);
    _mm_storel_epi64(static_cast<__m128i*>(p), k % 2 == 0 ? h : _mm_unpackhi_epi64(h, h));
  }
  BYTETOOLS_TARGET_INLINE(avx2)
  static void gather8(const unsigned char* value, const std::uint8_t* shuffle, unsigned char* out) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value));
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shuffle));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, s));
  }
};

}  // namespace bytetools
