// The pieces of a dump line written once over a set's lanes
// (common/lanes_SET.hpp), which a kernel file includes first: the hex
// groups of 16 bytes at a time, and the character column, by compares
// where its table is the printable ASCII one, else by the set's lookup of
// the whole table (lookup256) or byte by byte.
#pragma once

#if !defined(BYTETOOLS_LANES_INLINE)
#error "a kernel file includes its lanes before the line pieces"
#endif

#include "line.hpp"

namespace bytetools::hexpeek {

// The characters of the bytes v in a column whose table shows the printable
// ASCII bytes and the blank as themselves, every other byte as ".".
template <class L>
BYTETOOLS_LANES_INLINE typename L::V printable_column(typename L::V v) {
  return L::select(L::in_range(v, 0x20, 0x7F - 0x20), v, L::splat('.'));
}

// The column of the bytes v by the layout's table.
template <class L, Layout kLayout>
BYTETOOLS_LANES_INLINE typename L::V column_of(typename L::V v) {
  if constexpr (row_of(kLayout).printable_column) {
    return printable_column<L>(v);
  } else {
    return L::lookup256(row_of(kLayout).display, v);
  }
}

// The pieces of whole lines for format_line, 16 bytes to a register.
template <class L>
struct LanePieces {
  // One group separator and the hex digits for each group of four bytes.
  BYTETOOLS_LANES_TARGET static unsigned char* hex_groups(unsigned char* d, const unsigned char* b, int groups) {
    constexpr int kText = 1 + 2 * kGroup;  // " hhhhhhhh"
    for (int g = 0; g < groups; g += 4, b += 16) {
      const typename L::V v = L::load(b);
      const typename L::V hi = L::hex_digits(L::high_nibbles(v));
      const typename L::V lo = L::hex_digits(L::and_(v, L::splat(0x0f)));
      const typename L::V first = L::zip_low(hi, lo);    // bytes 0-7
      const typename L::V second = L::zip_high(hi, lo);  // bytes 8-15
      d[0] = ' ';
      L::store_low8(d + 1, first);
      d[kText] = ' ';
      L::store_high8(d + kText + 1, first);
      d[2 * kText] = ' ';
      L::store_low8(d + 2 * kText + 1, second);
      d[3 * kText] = ' ';
      L::store_high8(d + 3 * kText + 1, second);
      d += 4 * kText;
    }
    return d;
  }

  template <Layout kLayout>
  BYTETOOLS_LANES_TARGET static void column(unsigned char* d, const unsigned char* b) {
    if constexpr (row_of(kLayout).printable_column || requires { L::lookup256(b, L::load(b)); }) {
      L::store(d, column_of<L, kLayout>(L::load(b)));
    } else {
      ScalarPieces::column<kLayout>(d, b);
    }
  }
};

}  // namespace bytetools::hexpeek
