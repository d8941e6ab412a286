// Whole dump lines with NEON: the hex digits of 16 bytes at a time by table
// lookup, the ASCII column by compares, and on aarch64 the EBCDIC column by
// lookups in the whole 256-byte display table, 64 entries a register set
// (ARMv7 looks up 32 entries at most at a time: its EBCDIC column is the
// scalar one).
#include "lanes_neon.hpp"
#include "line.hpp"

namespace bytetools::hexpeek {
namespace {

using Lanes = viz::NeonLanes;

struct NeonPieces {
  // One group separator and the hex digits for each group of four bytes.
  BYTETOOLS_NEON_TARGET static unsigned char* hex_groups(unsigned char* d, const unsigned char* b, int groups) {
    const uint8x16_t digits = vld1q_u8(reinterpret_cast<const unsigned char*>(kHexDigits));
    for (int g = 0; g < groups; g += 4, b += 16) {
      const uint8x16_t v = vld1q_u8(b);
      const uint8x16_t hi = Lanes::lookup(digits, vshrq_n_u8(v, 4));
      const uint8x16_t lo = Lanes::lookup(digits, vandq_u8(v, vdupq_n_u8(0x0f)));
      const uint8x16x2_t pairs = Lanes::zip(hi, lo);  // bytes 0-7, bytes 8-15
      d[0] = ' ';
      vst1_u8(d + 1, vget_low_u8(pairs.val[0]));
      d[9] = ' ';
      vst1_u8(d + 10, vget_high_u8(pairs.val[0]));
      d[18] = ' ';
      vst1_u8(d + 19, vget_low_u8(pairs.val[1]));
      d[27] = ' ';
      vst1_u8(d + 28, vget_high_u8(pairs.val[1]));
      d += 36;
    }
    return d;
  }

  template <Layout kLayout>
  BYTETOOLS_NEON_TARGET static void column(unsigned char* d, const unsigned char* b) {
    const uint8x16_t v = vld1q_u8(b);
    if constexpr (kLayout == Layout::ebcdic) {
#if defined(__aarch64__)
      // Each lookup answers the indices of its 64 entries and leaves the
      // others as the lookups before it answered them.
      const auto* table = reinterpret_cast<const unsigned char*>(ebcdic_display_table);
      uint8x16_t shown = vqtbl4q_u8(vld1q_u8_x4(table), v);
      shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 64), vsubq_u8(v, vdupq_n_u8(64)));
      shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 128), vsubq_u8(v, vdupq_n_u8(128)));
      shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 192), vsubq_u8(v, vdupq_n_u8(192)));
      vst1q_u8(d, shown);
#else
      ScalarPieces::column<kLayout>(d, b);
#endif
    } else {
      const uint8x16_t printable = vcltq_u8(vsubq_u8(v, vdupq_n_u8(0x20)), vdupq_n_u8(0x7f - 0x20));
      vst1q_u8(d, vbslq_u8(printable, v, vdupq_n_u8('.')));
    }
  }
};

}  // namespace

BYTETOOLS_NEON_TARGET
unsigned char* format_lines_neon(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return format_lines_with<NeonPieces>(layout, d, b, n, a, line_end);
}

}  // namespace bytetools::hexpeek
