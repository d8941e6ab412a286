// The compare-blocks kernel with NEON: 64 byte pairs a step, tested with one
// horizontal maximum of their differences; the first unequal pair is found
// from a mask of four bits a byte.
#include <arm_neon.h>

#include <bit>
#include <cstdint>

#include "compare.hpp"

namespace bytetools::bytematch {
namespace {

// Index of the first unequal pair among the 16 at a and b, or 16.
std::size_t unequal_in_16(const unsigned char* a, const unsigned char* b) {
  const uint8x16_t equal = vceqq_u8(vld1q_u8(a), vld1q_u8(b));
  const uint64_t nibbles = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(equal), 4)), 0);
  return static_cast<std::size_t>(std::countr_one(nibbles)) / 4;
}

}  // namespace

std::size_t first_mismatch_neon(const unsigned char* a, const unsigned char* b, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const uint8x16x4_t x = vld1q_u8_x4(a + i);
    const uint8x16x4_t y = vld1q_u8_x4(b + i);
    const uint8x16_t d = vorrq_u8(vorrq_u8(veorq_u8(x.val[0], y.val[0]), veorq_u8(x.val[1], y.val[1])),
                                  vorrq_u8(veorq_u8(x.val[2], y.val[2]), veorq_u8(x.val[3], y.val[3])));
    if (vmaxvq_u8(d) != 0) break;
  }
  for (; n - i >= 16; i += 16) {
    if (const std::size_t k = unequal_in_16(a + i, b + i); k < 16) return i + k;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace bytetools::bytematch
