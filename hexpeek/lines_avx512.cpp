// Whole dump lines with AVX-512: the hex digits of 64 bytes at a time, then
// for each line one byte permute across the digit registers that puts its
// digits and separators in place, and a second that brings in its column,
// so that the text between a line's addresses goes out in one store. The
// EBCDIC column comes from the whole display table in four registers.
// The lanes come first: the line pieces are written over them.
#include "lanes_avx512.hpp"
// The addresses of four lines take 32 bytes: their walk goes over the AVX2
// lanes.
#include "lanes_avx2.hpp"

#include <array>
#include <cstdint>

#include "line_lanes.hpp"
#include "wide_lines.hpp"

namespace bytetools::hexpeek {
namespace {

// For each line of a register: where each character of its text comes
// from. Below 64 the high nibble digit of that byte, from 64 up the low
// one; at the other places the character itself, which the permute leaves
// standing. `column`: the byte whose character shows at each column place.
struct Placement {
  alignas(64) std::array<std::array<unsigned char, 64>, 4> digits;
  alignas(64) std::array<std::array<unsigned char, 64>, 4> column;
  alignas(64) std::array<std::array<unsigned char, 64>, 2> tail;  // the hex-only lines' last eight characters
  std::uint64_t digit_places;
  std::uint64_t column_places;
};

// The places of a line of the row's layout: " hhhhhhhh" for each group of
// four, and in the character layouts " |", the column, "| ".
constexpr Placement placement(const LayoutRow& row) {
  Placement p{};
  const auto n = static_cast<std::size_t>(row.line_bytes);
  const auto hex_end = static_cast<std::size_t>(row.hex_end);
  const auto column_at = static_cast<std::size_t>(row.column_at);
  const auto text_end = static_cast<std::size_t>(row.text_end);
  if (text_end > 64 + 8 || (text_end > 64 && 64 / n > 2)) throw "a line's text that the registers do not hold";
  constexpr auto kGroupBytes = static_cast<std::size_t>(kGroup);
  constexpr auto kColumn = static_cast<std::size_t>(kColumnWidth);
  for (std::size_t j = 0; j < 64 / n; ++j) {
    std::array<unsigned char, 128> line{};
    for (std::size_t g = 0; g < n / kGroupBytes; ++g) {
      line[9 * g] = ' ';
      for (std::size_t i = 0; i < kGroupBytes; ++i) {
        const std::size_t byte = n * j + kGroupBytes * g + i;
        line[9 * g + 1 + 2 * i] = static_cast<unsigned char>(byte);
        line[9 * g + 2 + 2 * i] = static_cast<unsigned char>(64 + byte);
      }
    }
    if (row.characters != Characters::none) {
      line[hex_end] = ' ';
      line[hex_end + 1] = '|';
      line[column_at + kColumn] = '|';
      line[column_at + kColumn + 1] = ' ';
      for (std::size_t i = 0; i < kColumn; ++i) p.column[j][column_at + i] = static_cast<unsigned char>(n * j + i);
    }
    for (std::size_t at = 0; at < 64; ++at) p.digits[j][at] = line[at];
    if (j < 2) {
      for (std::size_t at = 0; 64 + at < text_end; ++at) p.tail[j][at] = line[64 + at];
    }
  }
  // The digits follow the blank that begins each group.
  for (std::size_t g = 0; g < n / kGroupBytes; ++g) {
    for (std::size_t c = 1; c <= 8 && 9 * g + c < 64; ++c) p.digit_places |= std::uint64_t{1} << (9 * g + c);
  }
  if (row.characters != Characters::none) p.column_places = ((std::uint64_t{1} << kColumn) - 1) << column_at;
  return p;
}

constexpr Placement kCharacterPlacement = placement(row_of(Layout::ascii));
constexpr Placement kHexPlacement = placement(row_of(Layout::hex_hex));
static_assert(row_of(Layout::ebcdic).text_end == row_of(Layout::ascii).text_end &&
              row_of(Layout::hex_decimal).text_end == row_of(Layout::hex_hex).text_end);

BYTETOOLS_TARGET_INLINE(avx512) __m512i load64(const std::array<unsigned char, 64>& a) {
  return _mm512_load_si512(a.data());
}

struct Digits {
  __m512i high;
  __m512i low;
};

using L = Avx512Lanes;

BYTETOOLS_TARGET_INLINE(avx512) Digits hex_digits_of(__m512i v) {
  return {L::hex_digits(L::high_nibbles(v)), L::hex_digits(L::and_(v, L::splat(0x0f)))};
}

BYTETOOLS_TARGET_INLINE(avx512) __mmask64 first_bytes(std::size_t n) {
  return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// Four lines of a character layout fill a register, two of a hex-only one.
struct Avx512Pieces {
  using Lanes = Avx2Lanes;
  struct Group {
    Digits digits[2];
    __m512i column;
  };

  template <Layout kLayout>
  BYTETOOLS_TARGET_INLINE(avx512)
  static Group group(const unsigned char* b) {
    Group g;
    const __m512i v = _mm512_loadu_si512(b);
    g.digits[0] = hex_digits_of(v);
    if constexpr (has_column(kLayout)) {
      g.column = column_of<L, kLayout>(v);
    } else {
      g.digits[1] = hex_digits_of(_mm512_loadu_si512(b + 64));
    }
    return g;
  }

  // j: the line's place in its register.
  template <Layout kLayout>
  BYTETOOLS_TARGET_INLINE(avx512)
  static void store_text(unsigned char* d, const Digits& x, __m512i column, std::size_t j) {
    if constexpr (has_column(kLayout)) {
      const Placement& p = kCharacterPlacement;
      __m512i text = _mm512_mask2_permutex2var_epi8(x.high, load64(p.digits[j]), p.digit_places, x.low);
      text = _mm512_mask_permutexvar_epi8(text, p.column_places, load64(p.column[j]), column);
      _mm512_storeu_si512(d, text);
    } else {
      const Placement& p = kHexPlacement;
      _mm512_storeu_si512(d, _mm512_mask2_permutex2var_epi8(x.high, load64(p.digits[j]), p.digit_places, x.low));
      _mm512_mask_storeu_epi8(d + 64, 0xff, _mm512_permutex2var_epi8(x.high, load64(p.tail[j]), x.low));
    }
  }

  template <Layout kLayout>
  BYTETOOLS_TARGET_INLINE(avx512)
  static void store(const Group& g, int k, unsigned char* d) {
    const auto j = static_cast<std::size_t>(k);
    if constexpr (has_column(kLayout)) {
      store_text<kLayout>(d, g.digits[0], g.column, j);
    } else {
      store_text<kLayout>(d, g.digits[j / 2], g.column, j % 2);
    }
  }

  template <Layout kLayout>
  BYTETOOLS_TARGET_INLINE(avx512)
  static void text(unsigned char* d, const unsigned char* b) {
    constexpr auto kLine = static_cast<std::size_t>(line_bytes(kLayout));
    const __m512i v = _mm512_maskz_loadu_epi8(first_bytes(kLine), b);
    store_text<kLayout>(d, hex_digits_of(v), has_column(kLayout) ? column_of<L, kLayout>(v) : v, 0);
  }
};

}  // namespace

BYTETOOLS_TARGET(avx512)
unsigned char* format_lines_avx512(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n,
                                   LineAddress& a, LineEnd line_end) {
  return format_wide_lines<Avx512Pieces>(layout, d, b, n, a, line_end);
}

}  // namespace bytetools::hexpeek
