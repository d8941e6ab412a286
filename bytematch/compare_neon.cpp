// The compare-blocks kernel with NEON: 256 byte pairs a step, tested with one
// horizontal maximum of their differences; the first unequal pair is found
// from a mask of four bits a byte. The newline count: 128 bytes a step into
// lanes of byte counters, emptied before they can overflow.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "compare.hpp"
#include "lanes_neon.hpp"

namespace bytetools::bytematch {
namespace {

using Lanes = NeonLanes;

// Index of the first unequal pair among the 16 at a and b, or 16.
BYTETOOLS_NEON_TARGET std::size_t unequal_in_16(const unsigned char* a, const unsigned char* b) {
  return static_cast<std::size_t>(std::countr_one(Lanes::nibbles(vceqq_u8(vld1q_u8(a), vld1q_u8(b))))) / 4;
}

// Whether the 64 pairs at a and b hold an unequal one.
BYTETOOLS_LANES_INLINE uint8x16_t differences64(const unsigned char* a, const unsigned char* b) {
  const uint8x16x4_t x = Lanes::load4(a);
  const uint8x16x4_t y = Lanes::load4(b);
  return vorrq_u8(vorrq_u8(veorq_u8(x.val[0], y.val[0]), veorq_u8(x.val[1], y.val[1])),
                  vorrq_u8(veorq_u8(x.val[2], y.val[2]), veorq_u8(x.val[3], y.val[3])));
}

// Minus the newlines among the 64 bytes at p, in each lane.
BYTETOOLS_LANES_INLINE uint8x16_t newlines64(const unsigned char* p, uint8x16_t newline) {
  const uint8x16x4_t v = Lanes::load4(p);
  return vaddq_u8(vaddq_u8(vceqq_u8(v.val[0], newline), vceqq_u8(v.val[1], newline)),
                  vaddq_u8(vceqq_u8(v.val[2], newline), vceqq_u8(v.val[3], newline)));
}

}  // namespace

BYTETOOLS_NEON_TARGET
std::size_t first_mismatch_neon(const unsigned char* a, const unsigned char* b, std::size_t n) {
  // The listing asks again after each equal pair, and the next unequal one
  // is mostly close: the first 16 pairs alone, then 256 a step, then 64.
  if (n >= 16) {
    if (const std::size_t k = unequal_in_16(a, b); k < 16) return k;
  }
  std::size_t i = 0;
  for (; n - i >= 256; i += 256) {
    const uint8x16_t d =
        vorrq_u8(vorrq_u8(differences64(a + i, b + i), differences64(a + i + 64, b + i + 64)),
                 vorrq_u8(differences64(a + i + 128, b + i + 128), differences64(a + i + 192, b + i + 192)));
    if (!Lanes::none(d)) break;
  }
  for (; n - i >= 64; i += 64) {
    if (!Lanes::none(differences64(a + i, b + i))) break;
  }
  for (; n - i >= 16; i += 16) {
    if (const std::size_t k = unequal_in_16(a + i, b + i); k < 16) return i + k;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

BYTETOOLS_NEON_TARGET
std::int64_t count_newlines_neon(const unsigned char* p, std::size_t n) {
  constexpr std::size_t kStep = 128;
  constexpr std::size_t kRun = 31 * kStep;  // each step adds at most 8 to a counter
  const uint8x16_t newline = vdupq_n_u8('\n');
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (n - i >= kStep) {
    const std::size_t end = i + std::min((n - i) / kStep * kStep, kRun);
    uint8x16_t counters = vdupq_n_u8(0);
    for (; i < end; i += kStep) {
      // A newline's lane is all ones, that is minus one.
      counters = vsubq_u8(counters, vaddq_u8(newlines64(p + i, newline), newlines64(p + i + 64, newline)));
    }
    const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(counters)));
    count += vgetq_lane_u64(sums, 0) + vgetq_lane_u64(sums, 1);
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return static_cast<std::int64_t>(count);
}

}  // namespace bytetools::bytematch
