#include "dispatch.hpp"

#if defined(BYTETOOLS_X86_KERNELS)
#include <cpuid.h>
#endif

namespace bytetools {
namespace {

struct Features {
  bool sse2 = false;
  bool ssse3 = false;
  bool avx2 = false;
  // With the byte, word and byte-permute instructions of AVX-512, and the
  // bit count.
  bool avx512vbmi2 = false;
};

#if defined(BYTETOOLS_X86_KERNELS)
// The extended registers are usable only where the system saves them.
unsigned long long enabled_state() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}

Features detect() {
  Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.sse2 = (d >> 26) & 1;
  f.ssse3 = (c >> 9) & 1;
  const bool popcnt = (c >> 23) & 1;
  const bool os_saves_ymm = ((c >> 27) & 1) && (enabled_state() & 6) == 6;
  const bool avx = ((c >> 28) & 1) && os_saves_ymm;
  if (avx && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    f.avx2 = (b >> 5) & 1;
    // The mask registers and both halves of the 32 wide registers.
    const bool os_saves_zmm = (enabled_state() & 0xE6) == 0xE6;
    f.avx512vbmi2 = os_saves_zmm && popcnt && ((b >> 16) & 1) && ((b >> 30) & 1) && ((c >> 1) & 1) && ((c >> 6) & 1);
  }
  return f;
}
#else
Features detect() { return {}; }
#endif

}  // namespace

bool cpu_supports(Isa isa) {
  static const Features f = detect();
  switch (isa) {
    case Isa::scalar: return true;
    case Isa::sse2: return f.sse2;
    case Isa::ssse3: return f.ssse3;
    case Isa::avx2: return f.avx2;
    case Isa::avx512vbmi2: return f.avx512vbmi2;
  }
  return false;
}

}  // namespace bytetools
