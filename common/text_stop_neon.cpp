// The stops of text-mode input with NEON: one lookup a register in a table
// of 32 entries that marks the CR and the Ctrl-Z (any byte from 32 up is
// outside it and looks up zero).
#include "lanes_neon.hpp"

#include "text_stop_walk.hpp"

namespace bytetools {
namespace {

struct NeonStops {
  using L = NeonLanes;
  static constexpr int kWidth = L::kLanes;
  BYTETOOLS_NEON_INLINE static L::V stops(const unsigned char* p) {
    const uint8x16x2_t marks = {{L::V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0},
                                 L::V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}}};
    return L::lookup32(marks, L::load(p));
  }
  BYTETOOLS_NEON_INLINE static L::V or_(L::V a, L::V b) { return L::or_(a, b); }
  BYTETOOLS_NEON_INLINE static bool any(L::V m) { return !L::none(m); }
  BYTETOOLS_NEON_INLINE static unsigned first(L::V m) { return L::first(m); }
};

}  // namespace

BYTETOOLS_NEON_TARGET
const unsigned char* text_stop_neon(const unsigned char* p, const unsigned char* end) {
  return text_stop_walk::find_stop<NeonStops>(p, end);
}

}  // namespace bytetools
