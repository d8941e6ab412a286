// Whole dump lines with NEON, four to a group of wide_lines (the addresses
// of a group in two registers): the hex digits of 16 bytes at a time by
// table lookup, zipped into eight-character groups that are stored over a
// frame of the blanks and bars between them; the ASCII column by compares,
// and on aarch64 the EBCDIC column by lookups in the whole 256-byte display
// table, 64 entries a register set (ARMv7 looks up 32 entries at most at a
// time: its EBCDIC column is the scalar one). Eight-byte stores keep to
// the registers both ARM forms have: ARMv7 has no lookup of 16 lanes that
// does not take its table as two halves.
// The lanes come first: the line pieces are written over them.
#include "lanes_neon.hpp"

#include <array>

#include "line_lanes.hpp"
#include "wide_lines.hpp"

namespace bytetools::hexpeek {
namespace {

using L = NeonLanes;
using V = L::V;

constexpr int kHexGroup = 1 + 2 * kGroup;  // " hhhhhhhh"

// The frame of a line: the text between its addresses but for the digits
// and the column, from one register stored at a few places: " |" at 0,
// "| " at 8, and the blank at 9 and 0, so that each store at the start of
// two hex groups (its bars fall on their digits) leaves both their blanks,
// one at the end of the hex text " |", one ending eight bytes before the
// end of the column "| ". The digits and the column are stored over it.
alignas(16) constexpr unsigned char kFrame[16] = {' ', '|', 0, 0, 0, 0, 0, 0, '|', ' '};

// The whole display table is looked up in registers where the set has
// room for it (aarch64).
template <class Lanes>
constexpr bool kWholeTable = requires(const unsigned char* t, typename Lanes::V v) {
  Lanes::lookup256(t, v);
};

// The text of a line from b between its addresses, at d: the frame,
// then the digits of each group of four bytes in one store, then the
// column. The stores reach past the text only in the hex-only layouts,
// by up to 8 bytes, and in the character layouts into the hex address.
template <Layout kLayout>
BYTETOOLS_NEON_INLINE void line_text(unsigned char* d, const unsigned char* b) {
  constexpr LayoutRow kRow = row_of(kLayout);
  const V frame = L::load(kFrame);
  for (int at = 0; at < kRow.hex_end; at += 2 * kHexGroup) L::store(d + at, frame);
  static_assert(kRow.hex_end % (2 * kHexGroup) == 0 && kRow.hex_end - 2 * kHexGroup + 16 <= kRow.text_end + 8);
  if constexpr (has_column(kLayout)) {
    L::store(d + kRow.hex_end, frame);
    L::store(d + kRow.column_at + kColumnWidth - 8, frame);
    static_assert(kRow.column_at + kColumnWidth - 8 + 16 <= 64);
  }
  V v = L::zero();
  for (int i = 0; i < kRow.line_bytes; i += 16) {
    v = L::load(b + i);
    const V hi = L::hex_digits(L::high_nibbles(v));
    const V lo = L::hex_digits(L::and_(v, L::splat(0x0f)));
    const V first = L::zip_low(hi, lo);    // bytes 0-7
    const V second = L::zip_high(hi, lo);  // bytes 8-15
    unsigned char* const g = d + i / kGroup * kHexGroup + 1;
    L::store8(g, first, 0);
    L::store8(g + kHexGroup, first, 1);
    L::store8(g + 2 * kHexGroup, second, 0);
    L::store8(g + 3 * kHexGroup, second, 1);
  }
  if constexpr (has_column(kLayout)) {
    static_assert(kRow.line_bytes == kColumnWidth);
    if constexpr (kRow.printable_column || kWholeTable<L>) {
      L::store(d + kRow.column_at, column_of<L, kLayout>(v));
    } else {
      ScalarPieces::column<kLayout>(d + kRow.column_at, b);
    }
  }
}

// A group is its lines' bytes: each line's text is made as it is stored,
// which keeps the registers of one line in use at a time.
struct NeonPieces {
  using Lanes = L;
  struct Group {
    const unsigned char* b;
  };

  template <Layout kLayout>
  BYTETOOLS_NEON_INLINE static Group group(const unsigned char* b) {
    return {b};
  }

  template <Layout kLayout>
  BYTETOOLS_NEON_INLINE static void store(const Group& g, int k, unsigned char* d) {
    line_text<kLayout>(d, g.b + static_cast<std::size_t>(k) * line_bytes(kLayout));
  }

  template <Layout kLayout>
  BYTETOOLS_NEON_INLINE static void text(unsigned char* d, const unsigned char* b) {
    line_text<kLayout>(d, b);
  }
};

}  // namespace

BYTETOOLS_NEON_TARGET
unsigned char* format_lines_neon(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return format_wide_lines<NeonPieces>(layout, d, b, n, a, line_end);
}

}  // namespace bytetools::hexpeek
