// The 16-lane instructions of the escaped-text walks with NEON: the set the
// word walk and the group walk are written over. Masks are lanes of all ones
// or all zeros; lt compares values below 128.
#pragma once

#include <arm_neon.h>

#include <bit>
#include <cstdint>

#include "digits.hpp"

// The attributes of the walks' helpers in a file that uses these lanes.
#if !defined(BYTETOOLS_LANES_INLINE)
#define BYTETOOLS_LANES_INLINE __attribute__((always_inline)) inline
#define BYTETOOLS_LANES_TARGET
#endif

namespace bytetools {

struct NeonLanes {
  using V = uint8x16_t;
  using M = uint8x16_t;
  static constexpr int kLanes = 16;
  BYTETOOLS_LANES_INLINE static V load(const void* p) { return vld1q_u8(static_cast<const std::uint8_t*>(p)); }
  BYTETOOLS_LANES_INLINE static void store(void* p, V v) { vst1q_u8(static_cast<std::uint8_t*>(p), v); }
  BYTETOOLS_LANES_INLINE static V splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }
  BYTETOOLS_LANES_INLINE static V zero() { return vdupq_n_u8(0); }
  BYTETOOLS_LANES_INLINE static V iota() { return V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; }
  BYTETOOLS_LANES_INLINE static V eq(V a, V b) { return vceqq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V lt(V a, V b) { return vcltq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V in_range(V v, char base, int count) {
    return vcltq_u8(vsubq_u8(v, splat(base)), vdupq_n_u8(static_cast<std::uint8_t>(count)));
  }
  BYTETOOLS_LANES_INLINE static V nonzero(V v) { return vtstq_u8(v, v); }
  BYTETOOLS_LANES_INLINE static V or_(V a, V b) { return vorrq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V and_(V a, V b) { return vandq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V xor_(V a, V b) { return veorq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V andnot(V mask, V v) { return vbicq_u8(v, mask); }
  BYTETOOLS_LANES_INLINE static V add(V a, V b) { return vaddq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V sub(V a, V b) { return vsubq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V shl4(V v) { return vshlq_n_u8(v, 4); }
  BYTETOOLS_LANES_INLINE static V high_nibbles(V v) { return vshrq_n_u8(v, 4); }
  // Lane i takes lane i - k; the first k lanes are zero.
  template <int k>
  BYTETOOLS_LANES_INLINE static V shift_up(V v) {
    return vextq_u8(vdupq_n_u8(0), v, 16 - k);
  }
  BYTETOOLS_LANES_INLINE static V lookup(V table, V index) { return vqtbl1q_u8(table, index); }
  // The entry at the low nibble of each index below 128.
  BYTETOOLS_LANES_INLINE static V lookup_low(V table, V index) {
    return vqtbl1q_u8(table, vandq_u8(index, splat(0x0F)));
  }
  BYTETOOLS_LANES_INLINE static V table16(const void* p) { return load(p); }
  // The hex digit of each nibble.
  BYTETOOLS_LANES_INLINE static V hex_digits(V nibbles) { return vqtbl1q_u8(table16(kHexDigits), nibbles); }
  // The entries of a 256-byte table at the bytes of v: each lookup answers
  // the indices of its 64 entries and leaves the others as the lookups
  // before it answered them.
  BYTETOOLS_LANES_INLINE static V lookup256(const unsigned char* table, V v) {
    V shown = vqtbl4q_u8(vld1q_u8_x4(table), v);
    shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 64), vsubq_u8(v, vdupq_n_u8(64)));
    shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 128), vsubq_u8(v, vdupq_n_u8(128)));
    return vqtbx4q_u8(shown, vld1q_u8_x4(table + 192), vsubq_u8(v, vdupq_n_u8(192)));
  }
  // The lanes of the first (zip_low) or second halves of a and b, taken in turn.
  BYTETOOLS_LANES_INLINE static V zip_low(V a, V b) { return vzip1q_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V zip_high(V a, V b) { return vzip2q_u8(a, b); }
  BYTETOOLS_LANES_INLINE static void store_low8(void* p, V v) {
    vst1_u8(static_cast<std::uint8_t*>(p), vget_low_u8(v));
  }
  BYTETOOLS_LANES_INLINE static void store_high8(void* p, V v) {
    vst1_u8(static_cast<std::uint8_t*>(p), vget_high_u8(v));
  }
  BYTETOOLS_LANES_INLINE static V select(V mask, V yes, V no) { return vbslq_u8(mask, yes, no); }
  // Four bits a lane, the first lane lowest: the narrowing shift stands in
  // for a byte mask instruction.
  BYTETOOLS_LANES_INLINE static std::uint64_t nibbles(V mask) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(mask), 4)), 0);
  }
  BYTETOOLS_LANES_INLINE static bool all(V mask) { return vminvq_u8(mask) != 0; }
  BYTETOOLS_LANES_INLINE static bool none(V v) { return vmaxvq_u8(v) == 0; }
  // The first lane of the mask that is set, or 16.
  BYTETOOLS_LANES_INLINE static unsigned first(V mask) {
    const std::uint64_t n = nibbles(mask);
    return n == 0 ? 16u : static_cast<unsigned>(std::countr_zero(n)) / 4;
  }
  // The first lane of rising values below 128 that is above limit, or 16:
  // the count of the lanes at or below it, each of which adds 0xFF.
  BYTETOOLS_LANES_INLINE static unsigned first_above(V rising, int limit) {
    const V at_most = vcleq_u8(rising, vdupq_n_u8(static_cast<std::uint8_t>(limit)));
    return static_cast<std::uint8_t>(-vaddvq_u8(at_most));
  }
  // One past the last lane of the mask that is set, or 0.
  BYTETOOLS_LANES_INLINE static unsigned after_last(V mask) {
    return (64u - static_cast<unsigned>(std::countl_zero(nibbles(mask)))) / 4;
  }
  BYTETOOLS_LANES_INLINE static unsigned sum(V v) { return vaddvq_u8(v); }
  // Each lane's bit weight, summed pairwise until each byte holds the bits
  // of eight positions, the first position lowest.
  BYTETOOLS_LANES_INLINE static std::uint64_t mask64(const V (&m)[4]) {
    const V weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const V a = vpaddq_u8(vandq_u8(m[0], weights), vandq_u8(m[1], weights));
    const V b = vpaddq_u8(vandq_u8(m[2], weights), vandq_u8(m[3], weights));
    const V ab = vpaddq_u8(a, b);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(ab, ab)), 0);
  }
  // Four registers of four-byte slots: lane i of a, b, c and d side by side.
  BYTETOOLS_LANES_INLINE static void interleave4(V a, V b, V c, V d, V (&out)[4]) {
    const uint16x8_t ab_lo = vreinterpretq_u16_u8(vzip1q_u8(a, b)), ab_hi = vreinterpretq_u16_u8(vzip2q_u8(a, b));
    const uint16x8_t cd_lo = vreinterpretq_u16_u8(vzip1q_u8(c, d)), cd_hi = vreinterpretq_u16_u8(vzip2q_u8(c, d));
    out[0] = vreinterpretq_u8_u16(vzip1q_u16(ab_lo, cd_lo));
    out[1] = vreinterpretq_u8_u16(vzip2q_u16(ab_lo, cd_lo));
    out[2] = vreinterpretq_u8_u16(vzip1q_u16(ab_hi, cd_hi));
    out[3] = vreinterpretq_u8_u16(vzip2q_u16(ab_hi, cd_hi));
  }
  // For each four lanes of lengths one to four: the lengths less one, two
  // bits each (the first lowest), and above them their total; the first two
  // fours in out[0], the others in out[1], 32 bits each.
  BYTETOOLS_LANES_INLINE static void slot_lanes(V length, std::uint64_t (&out)[2]) {
    const V weights = {1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64};
    const uint32x4_t index = vpaddlq_u16(vpaddlq_u8(vmulq_u8(vsubq_u8(length, vdupq_n_u8(1)), weights)));
    const uint32x4_t sums = vpaddlq_u16(vpaddlq_u8(length));
    vst1q_u64(out, vreinterpretq_u64_u32(vorrq_u32(index, vshlq_n_u32(sums, 8))));
  }
  BYTETOOLS_LANES_INLINE static void gather8(const unsigned char* value, const std::uint8_t* shuffle,
                                             unsigned char* out) {
    vst1_u8(out, vtbl1_u8(vld1_u8(value), vld1_u8(shuffle)));
  }
};

}  // namespace bytetools
