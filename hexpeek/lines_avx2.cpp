// Whole dump lines with AVX2: sixteen bytes to a register lane, two lines
// of the character layouts (or the two halves of a hex-only line) at once.
// The hex digits come from a table lookup of each nibble, and one shuffle
// for each sixteen characters of the line puts them and the separators in
// place, so that the text between the addresses goes out in four stores.
#include <immintrin.h>

#include "hex_addresses_avx2.hpp"
#include "line.hpp"

#define BYTETOOLS_AVX2 "avx2"

namespace bytetools::hexpeek {
namespace {

constexpr char Z = static_cast<char>(0x80);  // a shuffle index that gives a zero

// The text of sixteen bytes in each lane, in the pieces of the stores:
// " hhhhhhhh hhhhhh", "hh hhhhhhhh hhhh", "hhhh |cccccccccc" and
// "cccccc| " (the hex text of one lane ends with the fourth "hhhh").
struct LaneText {
  __m256i piece[4];
};

BYTETOOLS_TARGET_INLINE(BYTETOOLS_AVX2) __m256i both_lanes(const char* sixteen) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}

BYTETOOLS_TARGET_INLINE(BYTETOOLS_AVX2) __m256i ascii_column(__m256i v) {
  // As signed bytes 0x20..0x7e are exactly those above 0x1f and below 0x7f.
  const __m256i shown =
      _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1f)), _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7f), v));
  return _mm256_blendv_epi8(_mm256_set1_epi8('.'), v, shown);
}

// column: the characters of the bytes v, or anything where a line has none
// or shows them from a table afterwards.
BYTETOOLS_TARGET_INLINE(BYTETOOLS_AVX2) LaneText lane_text(__m256i v, __m256i column) {
  static constexpr char kFirst[16] = {Z, 0, 1, 2, 3, 4, 5, 6, 7, Z, 8, 9, 10, 11, 12, 13};
  static constexpr char kSecond[16] = {0, 1, Z, 2, 3, 4, 5, 6, 7, 8, 9, Z, 10, 11, 12, 13};
  static constexpr char kThird[16] = {0, 1, 2, 3, Z, Z, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  static constexpr char kBlanks[3][16] = {
      {' ', 0, 0, 0, 0, 0, 0, 0, 0, ' '}, {0, 0, ' ', 0, 0, 0, 0, 0, 0, 0, 0, ' '}, {0, 0, 0, 0, ' ', '|'}};
  static constexpr char kEnd[16] = {0, 0, 0, 0, 0, 0, '|', ' '};
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i digits = both_lanes(kHexDigits);
  const __m256i hi = _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  const __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(v, nibble));
  const __m256i first = _mm256_unpacklo_epi8(hi, lo);   // bytes 0-7 of the lane
  const __m256i second = _mm256_unpackhi_epi8(hi, lo);  // bytes 8-15
  LaneText t;
  t.piece[0] = _mm256_or_si256(_mm256_shuffle_epi8(first, both_lanes(kFirst)), both_lanes(kBlanks[0]));
  t.piece[1] = _mm256_or_si256(
      _mm256_shuffle_epi8(_mm256_alignr_epi8(second, first, 14), both_lanes(kSecond)), both_lanes(kBlanks[1]));
  t.piece[2] = _mm256_or_si256(
      _mm256_shuffle_epi8(_mm256_alignr_epi8(column, second, 12), both_lanes(kThird)), both_lanes(kBlanks[2]));
  t.piece[3] = _mm256_or_si256(_mm256_srli_si256(column, 10), both_lanes(kEnd));
  return t;
}

BYTETOOLS_TARGET_INLINE(BYTETOOLS_AVX2) void store16(unsigned char* d, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}

BYTETOOLS_TARGET_INLINE(BYTETOOLS_AVX2) __m128i lane(__m256i v, int which) {
  return which == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
}

// The line of a character layout whose text is in lane `which` of t; its hex
// address from hex, lane k, when hex is given.
template <Layout kLayout>
BYTETOOLS_TARGET_INLINE(BYTETOOLS_AVX2)
unsigned char* character_line(unsigned char* d, const LaneText& t, int which, const unsigned char* b,
                              const LineAddress& a, LineEnd line_end, const FourHexAddresses* hex, __m256i hex_texts,
                              int k) {
  d = a.decimal.put(d);
  for (int i = 0; i < 4; ++i) store16(d + 16 * i, lane(t.piece[i], which));
  if constexpr (row_of(kLayout).characters != Characters::ascii) ScalarPieces::column<kLayout>(d + 38, b);
  if (hex != nullptr) {
    store_hex_text(d + 56, hex_texts, k);
    d += 56 + hex->digits();
  } else {
    d = put_hex(d + 56, a.at, 5);
  }
  return line_end.put(d);
}

