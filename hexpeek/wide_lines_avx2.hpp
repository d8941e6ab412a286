// Whole lines four at a time, for the AVX2 and AVX-512 line kernels. While
// the four lines' addresses have the same widths, the four lines have the
// same length, and the lower eight digits of both addresses of all four
// are formatted at once, one to each 64-bit lane of a register: the decimal
// ones kept as digits, one to a byte, and counted up all four together; the
// hex ones spread a nibble to a byte by a shuffle and turned into digits by
// a second. The digits above those are the same for a run of groups. The
// kernel supplies the text between the addresses, and the lines the groups
// do not take.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "line.hpp"

#if !defined(BYTETOOLS_LANES_INLINE)
#error "a kernel file includes its lanes before the four-line walk"
#endif

namespace bytetools::hexpeek {

// The registers hold the lower eight digits of an address; the digits
// above them stay the same for a run of groups and are written apart.
inline constexpr std::uint64_t kLowHexes = std::uint64_t{1} << 32;

// A shuffle that takes an address from its lane (address k: 128-bit half
// k / 2, 64-bit lane k % 2) to the text of a field, and what is added to
// or selected in the shuffled bytes.
struct FieldSpread {
  alignas(32) std::array<unsigned char, 32> index;
  alignas(32) std::array<unsigned char, 32> extra;
};

// For an address of `digits` digits: its hex digits from the 32-bit lanes
// 0, 1, 4 and 5; extra marks the bytes that take their high nibble.
inline constexpr std::array<FieldSpread, 4> kHexSpreads = [] {
  std::array<FieldSpread, 4> t{};
  for (int digits = 5; digits <= 8; ++digits) {
    FieldSpread& s = t[static_cast<std::size_t>(digits - 5)];
    for (std::size_t i = 0; i < 32; ++i) {
      const int address = static_cast<int>(i % 16) / 8;  // of the two in this half
      const int j = static_cast<int>(i % 8);             // the character
      s.index[i] = 0x80;
      if (j < digits) {
        const int nibble = digits - 1 - j;
        s.index[i] = static_cast<unsigned char>(8 * address + nibble / 2);
        s.extra[i] = nibble % 2 == 1 ? 0xff : 0;
      }
    }
  }
  return t;
}();

// For an address of `digits` digits, "%6ld": the digits from the bytes of
// its 64-bit lane, units lowest, behind the blanks that fill six places;
// extra is what makes them characters.
inline constexpr std::array<FieldSpread, 8> kDecimalSpreads = [] {
  std::array<FieldSpread, 8> t{};
  for (int digits = 1; digits <= 8; ++digits) {
    FieldSpread& s = t[static_cast<std::size_t>(digits - 1)];
    const int width = std::max(6, digits);
    for (std::size_t i = 0; i < 32; ++i) {
      const int address = static_cast<int>(i % 16) / 8;
      const int j = static_cast<int>(i % 8);
      s.index[i] = 0x80;
      if (j < width - digits) {
        s.extra[i] = ' ';
      } else if (j < width) {
        s.index[i] = static_cast<unsigned char>(8 * address + width - 1 - j);
        s.extra[i] = '0';
      }
    }
  }
  return t;
}();

BYTETOOLS_TARGET_INLINE(avx2) __m256i load32(const std::array<unsigned char, 32>& a) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(a.data()));
}

// The hex text of the addresses at + k step, of `digits` digits (5 to 8).
BYTETOOLS_TARGET_INLINE(avx2) __m256i hex_texts(std::uint64_t at, std::uint32_t step, int digits) {
  const __m256i base = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(at)));
  const auto s = static_cast<int>(step);
  // Each address in the low half of its 64-bit lane.
  const __m256i lanes = _mm256_add_epi32(base, _mm256_setr_epi32(0, 0, s, 0, 2 * s, 0, 3 * s, 0));
  const FieldSpread& spread = kHexSpreads[static_cast<std::size_t>(digits - 5)];
  const __m256i bytes = _mm256_shuffle_epi8(lanes, load32(spread.index));
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i nibbles = _mm256_blendv_epi8(
      _mm256_and_si256(bytes, nibble), _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble), load32(spread.extra));
  const __m256i table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits)));
  return _mm256_shuffle_epi8(table, nibbles);
}

