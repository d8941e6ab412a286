#include "dispatch.hpp"

#include <algorithm>
#include <cstdlib>

#include "stream.hpp"

#if defined(BYTETOOLS_X86_KERNELS)
// The C library's header declares its functions with the C type _Bool,
// which clang does not take in C++: a clang build asks the processor.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#endif
#if !defined(CPU_FEATURE_ACTIVE)
#include <cpuid.h>
#endif
#endif

#if defined(BYTETOOLS_NEON_KERNELS) && defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace bytetools {
namespace {

// The instruction sets this processor runs, one bit each.
class Features {
 public:
  void set(Isa isa, bool on) {
    if (on) bits_ |= bit(isa);
  }
  bool has(Isa isa) const { return (bits_ & bit(isa)) != 0; }

 private:
  static unsigned bit(Isa isa) { return 1u << static_cast<unsigned>(isa); }
  unsigned bits_ = bit(Isa::scalar);
};

#if defined(BYTETOOLS_X86_KERNELS) && defined(CPU_FEATURE_ACTIVE)
// The C library has asked the processor at start-up, and knows which
// registers the system saves. Asking again costs a trap to the hypervisor
// per question on a virtual machine, some 6 µs each, at every start.
Features detect() {
  Features f;
  f.set(Isa::sse2, CPU_FEATURE_ACTIVE(SSE2));
  f.set(Isa::ssse3, CPU_FEATURE_ACTIVE(SSSE3));
  f.set(Isa::avx2, CPU_FEATURE_ACTIVE(AVX2));
  // With the byte, word and byte-permute instructions of AVX-512, and the
  // bit count; the AVX-512 kernels also call the AVX2 ones' pieces.
  f.set(Isa::avx512,
        f.has(Isa::avx2) && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
            CPU_FEATURE_ACTIVE(AVX512_VBMI) && CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(POPCNT));
  return f;
}
#elif defined(BYTETOOLS_X86_KERNELS)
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
  f.set(Isa::sse2, (d >> 26) & 1);
  f.set(Isa::ssse3, (c >> 9) & 1);
  const bool popcnt = (c >> 23) & 1;
  const bool os_saves_ymm = ((c >> 27) & 1) && (enabled_state() & 6) == 6;
  const bool avx = ((c >> 28) & 1) && os_saves_ymm;
  if (avx && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    f.set(Isa::avx2, (b >> 5) & 1);
    // The mask registers and both halves of the 32 wide registers; with the
    // byte, word and byte-permute instructions of AVX-512, the bit count,
    // and AVX2, whose kernels' pieces the AVX-512 ones call.
    const bool os_saves_zmm = (enabled_state() & 0xE6) == 0xE6;
    const bool vbmi2 = os_saves_zmm && popcnt && f.has(Isa::avx2) && ((b >> 16) & 1) && ((b >> 30) & 1) &&
                       ((c >> 1) & 1) && ((c >> 6) & 1);
    f.set(Isa::avx512, vbmi2);
  }
  return f;
}
#elif defined(BYTETOOLS_NEON_KERNELS) && defined(__arm__)
// A 32-bit ARM system runs on processors with and without NEON (Debian's
// armhf asks for the floating-point unit alone); the system tells.
Features detect() {
  Features f;
  f.set(Isa::neon, (getauxval(AT_HWCAP) & HWCAP_NEON) != 0);
  return f;
}
#elif defined(BYTETOOLS_NEON_KERNELS)
// Every aarch64 processor has Advanced SIMD.
Features detect() {
  Features f;
  f.set(Isa::neon, true);
  return f;
}
#else
Features detect() { return {}; }
#endif

constexpr std::string_view kKernelNames[] = {
#if defined(BYTETOOLS_X86_KERNELS)
    "avx512", "avx2", "ssse3", "sse2",
#endif
#if defined(BYTETOOLS_NEON_KERNELS)
    "neon",
#endif
    "scalar",
};

// A tester's typo must not pass for a run of the kernel meant: one line,
// and the run goes on with the best kernels.
void say_no_such_kernel(std::string_view name) {
  OutStream err(2, Mode::text, 256);
  err.write("BYTETOOLS_KERNEL=");
  err.write(name);
  err.write(": no such kernel; this build has");
  for (const std::string_view k : kKernelNames) {
    err.write(" ");
    err.write(k);
  }
  err.write(", and runs the best it can\n");
  err.flush();
}

}  // namespace

bool cpu_supports(Isa isa) {
  static const Features f = detect();
  return f.has(isa);
}

std::string_view forced_kernel() {
  static const std::string_view name = [] {
    const char* v = std::getenv("BYTETOOLS_KERNEL");
    const std::string_view n = v != nullptr ? std::string_view(v) : std::string_view();
    if (!n.empty() && std::ranges::find(kKernelNames, n) == std::end(kKernelNames)) say_no_such_kernel(n);
    return n;
  }();
  return name;
}

std::span<const std::string_view> kernel_names() { return kKernelNames; }

}  // namespace bytetools
