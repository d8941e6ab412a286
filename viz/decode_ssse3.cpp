// The reader with SSSE3: 64 positions at a time, token starts from bit masks.
#include <tmmintrin.h>

#include <algorithm>
#include <cstdint>

#include "decode_words_ssse3.hpp"

namespace bytetools::viz {
namespace {

using namespace word_walk;

BYTETOOLS_TARGET_INLINE("ssse3") __m128i splat(char c) { return _mm_set1_epi8(c); }

// "v - base < count" as bytes without sign, with a signed compare.
BYTETOOLS_TARGET_INLINE("ssse3") __m128i in_range(__m128i v, char base, int count) {
  const __m128i shifted = _mm_xor_si128(_mm_sub_epi8(v, splat(base)), splat(static_cast<char>(0x80)));
  return _mm_cmplt_epi8(shifted, splat(static_cast<char>(0x80 + count)));
}

BYTETOOLS_TARGET_INLINE("ssse3") std::uint64_t mask16(__m128i m, std::size_t q) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * q);
}

// The meaning of every position, with no step depending on the one before:
// the byte each would yield as a token start, and masks of the carets, the
// hex digits after them and the line ends.
BYTETOOLS_TARGET("ssse3") void classify(const unsigned char* in, std::size_t words, unsigned char* value, Words& w) {
  const __m128i named_letters = _mm_load_si128(reinterpret_cast<const __m128i*>(kNamed.letters));
  const __m128i named_flips = _mm_load_si128(reinterpret_cast<const __m128i*>(kNamed.flips));
  for (std::size_t k = 0; k < words; ++k) {
    std::uint64_t caret_bits = 0, hex_bits = 0, line_end_bits = 0;
    for (std::size_t q = 0; q < 4; ++q) {
      const std::size_t j = k * kWordBits + q * 16;
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 1));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 2));
      const __m128i caret = _mm_cmpeq_epi8(c, splat('^'));
      const __m128i x_digit = in_range(x, '0', 10);
      const __m128i x_hex = _mm_or_si128(x_digit, in_range(x, 'a', 6));
      caret_bits |= mask16(caret, q);
      hex_bits |= mask16(x_hex, q);
      line_end_bits |= mask16(_mm_or_si128(_mm_cmpeq_epi8(c, splat('\r')), _mm_cmpeq_epi8(c, splat('\n'))), q);
      // A digit counts its value; any other character its code minus 87,
      // which is the value of a to f.
      const __m128i high = _mm_sub_epi8(_mm_sub_epi8(x, splat('0')), _mm_andnot_si128(x_digit, splat(39)));
      const __m128i y_digit = in_range(y, '0', 10);
      const __m128i low = _mm_sub_epi8(_mm_sub_epi8(y, splat('0')), _mm_andnot_si128(y_digit, splat(39)));
      // high * 16 in bytes: the mask drops what the 16-bit shift moves across.
      const __m128i hex_value = _mm_add_epi8(_mm_and_si128(_mm_slli_epi16(high, 4), splat(static_cast<char>(0xF0))), low);
      const __m128i x_low = _mm_and_si128(x, splat(0x0F));
      const __m128i is_named = _mm_cmpeq_epi8(_mm_shuffle_epi8(named_letters, x_low), x);
      const __m128i named = _mm_xor_si128(x, _mm_and_si128(is_named, _mm_shuffle_epi8(named_flips, x_low)));
      const __m128i escaped = _mm_or_si128(_mm_and_si128(x_hex, hex_value), _mm_andnot_si128(x_hex, named));
      _mm_store_si128(reinterpret_cast<__m128i*>(value + j),
                      _mm_or_si128(_mm_and_si128(caret, escaped), _mm_andnot_si128(caret, c)));
    }
    w.carets[k] = caret_bits;
    w.hex_after[k] = hex_bits;
    w.line_ends[k] = line_end_bits;
  }
}

}  // namespace

// Up to 4096 positions at a time; shorter blocks go to the scalar kernel.
BYTETOOLS_TARGET("ssse3")
std::size_t decode_block_ssse3(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  if (text.size() < kMinBlock) return decode_block_scalar(text, out, produced);
  const std::size_t count = std::min(kWords, (text.size() - kDecodeLookahead) / kWordBits);
  alignas(16) unsigned char value[kWords * kWordBits];
  Words w;
  classify(text.data(), count, value, w);
  const unsigned carry = gather(value, w, count, out, produced);
  return count * kWordBits + carry;
}

}  // namespace bytetools::viz
