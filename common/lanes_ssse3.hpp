// The 16-lane instructions of the walks with SSSE3: those of SSE2 and the
// byte shuffle. Masks are lanes of all ones or all zeros; lt compares
// values below 128.
#pragma once

#include <tmmintrin.h>

#include <cstdint>

#include "dispatch.hpp"

// The attributes of the walks' helpers in a file that uses these lanes.
#if !defined(BYTETOOLS_LANES_INLINE)
#define BYTETOOLS_LANES_INLINE BYTETOOLS_TARGET_INLINE(ssse3)
#define BYTETOOLS_LANES_TARGET BYTETOOLS_TARGET(ssse3)
#endif

#include "lanes_sse2.hpp"

namespace bytetools {

struct Ssse3Lanes : Sse2Lanes {
  BYTETOOLS_TARGET_INLINE(ssse3) static V lookup(V table, V index) { return _mm_shuffle_epi8(table, index); }
  // The entry at the low nibble of each index below 128.
  BYTETOOLS_TARGET_INLINE(ssse3) static V lookup_low(V table, V index) { return _mm_shuffle_epi8(table, index); }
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