// The decimal digits of the addresses of four lines in a row, counted up a
// group at a time the way DecimalAddress counts one: every byte biased by
// 246 so that a digit sum of ten carries into the next byte.
class FourDecimals {
 public:
  BYTETOOLS_TARGET_INLINE(avx2) void start(std::uint64_t at, std::uint64_t step) {
    lanes_ = _mm256_setr_epi64x(
        static_cast<long long>(digit_bytes(at % kLowDecimals)),
        static_cast<long long>(digit_bytes((at + step) % kLowDecimals)),
        static_cast<long long>(digit_bytes((at + 2 * step) % kLowDecimals)),
        static_cast<long long>(digit_bytes((at + 3 * step) % kLowDecimals)));
    step_ = _mm256_set1_epi64x(static_cast<long long>(digit_bytes(4 * step)));
  }
  BYTETOOLS_TARGET_INLINE(avx2) void next() {
    const __m256i t = _mm256_add_epi64(lanes_, _mm256_set1_epi8(static_cast<char>(0xf6)));
    const __m256i u = _mm256_add_epi64(t, step_);
    // A byte that did not carry out is still 246 or more; one that did is a
    // digit. The eighth digit's carry leaves the register.
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0xf6));
    const __m256i kept = _mm256_cmpeq_epi8(_mm256_max_epu8(u, bias), u);
    lanes_ = _mm256_sub_epi8(u, _mm256_and_si256(kept, bias));
  }
  // "%6ld" of the four, all of `digits` digits (the lower eight of more).
  BYTETOOLS_TARGET_INLINE(avx2) __m256i texts(int digits) const {
    const FieldSpread& spread = kDecimalSpreads[static_cast<std::size_t>(digits - 1)];
    return _mm256_add_epi8(_mm256_shuffle_epi8(lanes_, load32(spread.index)), load32(spread.extra));
  }

 private:
  __m256i lanes_;
  __m256i step_;
};

// The n decimal or hex digits of v, the first in the lowest byte: the
// digits of an address above its lower eight.
BYTETOOLS_TARGET_INLINE(avx2) __m128i decimal_text(std::uint64_t v, int n) {
  alignas(16) unsigned char t[16] = {};
  for (int i = n - 1; i >= 0; --i, v /= 10) t[i] = static_cast<unsigned char>('0' + v % 10);
  __m128i r;
  std::memcpy(&r, t, sizeof r);
  return r;
}
BYTETOOLS_TARGET_INLINE(avx2) __m128i hex_text(std::uint64_t v, int n) {
  alignas(16) unsigned char t[16] = {};
  for (int i = n - 1; i >= 0; --i, v >>= 4) t[i] = static_cast<unsigned char>(kHexDigits[v & 15]);
  __m128i r;
  std::memcpy(&r, t, sizeof r);
  return r;
}

// Stores the eight bytes of lane k of texts.
BYTETOOLS_TARGET_INLINE(avx2) void store_lane(unsigned char* d, __m256i texts, int k) {
  const __m128i half = k < 2 ? _mm256_castsi256_si128(texts) : _mm256_extracti128_si256(texts, 1);
  if (k % 2 == 0) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), half);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_unpackhi_epi64(half, half));
  }
}

// The widths of the addresses of a run of groups, and their digits above
// the lower eight; `until`: the address from which they change.
struct GroupWidths {
  std::uint64_t until;
  int decimal;
  int hex;
  __m128i high_decimal;
  __m128i high_hex;
};

// The widths from the address at on.
template <Layout kLayout>
BYTETOOLS_LANES_INLINE GroupWidths start_widths(std::uint64_t at) {
  GroupWidths w{0, 0, 0, _mm_setzero_si128(), _mm_setzero_si128()};
  w.until = ~std::uint64_t{0};
  if constexpr (row_of(kLayout).address == Address::decimal) {
    w.decimal = decimal_digits(at);
    w.until = std::min(w.until, kPowersOf10[static_cast<std::size_t>(w.decimal)]);
    if (w.decimal > 8) {
      const std::uint64_t high = at / kLowDecimals;
      w.until = std::min(w.until, (high + 1) * kLowDecimals);
      w.high_decimal = decimal_text(high, w.decimal - 8);
    }
  }
  if constexpr (has_column(kLayout) || row_of(kLayout).address == Address::hex) {
    w.hex = hex_width(at, row_of(kLayout).min_hex);
    if (w.hex < 16) w.until = std::min(w.until, std::uint64_t{1} << (4 * w.hex));
    if (w.hex > 8) {
      const std::uint64_t high = at >> 32;
      w.until = std::min(w.until, (high + 1) << 32);
      w.high_hex = hex_text(high, w.hex - 8);
    }
  }
  return w;
}

