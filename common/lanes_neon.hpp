// The 16-lane instructions of the NEON kernels: the set the escaped-text
// walks and the dump lines are written over, and the few operations the
// other NEON kernels need in both forms. aarch64 always has NEON; a 32-bit
// ARM (ARMv7) may not, so there only the functions of the NEON kernels are
// built for it (BYTETOOLS_TARGET(neon)), and the dispatch chooses them where
// the system reports it. Where aarch64 has an instruction ARMv7 lacks (the
// 16-entry table, the horizontal sums and extremes, the pairwise add of two
// registers, the zips of one half), the ARMv7 form works on the two halves;
// the whole 256-byte table is looked up on aarch64 alone. Masks are lanes of
// all ones or all zeros; lt compares values below 128.
#pragma once

#include <arm_neon.h>

#include <bit>
#include <cstdint>

#include "digits.hpp"
#include "dispatch.hpp"

// The attribute of a NEON kernel's functions, and of its walks' helpers in
// a file that uses these lanes.
#if defined(__aarch64__)
#define BYTETOOLS_NEON_TARGET
#define BYTETOOLS_NEON_INLINE __attribute__((always_inline)) inline
#else
#define BYTETOOLS_NEON_TARGET BYTETOOLS_TARGET(neon)
#define BYTETOOLS_NEON_INLINE BYTETOOLS_TARGET_INLINE(neon)
#endif
#if !defined(BYTETOOLS_LANES_INLINE)
#define BYTETOOLS_LANES_INLINE BYTETOOLS_NEON_INLINE
#define BYTETOOLS_LANES_TARGET BYTETOOLS_NEON_TARGET
#endif