template <Layout kLayout>
BYTETOOLS_TARGET_INLINE(BYTETOOLS_AVX2)
LaneText character_text(__m256i v) {
  return lane_text(v, row_of(kLayout).characters == Characters::ascii ? ascii_column(v) : v);
}

template <Layout kLayout>
BYTETOOLS_TARGET(BYTETOOLS_AVX2)
unsigned char* character_lines(unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                               LineEnd line_end) {
  LineAddress local = a;  // a local copy stays clear of the stores through d
  for (; n >= 4; n -= 4, b += 64) {
    FourHexAddresses hex;
    const FourHexAddresses* four = hex.fit(local.at, 16, 5) ? &hex : nullptr;
    const __m256i texts = four != nullptr ? hex.texts(local.at, 16) : _mm256_setzero_si256();
    for (int pair = 0; pair < 2; ++pair) {
      const unsigned char* p = b + 32 * pair;
      const LaneText t = character_text<kLayout>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
      for (int which = 0; which < 2; ++which) {
        const int k = 2 * pair + which;
        d = character_line<kLayout>(
            d, t, which, p + 16 * which, k == 0 ? local : ahead<kLayout>(local, k), line_end, four, texts, k);
      }
    }
    local = ahead<kLayout>(ahead<kLayout>(local, 3), 1);
  }
  for (; n > 0; --n, b += 16) {
    const LaneText t =
        character_text<kLayout>(_mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
    d = character_line<kLayout>(d, t, 0, b, local, line_end, nullptr, _mm256_setzero_si256(), 0);
    local.template advance<kLayout>();
  }
  a = local;
  return d;
}

// The text of a hex-only line from its address on.
BYTETOOLS_TARGET_INLINE(BYTETOOLS_AVX2)
unsigned char* hex_text(unsigned char* d, const unsigned char* b, LineEnd line_end) {
  const LaneText t = lane_text(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), _mm256_setzero_si256());
  // The first half's third piece reaches into the second half's text,
  // which is stored after it; the second half's ends with its hex.
  for (int k = 0; k < 3; ++k) store16(d + 16 * k, lane(t.piece[k], 0));
  for (int k = 0; k < 2; ++k) store16(d + 36 + 16 * k, lane(t.piece[k], 1));
  _mm_storeu_si32(d + 68, lane(t.piece[2], 1));
  return line_end.put(d + 72);
}

template <Layout kLayout>
BYTETOOLS_TARGET(BYTETOOLS_AVX2)
unsigned char* hex_lines(unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a, LineEnd line_end) {
  LineAddress local = a;
  if constexpr (row_of(kLayout).address == Address::hex) {
    for (; n >= 4; n -= 4) {
      FourHexAddresses hex;
      if (!hex.fit(local.at, 32, 6)) break;
      const __m256i texts = hex.texts(local.at, 32);
      for (int k = 0; k < 4; ++k, b += 32) {
        store_hex_text(d, texts, k);
        d = hex_text(d + hex.digits(), b, line_end);
      }
      local = ahead<kLayout>(ahead<kLayout>(local, 3), 1);
    }
  }
  if constexpr (row_of(kLayout).address == Address::decimal) {
    for (; n >= 4; n -= 4) {
      for (int k = 0; k < 4; ++k, b += 32)
        d = hex_text((k == 0 ? local : ahead<kLayout>(local, k)).decimal.put(d), b, line_end);
      local = ahead<kLayout>(ahead<kLayout>(local, 3), 1);
    }
  }
  for (; n > 0; --n, b += 32) {
    d = row_of(kLayout).address == Address::hex ? put_hex(d, local.at, 6) : local.decimal.put(d);
    d = hex_text(d, b, line_end);
    local.template advance<kLayout>();
  }
  a = local;
  return d;
}

}  // namespace

BYTETOOLS_TARGET(BYTETOOLS_AVX2)
unsigned char* format_lines_avx2(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return with_layout(layout, [&]<Layout kLayout>() {
    if constexpr (has_column(kLayout)) {
      return character_lines<kLayout>(d, b, n, a, line_end);
    } else {
      return hex_lines<kLayout>(d, b, n, a, line_end);
    }
  });
}

}  // namespace bytetools::hexpeek
