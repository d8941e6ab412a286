// The stops of text-mode input with AVX2: two compares a register of 32.
#include "lanes_avx2.hpp"

#include <bit>

#include "text_stop_walk.hpp"

namespace bytetools {
namespace {

struct Avx2Stops {
  using L = Avx2Lanes;
  static constexpr int kWidth = L::kLanes;
  L::V cr = L::splat('\r');
  L::V ctrl_z = L::splat(static_cast<char>(kCtrlZ));
  BYTETOOLS_TARGET_INLINE(avx2) L::V stops(const unsigned char* p) const {
    const L::V v = L::load(p);
    return L::or_(L::eq(v, cr), L::eq(v, ctrl_z));
  }
  BYTETOOLS_TARGET_INLINE(avx2) static L::V or_(L::V a, L::V b) { return L::or_(a, b); }
  // testz gives 1 when m AND m is all zero, so 0 means some lane is set.
  BYTETOOLS_TARGET_INLINE(avx2) static bool any(L::V m) { return _mm256_testz_si256(m, m) == 0; }
  // Bit i of the mask stands for byte i, so the lowest set bit is the earliest stop: 0x20 gives 5.
  // An empty mask would give 32, one past the last lane, so a stop must be known first.
  BYTETOOLS_TARGET_INLINE(avx2) static unsigned first(L::V m) {
    return static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(_mm256_movemask_epi8(m))));
  }
};

}  // namespace

BYTETOOLS_TARGET(avx2)
const unsigned char* text_stop_avx2(const unsigned char* p, const unsigned char* end) {
  return text_stop_walk::find_stop(Avx2Stops{}, p, end);
}

}  // namespace bytetools
