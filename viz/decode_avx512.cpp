// The reader with AVX-512 and its byte compress: a word of 64 positions in
// one register. Every position gets the byte it would yield as a token
// start, with no branch on what it holds; the token starts come from the
// word's masks, and one compress packs their bytes to the output.
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "decode_words_ssse3.hpp"

namespace bytetools::viz {
namespace {

using namespace word_walk;

BYTETOOLS_TARGET_INLINE(avx512) __m512i splat(char c) { return _mm512_set1_epi8(c); }

// "v - base < count" as bytes without sign.
BYTETOOLS_TARGET_INLINE(avx512) __mmask64 in_range(__m512i v, char base, char count) {
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, splat(base)), splat(count));
}

// The named letters' tables in each of the four lanes of a register.
struct NamedInLanes {
  alignas(64) char letters[64];
  alignas(64) char flips[64];
};

constexpr NamedInLanes build_named_in_lanes() {
  NamedInLanes t{};
  for (std::size_t i = 0; i < 64; ++i) {
    t.letters[i] = kNamed.letters[i % 16];
    t.flips[i] = kNamed.flips[i % 16];
  }
  return t;
}

constexpr NamedInLanes kNamedInLanes = build_named_in_lanes();

}  // namespace

// Every word that has two characters after it; shorter texts go to the
// scalar kernel.
BYTETOOLS_TARGET(avx512)
std::size_t decode_block_avx512(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  if (text.size() < kMinBlock) return decode_block_scalar(text, out, produced);
  const __m512i named_letters = _mm512_load_si512(kNamedInLanes.letters);
  const __m512i named_flips = _mm512_load_si512(kNamedInLanes.flips);
  const unsigned char* const in = text.data();
  const std::size_t words_end = text.size() - kMinBlock;
  unsigned char* o = out + produced;
  unsigned carry = 0;  // positions at the start of the word taken by the escape before
  std::size_t j = 0;
  for (; j <= words_end; j += kWordBits) {
    const __m512i c = _mm512_loadu_si512(in + j);
    const __m512i x = _mm512_loadu_si512(in + j + 1);
    const __m512i y = _mm512_loadu_si512(in + j + 2);
    const __mmask64 caret = _mm512_cmpeq_epi8_mask(c, splat('^'));
    const __mmask64 line_end = _mm512_cmpeq_epi8_mask(c, splat('\r')) | _mm512_cmpeq_epi8_mask(c, splat('\n'));
    const __mmask64 x_digit = in_range(x, '0', 10);
    const __mmask64 x_hex = x_digit | in_range(x, 'a', 6);
    // A digit counts its value; any other character its code minus 87,
    // which is the value of a to f.
    const __m512i high = _mm512_mask_blend_epi8(x_digit, _mm512_sub_epi8(x, splat(87)), _mm512_sub_epi8(x, splat('0')));
    const __m512i low =
        _mm512_mask_blend_epi8(in_range(y, '0', 10), _mm512_sub_epi8(y, splat(87)), _mm512_sub_epi8(y, splat('0')));
    // high * 16 in bytes: the mask drops what the 16-bit shift moves across.
    const __m512i hex_value =
        _mm512_add_epi8(_mm512_and_si512(_mm512_slli_epi16(high, 4), splat(static_cast<char>(0xF0))), low);
    // By the low nibble; the characters from 0x80 up find 0, which is no letter.
    const __mmask64 is_named = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(named_letters, x), x);
    const __m512i named = _mm512_xor_si512(x, _mm512_maskz_shuffle_epi8(is_named, named_flips, x));
    const __m512i escaped = _mm512_mask_blend_epi8(x_hex, named, hex_value);
    const __m512i value = _mm512_mask_blend_epi8(caret, c, escaped);
    const std::uint64_t yields = token_starts(caret, x_hex, carry) & ~line_end;
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(yields, value));
    o += std::popcount(yields);
  }
  produced = static_cast<std::size_t>(o - out);
  return j + carry;
}

}  // namespace bytetools::viz
