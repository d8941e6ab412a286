// The reader with AVX2: the words of 64 positions classified 32 at a time,
// then the same token walk as with SSSE3.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "decode_words_ssse3.hpp"

namespace bytetools::viz {
namespace {

using namespace word_walk;

BYTETOOLS_TARGET_INLINE(avx2) __m256i splat(char c) { return _mm256_set1_epi8(c); }

// "v - base < count" as bytes without sign, with a signed compare.
BYTETOOLS_TARGET_INLINE(avx2) __m256i in_range(__m256i v, char base, int count) {
  const __m256i shifted = _mm256_xor_si256(_mm256_sub_epi8(v, splat(base)), splat(static_cast<char>(0x80)));
  return _mm256_cmpgt_epi8(splat(static_cast<char>(0x80 + count)), shifted);
}

BYTETOOLS_TARGET_INLINE(avx2) std::uint64_t mask32(__m256i m, std::size_t half) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m))) << (32 * half);
}

BYTETOOLS_TARGET_INLINE(avx2) __m256i both_lanes(const char* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The meaning of every position, as the SSSE3 kernel works it out.
BYTETOOLS_TARGET(avx2) void classify(const unsigned char* in, std::size_t count, unsigned char* value, Words& w) {
  const __m256i named_letters = both_lanes(kNamed.letters);
  const __m256i named_flips = both_lanes(kNamed.flips);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t caret_bits = 0, hex_bits = 0, line_end_bits = 0;
    for (std::size_t half = 0; half < 2; ++half) {
      const std::size_t j = k * kWordBits + half * 32;
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j));
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j + 1));
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j + 2));
      const __m256i caret = _mm256_cmpeq_epi8(c, splat('^'));
      const __m256i x_digit = in_range(x, '0', 10);
      const __m256i x_hex = _mm256_or_si256(x_digit, in_range(x, 'a', 6));
      caret_bits |= mask32(caret, half);
      hex_bits |= mask32(x_hex, half);
      line_end_bits |=
          mask32(_mm256_or_si256(_mm256_cmpeq_epi8(c, splat('\r')), _mm256_cmpeq_epi8(c, splat('\n'))), half);
      // A digit counts its value; any other character its code minus 87,
      // which is the value of a to f.
      const __m256i high = _mm256_sub_epi8(_mm256_sub_epi8(x, splat('0')), _mm256_andnot_si256(x_digit, splat(39)));
      const __m256i y_digit = in_range(y, '0', 10);
      const __m256i low = _mm256_sub_epi8(_mm256_sub_epi8(y, splat('0')), _mm256_andnot_si256(y_digit, splat(39)));
      // high * 16 in bytes: the mask drops what the 16-bit shift moves across.
      const __m256i hex_value =
          _mm256_add_epi8(_mm256_and_si256(_mm256_slli_epi16(high, 4), splat(static_cast<char>(0xF0))), low);
      const __m256i x_low = _mm256_and_si256(x, splat(0x0F));
      const __m256i is_named = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(named_letters, x_low), x);
      const __m256i named = _mm256_xor_si256(x, _mm256_and_si256(is_named, _mm256_shuffle_epi8(named_flips, x_low)));
      const __m256i escaped = _mm256_blendv_epi8(named, hex_value, x_hex);
      _mm256_store_si256(reinterpret_cast<__m256i*>(value + j), _mm256_blendv_epi8(c, escaped, caret));
    }
    w.carets[k] = caret_bits;
    w.hex_after[k] = hex_bits;
    w.line_ends[k] = line_end_bits;
  }
}

}  // namespace

// Up to 4096 positions at a time; shorter blocks go to the scalar kernel.
BYTETOOLS_TARGET(avx2)
std::size_t decode_block_avx2(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  if (text.size() < kMinBlock) return decode_block_scalar(text, out, produced);
  const std::size_t count = std::min(kWords, (text.size() - kDecodeLookahead) / kWordBits);
  alignas(32) unsigned char value[kWords * kWordBits];
  Words w;
  classify(text.data(), count, value, w);
  const unsigned carry = gather(value, w, count, out, produced);
  return count * kWordBits + carry;
}

}  // namespace bytetools::viz
