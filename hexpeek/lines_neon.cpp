// Whole dump lines with NEON: the hex digits of 16 bytes at a time by table
// lookup, the ASCII column by compares, and the EBCDIC column by lookups in
// the whole 256-byte display table, 64 entries a register set.
#include <arm_neon.h>

#include "line.hpp"

namespace bytetools::hexpeek {
namespace {

struct NeonPieces {
  // One group separator and the hex digits for each group of four bytes.
  static unsigned char* hex_groups(unsigned char* d, const unsigned char* b, int groups) {
    const uint8x16_t digits = vld1q_u8(reinterpret_cast<const unsigned char*>(kHexDigits));
    for (int g = 0; g < groups; g += 4, b += 16) {
      const uint8x16_t v = vld1q_u8(b);
      const uint8x16_t hi = vqtbl1q_u8(digits, vshrq_n_u8(v, 4));
      const uint8x16_t lo = vqtbl1q_u8(digits, vandq_u8(v, vdupq_n_u8(0x0f)));
      const uint8x16_t first = vzip1q_u8(hi, lo);   // bytes 0-7
      const uint8x16_t second = vzip2q_u8(hi, lo);  // bytes 8-15
      d[0] = ' ';
      vst1_u8(d + 1, vget_low_u8(first));
      d[9] = ' ';
      vst1_u8(d + 10, vget_high_u8(first));
      d[18] = ' ';
      vst1_u8(d + 19, vget_low_u8(second));
      d[27] = ' ';
      vst1_u8(d + 28, vget_high_u8(second));
      d += 36;
    }
    return d;
  }

  template <Layout kLayout>
  static void column(unsigned char* d, const unsigned char* b) {
    const uint8x16_t v = vld1q_u8(b);
    if constexpr (!row_of(kLayout).printable_column) {
      // Each lookup answers the indices of its 64 entries and leaves the
      // others as the lookups before it answered them.
      const unsigned char* table = row_of(kLayout).display;
      uint8x16_t shown = vqtbl4q_u8(vld1q_u8_x4(table), v);
      shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 64), vsubq_u8(v, vdupq_n_u8(64)));
      shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 128), vsubq_u8(v, vdupq_n_u8(128)));
      shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 192), vsubq_u8(v, vdupq_n_u8(192)));
      vst1q_u8(d, shown);
    } else {
      const uint8x16_t printable = vcltq_u8(vsubq_u8(v, vdupq_n_u8(0x20)), vdupq_n_u8(0x7f - 0x20));
      vst1q_u8(d, vbslq_u8(printable, v, vdupq_n_u8('.')));
    }
  }
};

}  // namespace

unsigned char* format_lines_neon(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return format_lines_with<NeonPieces>(layout, d, b, n, a, line_end);
}

}  // namespace bytetools::hexpeek
