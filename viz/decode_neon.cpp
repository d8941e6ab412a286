// The reader with NEON: the word walk with 16-lane instructions, the masks
// of a word from pairwise sums of bit weights, the gather by vtbl.
#include <arm_neon.h>

#include <cstdint>

#define BYTETOOLS_WALK_INLINE __attribute__((always_inline)) inline
#include "decode_words.hpp"

namespace bytetools::viz {
namespace {

struct NeonLanes {
  using V = uint8x16_t;
  static V load(const void* p) { return vld1q_u8(static_cast<const std::uint8_t*>(p)); }
  static void store(void* p, V v) { vst1q_u8(static_cast<std::uint8_t*>(p), v); }
  static V splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }
  static V eq(V a, V b) { return vceqq_u8(a, b); }
  static V in_range(V v, char base, int count) {
    return vcltq_u8(vsubq_u8(v, splat(base)), vdupq_n_u8(static_cast<std::uint8_t>(count)));
  }
  static V or_(V a, V b) { return vorrq_u8(a, b); }
  static V and_(V a, V b) { return vandq_u8(a, b); }
  static V xor_(V a, V b) { return veorq_u8(a, b); }
  static V andnot(V mask, V v) { return vbicq_u8(v, mask); }
  static V add(V a, V b) { return vaddq_u8(a, b); }
  static V sub(V a, V b) { return vsubq_u8(a, b); }
  static V shl4(V v) { return vshlq_n_u8(v, 4); }
  static V lookup(V table, V index) { return vqtbl1q_u8(table, index); }
  static V select(V mask, V yes, V no) { return vbslq_u8(mask, yes, no); }
  // Each lane's bit weight, summed pairwise until each byte holds the bits
  // of eight positions, the first position lowest.
  static std::uint64_t mask64(const V (&m)[4]) {
    const V weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const V a = vpaddq_u8(vandq_u8(m[0], weights), vandq_u8(m[1], weights));
    const V b = vpaddq_u8(vandq_u8(m[2], weights), vandq_u8(m[3], weights));
    const V ab = vpaddq_u8(a, b);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(ab, ab)), 0);
  }
  static void gather8(const unsigned char* value, const std::uint8_t* shuffle, unsigned char* out) {
    vst1_u8(out, vtbl1_u8(vld1_u8(value), vld1_u8(shuffle)));
  }
};

}  // namespace

std::size_t decode_block_neon(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  return word_walk::decode_words<NeonLanes>(text, out, produced);
}

}  // namespace bytetools::viz