namespace bytetools {

struct NeonLanes {
  using V = uint8x16_t;
  using M = uint8x16_t;
  static constexpr int kLanes = 16;
  BYTETOOLS_LANES_INLINE static V load(const void* p) { return vld1q_u8(static_cast<const std::uint8_t*>(p)); }
  // Four registers from 64 bytes.
  BYTETOOLS_LANES_INLINE static uint8x16x4_t load4(const unsigned char* p) {
#if defined(__aarch64__)
    return vld1q_u8_x4(p);
#else
    return {{vld1q_u8(p), vld1q_u8(p + 16), vld1q_u8(p + 32), vld1q_u8(p + 48)}};
#endif
  }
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
  // The sums of the 64-bit lanes, and the smaller of each pair of bytes.
  BYTETOOLS_LANES_INLINE static V add64(V a, V b) {
    return vreinterpretq_u8_u64(vaddq_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
  }
  BYTETOOLS_LANES_INLINE static V min(V a, V b) { return vminq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static V shl4(V v) { return vshlq_n_u8(v, 4); }
  BYTETOOLS_LANES_INLINE static V high_nibbles(V v) { return vshrq_n_u8(v, 4); }
  // Lane i takes lane i - k; the first k lanes are zero.
  template <int k>
  BYTETOOLS_LANES_INLINE static V shift_up(V v) {
    return vextq_u8(vdupq_n_u8(0), v, 16 - k);
  }
  // Lane i is table[index[i]], or 0 for an index from 16 on.
  BYTETOOLS_LANES_INLINE static V lookup(V table, V index) {
#if defined(__aarch64__)
    return vqtbl1q_u8(table, index);
#else
    const uint8x8x2_t t = {{vget_low_u8(table), vget_high_u8(table)}};
    return vcombine_u8(vtbl2_u8(t, vget_low_u8(index)), vtbl2_u8(t, vget_high_u8(index)));
#endif
  }
  // A 16-entry table held for lookups in a loop: a register, or on ARMv7
  // the pair of halves its lookup takes, made once rather than at every
  // lookup.
#if defined(__aarch64__)
  using Table = uint8x16_t;
  BYTETOOLS_LANES_INLINE static Table table(V v) { return v; }
#else
  using Table = uint8x8x2_t;
  BYTETOOLS_LANES_INLINE static Table table(V v) { return {{vget_low_u8(v), vget_high_u8(v)}}; }
  BYTETOOLS_LANES_INLINE static V lookup(Table t, V index) {
    return vcombine_u8(vtbl2_u8(t, vget_low_u8(index)), vtbl2_u8(t, vget_high_u8(index)));
  }
#endif
  // The same from the 32 entries of two registers.
  BYTETOOLS_LANES_INLINE static V lookup32(uint8x16x2_t table, V index) {
#if defined(__aarch64__)
    return vqtbl2q_u8(table, index);
#else
    const uint8x8x4_t t = {
        {vget_low_u8(table.val[0]), vget_high_u8(table.val[0]), vget_low_u8(table.val[1]), vget_high_u8(table.val[1])}};
    return vcombine_u8(vtbl4_u8(t, vget_low_u8(index)), vtbl4_u8(t, vget_high_u8(index)));
#endif
  }
  // The entry at the low nibble of each index.
  BYTETOOLS_LANES_INLINE static V lookup_low(V table, V index) { return lookup(table, vandq_u8(index, splat(0x0F))); }
  BYTETOOLS_LANES_INLINE static V table16(const void* p) { return load(p); }
  // The hex digit of each nibble.
  BYTETOOLS_LANES_INLINE static V hex_digits(V nibbles) { return lookup(table16(kHexDigits), nibbles); }
#if defined(__aarch64__)
  // The entries of a 256-byte table at the bytes of v: each lookup answers
  // the indices of its 64 entries and leaves the others as the lookups
  // before it answered them. ARMv7 looks up 32 entries at most at a time and
  // has no such member: its callers take the scalar path.
  BYTETOOLS_LANES_INLINE static V lookup256(const unsigned char* table, V v) {
    V shown = vqtbl4q_u8(vld1q_u8_x4(table), v);
    shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 64), vsubq_u8(v, vdupq_n_u8(64)));
    shown = vqtbx4q_u8(shown, vld1q_u8_x4(table + 128), vsubq_u8(v, vdupq_n_u8(128)));
    return vqtbx4q_u8(shown, vld1q_u8_x4(table + 192), vsubq_u8(v, vdupq_n_u8(192)));
  }
#endif
  BYTETOOLS_LANES_INLINE static V select(V mask, V yes, V no) { return vbslq_u8(mask, yes, no); }
  // Lanes 0 to 7: the sums of the neighbouring lanes of a; 8 to 15: of b.
  BYTETOOLS_LANES_INLINE static V pairwise_add(V a, V b) {
#if defined(__aarch64__)
    return vpaddq_u8(a, b);
#else
    return vcombine_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)), vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
#endif
  }
  // The low and the high eight lanes of a and b taken in turn.
  BYTETOOLS_LANES_INLINE static uint8x16x2_t zip(V a, V b) { return vzipq_u8(a, b); }
  BYTETOOLS_LANES_INLINE static uint16x8x2_t zip(uint16x8_t a, uint16x8_t b) { return vzipq_u16(a, b); }
  BYTETOOLS_LANES_INLINE static uint32x4x2_t zip(uint32x4_t a, uint32x4_t b) { return vzipq_u32(a, b); }
  // The lanes of the first (zip_low) or second halves of a and b, taken in turn.
  BYTETOOLS_LANES_INLINE static V zip_low(V a, V b) {
#if defined(__aarch64__)
    return vzip1q_u8(a, b);
#else
    return vzipq_u8(a, b).val[0];
#endif
  }
  BYTETOOLS_LANES_INLINE static V zip_high(V a, V b) {
#if defined(__aarch64__)
    return vzip2q_u8(a, b);
#else
    return vzipq_u8(a, b).val[1];
#endif
  }
  // The eight-byte halves of a, b and c in turn, the low ones first: 48 bytes.
  BYTETOOLS_LANES_INLINE static void store3x64(unsigned char* p, V a, V b, V c) {
    vst1q_u8(p, vcombine_u8(vget_low_u8(a), vget_low_u8(b)));
    vst1q_u8(p + 16, vcombine_u8(vget_low_u8(c), vget_high_u8(a)));
    vst1q_u8(p + 32, vcombine_u8(vget_high_u8(b), vget_high_u8(c)));
  }
  BYTETOOLS_LANES_INLINE static void store_low8(void* p, V v) {
    vst1_u8(static_cast<std::uint8_t*>(p), vget_low_u8(v));
  }
  BYTETOOLS_LANES_INLINE static void store_high8(void* p, V v) {
    vst1_u8(static_cast<std::uint8_t*>(p), vget_high_u8(v));
  }
  // Stores the k-th eight bytes of v (k below 2).
  BYTETOOLS_LANES_INLINE static void store8(void* p, V v, int k) {
    vst1_u8(static_cast<std::uint8_t*>(p), k == 0 ? vget_low_u8(v) : vget_high_u8(v));
  }
  // Four bits a lane, the first lane lowest: the narrowing shift stands in
  // for a byte mask instruction.
  BYTETOOLS_LANES_INLINE static std::uint64_t nibbles(V mask) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(mask), 4)), 0);
  }
  BYTETOOLS_LANES_INLINE static bool all(V mask) {
#if defined(__aarch64__)
    return vminvq_u8(mask) != 0;
#else
    return vget_lane_u64(vreinterpret_u64_u8(vand_u8(vget_low_u8(mask), vget_high_u8(mask))), 0) == ~std::uint64_t{0};
#endif
  }
  BYTETOOLS_LANES_INLINE static bool none(V v) {
#if defined(__aarch64__)
    return vmaxvq_u8(v) == 0;
#else
    return vget_lane_u64(vreinterpret_u64_u8(vorr_u8(vget_low_u8(v), vget_high_u8(v))), 0) == 0;
#endif
  }
  // One bit a lane, the first lowest: each lane's bit weight, summed
  // pairwise until two bytes hold them.
  BYTETOOLS_LANES_INLINE static unsigned mask16(V mask) {
    const V weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const V w = vandq_u8(mask, weights);
    uint8x8_t s = vpadd_u8(vget_low_u8(w), vget_high_u8(w));
    s = vpadd_u8(s, s);
    s = vpadd_u8(s, s);
    return vget_lane_u16(vreinterpret_u16_u8(s), 0);
  }
  // Whether a lane of the masks of a block's four registers is set.
  BYTETOOLS_LANES_INLINE static bool any64(const V (&m)[4]) {
    const V both = vorrq_u8(vorrq_u8(m[0], m[1]), vorrq_u8(m[2], m[3]));
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(both), 4)), 0) != 0;
  }
  // The first lane of the mask that is set, or 16.
  BYTETOOLS_LANES_INLINE static unsigned first(V mask) {
    const std::uint64_t n = nibbles(mask);
    return n == 0 ? 16u : static_cast<unsigned>(std::countr_zero(n)) / 4;
  }
  // The first lane of rising values below 128 that is above limit, or 16:
  // the count of the lanes at or below it, each of which adds 0xFF.
  BYTETOOLS_LANES_INLINE static unsigned first_above(V rising, int limit) {
    const V at_most = vcleq_u8(rising, vdupq_n_u8(static_cast<std::uint8_t>(limit)));
    return static_cast<std::uint8_t>(-sum(at_most));
  }
  // One past the last lane of the mask that is set, or 0.
  BYTETOOLS_LANES_INLINE static unsigned after_last(V mask) {
    return (64u - static_cast<unsigned>(std::countl_zero(nibbles(mask)))) / 4;
  }
  // The sum of the lanes, modulo 256.
  BYTETOOLS_LANES_INLINE static unsigned sum(V v) {
#if defined(__aarch64__)
    return vaddvq_u8(v);
#else
    uint8x8_t s = vadd_u8(vget_low_u8(v), vget_high_u8(v));
    s = vpadd_u8(s, s);
    s = vpadd_u8(s, s);
    return vget_lane_u8(vpadd_u8(s, s), 0);
#endif
  }
  // Each lane's bit weight, summed pairwise until each byte holds the bits
  // of eight positions, the first position lowest.
  BYTETOOLS_LANES_INLINE static std::uint64_t mask64(const V (&m)[4]) {
    const V weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const V a = pairwise_add(vandq_u8(m[0], weights), vandq_u8(m[1], weights));
    const V b = pairwise_add(vandq_u8(m[2], weights), vandq_u8(m[3], weights));
    const V ab = pairwise_add(a, b);
    return vgetq_lane_u64(vreinterpretq_u64_u8(pairwise_add(ab, ab)), 0);
  }
  // Four registers of four-byte slots: lane i of a, b, c and d side by side.
  BYTETOOLS_LANES_INLINE static void interleave4(V a, V b, V c, V d, V (&out)[4]) {
    const uint8x16x2_t ab = zip(a, b), cd = zip(c, d);
    const uint16x8x2_t lo = zip(vreinterpretq_u16_u8(ab.val[0]), vreinterpretq_u16_u8(cd.val[0]));
    const uint16x8x2_t hi = zip(vreinterpretq_u16_u8(ab.val[1]), vreinterpretq_u16_u8(cd.val[1]));
    out[0] = vreinterpretq_u8_u16(lo.val[0]);
    out[1] = vreinterpretq_u8_u16(lo.val[1]);
    out[2] = vreinterpretq_u8_u16(hi.val[0]);
    out[3] = vreinterpretq_u8_u16(hi.val[1]);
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
  // The bytes of value at the eight lanes the shuffle names (lanes of 0x80
  // name none and give 0), stored at out.
  BYTETOOLS_LANES_INLINE static void gather8(const unsigned char* value, const std::uint8_t* shuffle,
                                             unsigned char* out) {
    vst1_u8(out, vtbl1_u8(vld1_u8(value), vld1_u8(shuffle)));
  }
#if defined(__aarch64__)
  // The 16 bytes of value at the lanes that the two shuffle rows both name
  // (lanes of 0xFF name none and give 0), stored at out: the word walk
  // gathers 16 positions at a time with it. ARMv7 has no 16-lane lookup,
  // and its two halves cost more than two of gather8: it has no such member.
  BYTETOOLS_LANES_INLINE static void gather16(const unsigned char* value, const std::uint8_t* first,
                                              const std::uint8_t* second, unsigned char* out) {
    store(out, vqtbl1q_u8(load(value), vandq_u8(vld1q_u8(first), vld1q_u8(second))));
  }
  // All ones at the carriage returns and line feeds: one lookup, which
  // answers 0 for every index from 16 on. ARMv7 takes two compares: its
  // lookup of 16 lanes is two of eight.
  BYTETOOLS_LANES_INLINE static V line_ends(V v) {
    return vqtbl1q_u8(V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0}, v);
  }
