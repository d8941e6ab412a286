// Whole dump lines with SSE2: the hex digits of 16 bytes at a time, and the
// ASCII column by compares.
#include <emmintrin.h>

#include "line.hpp"

namespace bytetools::hexpeek {
namespace {

struct Sse2Pieces {
  BYTETOOLS_TARGET(sse2) static __m128i hex_ascii(__m128i nibbles) {
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letter);
  }

  // One group separator and the hex digits for each group of four bytes.
  BYTETOOLS_TARGET(sse2) static unsigned char* hex_groups(unsigned char* d, const unsigned char* b, int groups) {
    const __m128i nibble = _mm_set1_epi8(0x0f);
    for (int g = 0; g < groups; g += 4, b += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
      const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
      const __m128i lo = _mm_and_si128(v, nibble);
      const __m128i first = hex_ascii(_mm_unpacklo_epi8(hi, lo));   // bytes 0-7
      const __m128i second = hex_ascii(_mm_unpackhi_epi8(hi, lo));  // bytes 8-15
      d[0] = ' ';
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 1), first);
      d[9] = ' ';
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 10), _mm_srli_si128(first, 8));
      d[18] = ' ';
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 19), second);
      d[27] = ' ';
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 28), _mm_srli_si128(second, 8));
      d += 36;
    }
    return d;
  }

  // The ASCII column by compares; the EBCDIC one from its table.
  template <Layout kLayout>
  BYTETOOLS_TARGET(sse2)
  static void column(unsigned char* d, const unsigned char* b) {
    if constexpr (row_of(kLayout).characters != Characters::ascii) {
      ScalarPieces::column<kLayout>(d, b);
      return;
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // As signed bytes 0x20..0x7e are exactly those above 0x1f and below 0x7f.
    const __m128i shown = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1f)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7f)));
    const __m128i column = _mm_or_si128(_mm_and_si128(shown, v), _mm_andnot_si128(shown, _mm_set1_epi8('.')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), column);
  }
};

}  // namespace

BYTETOOLS_TARGET(sse2)
unsigned char* format_lines_sse2(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return format_lines_with<Sse2Pieces>(layout, d, b, n, a, line_end);
}

}  // namespace bytetools::hexpeek
