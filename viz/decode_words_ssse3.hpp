// The reader's word walk with SSSE3 instructions (the gather needs pshufb),
// for the SSSE3 kernel and for the gather of the AVX2 one.
#pragma once

#include <tmmintrin.h>

#include <cstdint>

#include "dispatch.hpp"

#define BYTETOOLS_WALK_INLINE BYTETOOLS_TARGET_INLINE("ssse3")
#include "decode_words.hpp"

namespace bytetools::viz::word_walk {

struct Ssse3Lanes {
  using V = __m128i;
  BYTETOOLS_TARGET_INLINE("ssse3") static V load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
  BYTETOOLS_TARGET_INLINE("ssse3") static void store(void* p, V v) { _mm_store_si128(static_cast<V*>(p), v); }
  BYTETOOLS_TARGET_INLINE("ssse3") static V splat(char c) { return _mm_set1_epi8(c); }
  BYTETOOLS_TARGET_INLINE("ssse3") static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  // "v - base < count" as bytes without sign, with a signed compare.
  BYTETOOLS_TARGET_INLINE("ssse3") static V in_range(V v, char base, int count) {
    const V shifted = _mm_xor_si128(_mm_sub_epi8(v, splat(base)), splat(static_cast<char>(0x80)));
    return _mm_cmplt_epi8(shifted, splat(static_cast<char>(0x80 + count)));
  }
  BYTETOOLS_TARGET_INLINE("ssse3") static V or_(V a, V b) { return _mm_or_si128(a, b); }
  BYTETOOLS_TARGET_INLINE("ssse3") static V and_(V a, V b) { return _mm_and_si128(a, b); }
  BYTETOOLS_TARGET_INLINE("ssse3") static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  BYTETOOLS_TARGET_INLINE("ssse3") static V andnot(V mask, V v) { return _mm_andnot_si128(mask, v); }
  BYTETOOLS_TARGET_INLINE("ssse3") static V add(V a, V b) { return _mm_add_epi8(a, b); }
  BYTETOOLS_TARGET_INLINE("ssse3") static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
  // Times 16 in bytes: the mask drops what the 16-bit shift moves across.
  BYTETOOLS_TARGET_INLINE("ssse3") static V shl4(V v) {
    return _mm_and_si128(_mm_slli_epi16(v, 4), splat(static_cast<char>(0xF0)));
  }
  BYTETOOLS_TARGET_INLINE("ssse3") static V lookup(V table, V index) { return _mm_shuffle_epi8(table, index); }
  BYTETOOLS_TARGET_INLINE("ssse3") static V select(V mask, V yes, V no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  BYTETOOLS_TARGET_INLINE("ssse3") static std::uint64_t mask64(const V (&m)[4]) {
    std::uint64_t bits = 0;
    for (unsigned q = 0; q < 4; ++q) bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(m[q]))} << (16 * q);
    return bits;
  }
  BYTETOOLS_TARGET_INLINE("ssse3") static void gather8(const unsigned char* value, const std::uint8_t* shuffle,
                                                       unsigned char* out) {
    const V v = _mm_loadl_epi64(reinterpret_cast<const V*>(value));
    const V s = _mm_loadl_epi64(reinterpret_cast<const V*>(shuffle));
    _mm_storel_epi64(reinterpret_cast<V*>(out), _mm_shuffle_epi8(v, s));
  }
};

BYTETOOLS_TARGET_INLINE("ssse3")
unsigned gather(const unsigned char* value, const Words& w, std::size_t count, unsigned char* out, std::size_t& produced) {
  return gather<Ssse3Lanes>(value, w, count, out, produced);
}

}  // namespace bytetools::viz::word_walk