// Four lines of the same widths from b at address at, at d; returns their end.
template <Layout kLayout, class Pieces>
BYTETOOLS_LANES_INLINE unsigned char* four_lines(unsigned char* d, const unsigned char* b, std::uint64_t at,
                                                 const GroupWidths& w, const FourDecimals& decimals, LineEnd line_end) {
  constexpr std::uint64_t kLine = line_bytes(kLayout);
  constexpr bool kDecimal = row_of(kLayout).address == Address::decimal;
  constexpr bool kColumn = has_column(kLayout);
  constexpr auto kText = static_cast<std::size_t>(row_of(kLayout).text_end);
  const auto lead_width = static_cast<std::size_t>(kDecimal ? std::max(6, w.decimal) : w.hex);
  const auto high_hexes = static_cast<std::size_t>(std::max(0, w.hex - 8));
  const std::size_t lead_high = kDecimal ? static_cast<std::size_t>(std::max(0, w.decimal - 8)) : high_hexes;
  const __m128i lead_high_text = kDecimal ? w.high_decimal : w.high_hex;
  const __m256i lead = kDecimal ? decimals.texts(std::min(w.decimal, 8)) : hex_texts(at, kLine, std::min(w.hex, 8));
  const __m256i trail = kColumn ? hex_texts(at, kLine, std::min(w.hex, 8)) : _mm256_setzero_si256();
  const std::size_t length = lead_width + kText + (kColumn ? static_cast<std::size_t>(w.hex) : 0) + line_end.size;
  const auto group = Pieces::template group<kLayout>(b);
  // Each store reaches past the text it is for only into text that is
  // stored after it.
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    unsigned char* const line = d + static_cast<std::size_t>(k) * length;
    if (lead_high != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(line), lead_high_text);
    store_lane(line + lead_high, lead, k);
    Pieces::template store<kLayout>(group, k, line + lead_width);
    if constexpr (kColumn) {
      unsigned char* const trailer = line + lead_width + kText;
      if (high_hexes != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(trailer), w.high_hex);
      store_lane(trailer + high_hexes, trail, k);
    }
    line_end.put(line + length - line_end.size);
  }
  return d + 4 * length;
}

// A whole line from b at address a, which the groups do not take.
template <Layout kLayout, class Pieces>
BYTETOOLS_LANES_INLINE unsigned char* one_line(unsigned char* d, const unsigned char* b, const LineAddress& a,
                                               LineEnd line_end) {
  constexpr int kMinHex = row_of(kLayout).min_hex;
  d = row_of(kLayout).address == Address::hex ? put_hex<kMinHex>(d, a.at) : a.decimal.put(d);
  Pieces::template text<kLayout>(d, b);
  d += row_of(kLayout).text_end;
  if constexpr (has_column(kLayout)) d = put_hex<kMinHex>(d, a.at);
  return line_end.put(d);
}

// n whole lines of the layout from b at address a. Pieces supplies, as
// templates on the layout: group(b), the text of four lines between their
// addresses; store(group, k, d), that of line k at d (it may store up to
// 64 bytes from d, and the hex-only lines up to 8 more past their hex);
// text(d, b), that of one line the groups do not take (it may store as
// store does). The file
// that includes this one includes its lanes first.
template <Layout kLayout, class Pieces>
BYTETOOLS_LANES_INLINE unsigned char* wide_lines(unsigned char* d, const unsigned char* b, std::size_t n,
                                                 LineAddress& a, LineEnd line_end) {
  constexpr std::uint64_t kLine = line_bytes(kLayout);
  constexpr bool kDecimal = row_of(kLayout).address == Address::decimal;
  std::uint64_t at = a.at;
  FourDecimals decimals;
  if constexpr (kDecimal) decimals.start(at, kLine);
  GroupWidths widths{0, 0, 0, _mm_setzero_si128(), _mm_setzero_si128()};
  for (; n >= 4; n -= 4, b += 4 * kLine, at += 4 * kLine) {
    const std::uint64_t last = at + 3 * kLine;
    if (last >= widths.until) {
      widths = start_widths<kLayout>(at);
      if (last >= widths.until) {
        // A group whose addresses take one more digit in its middle.
        LineAddress t;
        t.set(at);
        for (std::uint64_t k = 0; k < 4; ++k) {
          d = one_line<kLayout, Pieces>(d, b + k * kLine, t, line_end);
          t.template advance<kLayout>();
        }
        if constexpr (kDecimal) decimals.next();
        continue;
      }
    }
    d = four_lines<kLayout, Pieces>(d, b, at, widths, decimals, line_end);
    if constexpr (kDecimal) decimals.next();
  }
  LineAddress t;
  t.set(at);
  for (; n > 0; --n, b += kLine) {
    d = one_line<kLayout, Pieces>(d, b, t, line_end);
    t.template advance<kLayout>();
  }
  a = t;
  return d;
}

// The layout's lines by the code compiled for it, each layout's in a
// function of its own.
template <Layout kLayout, class Pieces>
BYTETOOLS_LANES_TARGET unsigned char* wide_lines_of(unsigned char* d, const unsigned char* b, std::size_t n,
                                                    LineAddress& a, LineEnd line_end) {
  return wide_lines<kLayout, Pieces>(d, b, n, a, line_end);
}

template <class Pieces>
BYTETOOLS_LANES_INLINE unsigned char* format_wide_lines(
    Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a, LineEnd line_end) {
  return with_layout(layout, [&]<Layout kLayout>() { return wide_lines_of<kLayout, Pieces>(d, b, n, a, line_end); });
}

}  // namespace bytetools::hexpeek
