// The search for text-mode input's stops written once over a set's probe:
// S::kWidth bytes a register, s.stops(p) the mask of the CRs and Ctrl-Zs
// among the bytes at p, S::any and S::first (the first lane set) on such a
// mask. The probe is made once a call and holds its constants in registers. Four registers a step, then one; the last
// bytes by a load that ends at the end and overlaps lanes already found clear, or one by one when the whole range is
// shorter than a register.
//
// A kernel file includes it after its lanes, which define
// BYTETOOLS_LANES_INLINE.
#pragma once

#if !defined(BYTETOOLS_LANES_INLINE)
#error "a kernel file includes its lanes before the walk"
#endif

#include <cstddef>

#include "text_stop.hpp"

namespace bytetools::text_stop_walk {

template <class S>
BYTETOOLS_LANES_INLINE const unsigned char* find_stop(const S& s, const unsigned char* p, const unsigned char* end) {
  constexpr std::ptrdiff_t w = S::kWidth;
  const unsigned char* const start = p;
  if (end - p >= 4 * w) {
    const unsigned char* const last = end - 4 * w;
    do {
      const auto a = s.stops(p), b = s.stops(p + w), c = s.stops(p + 2 * w), d = s.stops(p + 3 * w);
      if (S::any(S::or_(S::or_(a, b), S::or_(c, d)))) {
        if (S::any(a)) return p + S::first(a);
        if (S::any(b)) return p + w + S::first(b);
        if (S::any(c)) return p + 2 * w + S::first(c);
        return p + 3 * w + S::first(d);
      }
      p += 4 * w;
    } while (p <= last);
  }
  while (end - p >= w) {
    const auto m = s.stops(p);
    if (S::any(m)) return p + S::first(m);
    p += w;
  }
  if (p == end) return end;
  if (end - start >= w) {
    const auto m = s.stops(end - w);
    return S::any(m) ? end - w + S::first(m) : end;
  }
  while (p < end && *p != '\r' && *p != kCtrlZ) ++p;
  return p;
}

}  // namespace bytetools::text_stop_walk
