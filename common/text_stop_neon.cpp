// The stops of text-mode input with NEON. On aarch64 one lookup a
// register: each byte less 13 indexes a table of 16 entries that marks 0
// (the CR, 13) and 13 (the Ctrl-Z, 26), and a byte that is not from 13 to
// 28 indexes outside it and looks up zero. ARMv7 looks up eight bytes at a
// time, from a table in two registers that its compiler copies for every
// lookup, so there two compares do it.
#include "lanes_neon.hpp"

#include "text_stop_walk.hpp"

namespace bytetools {
namespace {

struct NeonStops {
  using L = NeonLanes;
  static constexpr int kWidth = L::kLanes;
#if defined(__aarch64__)
  static_assert('\r' == 13 && kCtrlZ == 13 + 13);
  L::V marks = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0};
  L::V cr = L::splat('\r');
  BYTETOOLS_NEON_INLINE L::V stops(const unsigned char* p) const { return L::lookup(marks, L::sub(L::load(p), cr)); }
  // By the pairwise maximum, whose low half a compare of one general
  // register then tests.
  BYTETOOLS_NEON_INLINE static bool any(L::V m) {
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpmaxq_u8(m, m)), 0) != 0;
  }
#else
  L::V cr = L::splat('\r');
  L::V ctrl_z = L::splat(static_cast<char>(kCtrlZ));
  BYTETOOLS_NEON_INLINE L::V stops(const unsigned char* p) const {
    const L::V v = L::load(p);
    return L::or_(L::eq(v, cr), L::eq(v, ctrl_z));
  }
  BYTETOOLS_NEON_INLINE static bool any(L::V m) {
    const uint32x2_t halves = vreinterpret_u32_u8(vorr_u8(vget_low_u8(m), vget_high_u8(m)));
    return (vget_lane_u32(halves, 0) | vget_lane_u32(halves, 1)) != 0;
  }
#endif
  BYTETOOLS_NEON_INLINE static L::V or_(L::V a, L::V b) { return L::or_(a, b); }
  BYTETOOLS_NEON_INLINE static unsigned first(L::V m) { return L::first(m); }
};

}  // namespace

BYTETOOLS_NEON_TARGET
const unsigned char* text_stop_neon(const unsigned char* p, const unsigned char* end) {
  return text_stop_walk::find_stop(NeonStops{}, p, end);
}

}  // namespace bytetools
