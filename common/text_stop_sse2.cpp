// The stops of text-mode input with SSE2: two compares a register.
#include "lanes_sse2.hpp"

#include "text_stop_walk.hpp"

namespace bytetools {
namespace {

struct Sse2Stops {
  using L = Sse2Lanes;
  static constexpr int kWidth = L::kLanes;
  L::V cr = L::splat('\r');
  L::V ctrl_z = L::splat(static_cast<char>(kCtrlZ));
  // Reads a whole register at p, so the walk calls it only where kWidth bytes remain, its last
  // load ending exactly at end.
  BYTETOOLS_TARGET_INLINE(sse2) L::V stops(const unsigned char* p) const {
    const L::V v = L::load(p);
    return L::or_(L::eq(v, cr), L::eq(v, ctrl_z));
  }
  BYTETOOLS_TARGET_INLINE(sse2) static L::V or_(L::V a, L::V b) { return L::or_(a, b); }
  BYTETOOLS_TARGET_INLINE(sse2) static bool any(L::V m) { return L::bits(m) != 0; }
  // Needs a mask with a lane set: the walk tests any() first, or for the fourth register has found
  // the other three clear.
  BYTETOOLS_TARGET_INLINE(sse2) static unsigned first(L::V m) { return L::first(m); }
};

}  // namespace

BYTETOOLS_TARGET(sse2)
const unsigned char* text_stop_sse2(const unsigned char* p, const unsigned char* end) {
  return text_stop_walk::find_stop(Sse2Stops{}, p, end);
}

}  // namespace bytetools
