// The instructions of the walks with AVX-512: 64 lanes, one register for a
// block, with a mask register of one bit a lane; and what the set does
// better than the others: the byte compress.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "digits.hpp"
#include "dispatch.hpp"

// The attributes of the walks' helpers in a file that uses these lanes.
#if !defined(BYTETOOLS_LANES_INLINE)
#define BYTETOOLS_LANES_INLINE BYTETOOLS_TARGET_INLINE(avx512)
#define BYTETOOLS_LANES_TARGET BYTETOOLS_TARGET(avx512)
#endif

namespace bytetools {

struct Avx512Lanes {
  using V = __m512i;
  using M = __mmask64;
  static constexpr int kLanes = 64;
  BYTETOOLS_TARGET_INLINE(avx512) static V load(const void* p) { return _mm512_loadu_si512(p); }
  BYTETOOLS_TARGET_INLINE(avx512) static void store(void* p, V v) { _mm512_storeu_si512(p, v); }
  // Sixteen bytes in each quarter, for the lookups. (The masked form: the
  // plain one trips a warning of some compilers.)
  BYTETOOLS_TARGET_INLINE(avx512) static V table16(const void* p) {
    return _mm512_maskz_broadcast_i32x4(
        static_cast<__mmask16>(0xFFFF), _mm_loadu_si128(static_cast<const __m128i*>(p)));
  }
  BYTETOOLS_TARGET_INLINE(avx512) static V splat(char c) { return _mm512_set1_epi8(c); }
  BYTETOOLS_TARGET_INLINE(avx512) static M eq(V a, V b) { return _mm512_cmpeq_epi8_mask(a, b); }
  // "v - base < count" as bytes without sign.
  BYTETOOLS_TARGET_INLINE(avx512) static M in_range(V v, char base, int count) {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, splat(base)), splat(static_cast<char>(count)));
  }
  BYTETOOLS_TARGET_INLINE(avx512) static M or_(M a, M b) { return a | b; }
  BYTETOOLS_TARGET_INLINE(avx512) static V and_(V a, V b) { return _mm512_and_si512(a, b); }
  BYTETOOLS_TARGET_INLINE(avx512) static V and_(M mask, V v) { return _mm512_maskz_mov_epi8(mask, v); }
  BYTETOOLS_TARGET_INLINE(avx512) static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
  BYTETOOLS_TARGET_INLINE(avx512) static V andnot(M mask, V v) {
    return _mm512_mask_mov_epi8(v, mask, _mm512_setzero_si512());
  }
  BYTETOOLS_TARGET_INLINE(avx512) static V add(V a, V b) { return _mm512_add_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE(avx512) static V sub(V a, V b) { return _mm512_sub_epi8(a, b); }
  // Times 16 in bytes: the mask drops what the 16-bit shift moves across.
  BYTETOOLS_TARGET_INLINE(avx512) static V shl4(V v) {
    return _mm512_and_si512(_mm512_slli_epi16(v, 4), splat(static_cast<char>(0xF0)));
  }
  BYTETOOLS_TARGET_INLINE(avx512) static V high_nibbles(V v) {
    return _mm512_and_si512(_mm512_srli_epi16(v, 4), splat(0x0F));
  }
  // The hex digit of each nibble.
  BYTETOOLS_TARGET_INLINE(avx512) static V hex_digits(V nibbles) { return lookup(table16(kHexDigits), nibbles); }
  // The entries of a 256-byte table at the bytes of v, from the table in four registers.
  BYTETOOLS_TARGET_INLINE(avx512) static V lookup256(const unsigned char* table, V v) {
    const V low = _mm512_permutex2var_epi8(load(table), v, load(table + 64));
    const V high = _mm512_permutex2var_epi8(load(table + 128), v, load(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
  }
  BYTETOOLS_TARGET_INLINE(avx512) static V lookup(V table, V index) { return _mm512_shuffle_epi8(table, index); }
  // The entry at the low nibble of each index below 128.
  BYTETOOLS_TARGET_INLINE(avx512) static V lookup_low(V table, V index) { return _mm512_shuffle_epi8(table, index); }
  BYTETOOLS_TARGET_INLINE(avx512) static V select(M mask, V yes, V no) { return _mm512_mask_blend_epi8(mask, no, yes); }
  BYTETOOLS_TARGET_INLINE(avx512) static std::uint64_t mask64(const M (&m)[1]) { return m[0]; }
  // The lanes of v in turn at the lanes the mask selects, fill at the others.
  BYTETOOLS_TARGET_INLINE(avx512) static V expand(V fill, std::uint64_t mask, V v) {
    return _mm512_mask_expand_epi8(fill, mask, v);
  }
  // The lanes of v that the mask selects, packed together at out; returns
  // their end. Stores 64 bytes.
  BYTETOOLS_TARGET_INLINE(avx512) static unsigned char* compress(unsigned char* out, std::uint64_t mask, V v) {
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(mask, v));
    return out + std::popcount(mask);
  }
};

}  // namespace bytetools
