// The hex addresses of four lines in a row at once, one to each 64-bit lane
// of a register: each nibble spread to a byte of its own by one shuffle,
// and turned into its digit by a second. For the AVX2 and AVX-512 line
// kernels.
#pragma once

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>

#include "line.hpp"

namespace bytetools::hexpeek {

// The addresses of the lines a + k, each counted up from a alone, so that
// the lines of a group do not wait for each other's digits.
template <Layout kLayout>
LineAddress ahead(const LineAddress& a, int k) {
  LineAddress r = a;
  r.at += static_cast<std::uint64_t>(k * line_bytes(kLayout));
  if constexpr (row_of(kLayout).address == Address::decimal) {
    static_assert(3 * line_bytes(kLayout) < 100, "a step the decimal digits take at once");
    r.decimal.add(static_cast<std::uint32_t>(k * line_bytes(kLayout)));
  }
  return r;
}

// The shuffles that spread an address of `digits` digits (5 to 8), the
// first digit in the lowest byte, and the bytes that take their high nibble.
struct HexSpread {
  alignas(32) std::array<unsigned char, 32> index;
  alignas(32) std::array<unsigned char, 32> high;
};

// The addresses sit in the 32-bit lanes 0, 1, 4 and 5 (each 128-bit half
// takes two of them), so that one in-lane shuffle reaches them all.
inline constexpr std::array<HexSpread, 4> kHexSpreads = [] {
  std::array<HexSpread, 4> t{};
  for (int digits = 5; digits <= 8; ++digits) {
    HexSpread& s = t[static_cast<std::size_t>(digits - 5)];
    for (int i = 0; i < 32; ++i) {
      const int in_half = i % 16;
      const int address = in_half / 8;  // of the two in this half
      const int j = in_half % 8;        // the character
      const auto k = static_cast<std::size_t>(i);
      if (j < digits) {
        const int nibble = digits - 1 - j;
        s.index[k] = static_cast<unsigned char>(4 * address + nibble / 2);
        s.high[k] = nibble % 2 == 1 ? 0xff : 0;
      } else {
        s.index[k] = 0x80;
        s.high[k] = 0;
      }
    }
  }
  return t;
}();

inline int hex_digits(std::uint64_t v, int min_digits) {
  return std::max(min_digits, (static_cast<int>(std::bit_width(v)) + 3) / 4);
}

// The hex text of the addresses at, at + step, at + 2 step and at + 3 step,
// padded with zeros to min_digits (5 or 6), when they all have the same
// number of digits and no more than eight.
class FourHexAddresses {
 public:
  // Whether the four addresses from at can be formatted here; sets digits().
  bool fit(std::uint64_t at, std::uint32_t step, int min_digits) {
    const std::uint64_t last = at + 3 * std::uint64_t{step};
    digits_ = hex_digits(last, min_digits);
    return digits_ <= 8 && hex_digits(at, min_digits) == digits_;
  }
  int digits() const { return digits_; }

  BYTETOOLS_TARGET_INLINE("avx2") __m256i texts(std::uint64_t at, std::uint32_t step) const {
    const __m256i base = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(at)));
    const auto s = static_cast<int>(step);
    const __m256i lanes = _mm256_add_epi32(base, _mm256_setr_epi32(0, s, 0, 0, 2 * s, 3 * s, 0, 0));
    const HexSpread& spread = kHexSpreads[static_cast<std::size_t>(digits_ - 5)];
    const __m256i spread_bytes =
        _mm256_shuffle_epi8(lanes, _mm256_load_si256(reinterpret_cast<const __m256i*>(spread.index.data())));
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i nibbles = _mm256_blendv_epi8(
        _mm256_and_si256(spread_bytes, nibble), _mm256_and_si256(_mm256_srli_epi16(spread_bytes, 4), nibble),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(spread.high.data())));
    const __m256i digits = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits)));
    return _mm256_shuffle_epi8(digits, nibbles);
  }

 private:
  int digits_ = 0;
};

// Stores the text of address k (0 to 3) of texts: eight bytes, of which the
// first digits() count.
BYTETOOLS_TARGET_INLINE("avx2") void store_hex_text(unsigned char* d, __m256i texts, int k) {
  const __m128i half = k < 2 ? _mm256_castsi256_si128(texts) : _mm256_extracti128_si256(texts, 1);
  if (k % 2 == 0) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), half);
  } else {
    _mm_storeh_pd(reinterpret_cast<double*>(d), _mm_castsi128_pd(half));
  }
}

}  // namespace bytetools::hexpeek
