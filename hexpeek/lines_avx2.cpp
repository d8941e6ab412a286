// Whole dump lines with AVX2: sixteen bytes to a register lane, two lines
// of the character layouts (or the two halves of a hex-only line) at once,
// four lines to a group of wide_lines. The hex digits come from a table
// lookup of each nibble, and one shuffle for each sixteen characters of the
// line puts them and the separators in place, so that the text between the
// addresses goes out in four stores. The EBCDIC column is looked up byte by
// byte: a shuffle for each row of sixteen of its table costs as much.
// The lanes come first: the line pieces are written over them.
#include "lanes_avx2.hpp"

#include "line_lanes.hpp"
#include "wide_lines.hpp"

namespace bytetools::hexpeek {
namespace {

constexpr char Z = static_cast<char>(0x80);  // a shuffle index that gives a zero

// The text of sixteen bytes in each lane, in the pieces of the stores:
// " hhhhhhhh hhhhhh", "hh hhhhhhhh hhhh", "hhhh |cccccccccc" and
// "cccccc| " (the hex text of one lane ends with the fourth "hhhh").
struct LaneText {
  __m256i piece[4];
};

using L = Avx2Lanes;

// column: the characters of the bytes v, or anything where a line has none
// or shows them from a table afterwards.
BYTETOOLS_TARGET_INLINE(avx2) LaneText lane_text(__m256i v, __m256i column) {
  static constexpr char kFirst[16] = {Z, 0, 1, 2, 3, 4, 5, 6, 7, Z, 8, 9, 10, 11, 12, 13};
  static constexpr char kSecond[16] = {0, 1, Z, 2, 3, 4, 5, 6, 7, 8, 9, Z, 10, 11, 12, 13};
  static constexpr char kThird[16] = {0, 1, 2, 3, Z, Z, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  static constexpr char kBlanks[3][16] = {
      {' ', 0, 0, 0, 0, 0, 0, 0, 0, ' '}, {0, 0, ' ', 0, 0, 0, 0, 0, 0, 0, 0, ' '}, {0, 0, 0, 0, ' ', '|'}};
  static constexpr char kEnd[16] = {0, 0, 0, 0, 0, 0, '|', ' '};
  const __m256i hi = L::hex_digits(L::high_nibbles(v));
  const __m256i lo = L::hex_digits(L::and_(v, L::splat(0x0f)));
  const __m256i first = _mm256_unpacklo_epi8(hi, lo);   // bytes 0-7 of the lane
  const __m256i second = _mm256_unpackhi_epi8(hi, lo);  // bytes 8-15
  LaneText t;
  t.piece[0] = _mm256_or_si256(_mm256_shuffle_epi8(first, L::table16(kFirst)), L::table16(kBlanks[0]));
  t.piece[1] = _mm256_or_si256(
      _mm256_shuffle_epi8(_mm256_alignr_epi8(second, first, 14), L::table16(kSecond)), L::table16(kBlanks[1]));
  t.piece[2] = _mm256_or_si256(
      _mm256_shuffle_epi8(_mm256_alignr_epi8(column, second, 12), L::table16(kThird)), L::table16(kBlanks[2]));
  t.piece[3] = _mm256_or_si256(_mm256_srli_si256(column, 10), L::table16(kEnd));
  return t;
}

BYTETOOLS_TARGET_INLINE(avx2) void store16(unsigned char* d, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}

BYTETOOLS_TARGET_INLINE(avx2) __m128i lane(__m256i v, int which) {
  return which == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
}

template <Layout kLayout>
BYTETOOLS_TARGET_INLINE(avx2)
LaneText character_text(__m256i v) {
  return lane_text(v, row_of(kLayout).printable_column ? printable_column<L>(v) : v);
}

// The text of a character layout's line from the blank after its address
// to its hex address, from lane `which` of t; b: the line's bytes.
template <Layout kLayout>
BYTETOOLS_TARGET_INLINE(avx2)
void store_character_text(unsigned char* d, const LaneText& t, int which, const unsigned char* b) {
  for (int i = 0; i < 4; ++i) store16(d + 16 * i, lane(t.piece[i], which));
  if constexpr (!row_of(kLayout).printable_column) ScalarPieces::column<kLayout>(d + row_of(kLayout).column_at, b);
}

// The hex text of sixteen bytes, half a hex-only line's.
constexpr int kHexHalf = row_of(Layout::hex_hex).hex_end / 2;
static_assert(kHexHalf == row_of(Layout::ascii).hex_end && kHexHalf + 40 >= row_of(Layout::hex_hex).text_end);

// The hex text of a hex-only line, which stores up to 8 bytes past it.
BYTETOOLS_TARGET_INLINE(avx2) void store_hex_only_text(unsigned char* d, const LaneText& t) {
  // The first half's third piece reaches into the second half's text,
  // which is stored after it.
  for (int k = 0; k < 3; ++k) store16(d + 16 * k, lane(t.piece[k], 0));
  for (int k = 0; k < 2; ++k) store16(d + kHexHalf + 16 * k, lane(t.piece[k], 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + kHexHalf + 32), lane(t.piece[2], 1));
}

struct Avx2Pieces {
  using Lanes = L;
  struct Group {
    LaneText text[4];  // the character layouts: two lines to each of the first two
    const unsigned char* b;
  };

  template <Layout kLayout>
  BYTETOOLS_TARGET_INLINE(avx2)
  static Group group(const unsigned char* b) {
    Group g;
    g.b = b;
    for (int i = 0; i < (has_column(kLayout) ? 2 : 4); ++i) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32 * i));
      g.text[i] = has_column(kLayout) ? character_text<kLayout>(v) : lane_text(v, v);
    }
    return g;
  }

  template <Layout kLayout>
  BYTETOOLS_TARGET_INLINE(avx2)
  static void store(const Group& g, int k, unsigned char* d) {
    if constexpr (has_column(kLayout)) {
      store_character_text<kLayout>(d, g.text[k / 2], k % 2, g.b + 16 * k);
    } else {
      store_hex_only_text(d, g.text[k]);
    }
  }

  template <Layout kLayout>
  BYTETOOLS_TARGET_INLINE(avx2)
  static void text(unsigned char* d, const unsigned char* b) {
    if constexpr (has_column(kLayout)) {
      const LaneText t =
          character_text<kLayout>(_mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
      store_character_text<kLayout>(d, t, 0, b);
    } else {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
      store_hex_only_text(d, lane_text(v, v));
    }
  }
};

}  // namespace

BYTETOOLS_TARGET(avx2)
unsigned char* format_lines_avx2(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return format_wide_lines<Avx2Pieces>(layout, d, b, n, a, line_end);
}

}  // namespace bytetools::hexpeek