#endif
  // 64 bytes in four registers, lane i of register r from byte 4i + r,
  // and back.
  BYTETOOLS_LANES_INLINE static uint8x16x4_t load_quarters(const unsigned char* p) { return vld4q_u8(p); }
  BYTETOOLS_LANES_INLINE static void store_quarters(unsigned char* p, const V (&v)[4]) {
    const uint8x16x4_t q{{v[0], v[1], v[2], v[3]}};
    vst4q_u8(p, q);
  }
#if !defined(__aarch64__)
  // The 64 bytes from p, each and-ed with keep, stored at o. Each byte is
  // worked on its own, so loads and stores of quarters (two instructions of
  // 32 bytes each way on ARMv7, where a plain load takes 16) serve and
  // leave the bytes in order.
  BYTETOOLS_LANES_INLINE static void and64(unsigned char* o, const unsigned char* p, V keep) {
    const uint8x16x4_t v = vld4q_u8(p);
    vst4q_u8(o, uint8x16x4_t{{vandq_u8(v.val[0], keep), vandq_u8(v.val[1], keep), vandq_u8(v.val[2], keep),
                              vandq_u8(v.val[3], keep)}});
  }
  // Whether a byte of the 64 from p is c: loaded as quarters, as any order
  // serves, and the words of the narrowed compares or-ed in core registers.
  BYTETOOLS_LANES_INLINE static bool any64_eq(const unsigned char* p, char c) {
    const uint8x16x4_t v = vld4q_u8(p);
    const V k = splat(c);
    const V both = vorrq_u8(
        vorrq_u8(vceqq_u8(v.val[0], k), vceqq_u8(v.val[1], k)), vorrq_u8(vceqq_u8(v.val[2], k), vceqq_u8(v.val[3], k)));
    const uint32x2_t n = vreinterpret_u32_u8(vshrn_n_u16(vreinterpretq_u16_u8(both), 4));
    return (vget_lane_u32(n, 0) | vget_lane_u32(n, 1)) != 0;
  }
#endif
  // Lane i + 1 of v in lane i, and the byte at p in the last.
  BYTETOOLS_LANES_INLINE static V next_lane(V v, const unsigned char* p) {
    return vld1q_lane_u8(p, vextq_u8(v, v, 1), 15);
  }
  // The masks of 64 positions so loaded as one bit a position, the first
  // lowest: the four bits of each lane i into one nibble, shifted in from
  // the registers, and the nibbles narrowed together.
  BYTETOOLS_LANES_INLINE static std::uint64_t quarter_bits(const V (&m)[4]) {
    const V t = vsriq_n_u8(vsriq_n_u8(m[3], m[2], 1), vsriq_n_u8(m[1], m[0], 1), 2);
    const V both = vsriq_n_u8(t, t, 4);
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(both), 4)), 0);
  }
};

}  // namespace bytetools
