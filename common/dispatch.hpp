// The choice of kernels. An engine's work is done by a kernel: a function
// from an input span to an output span, in a scalar version that is the
// reference and in versions for instruction sets, each in a file named for
// its set. An engine lists its kernels best first, the scalar one last, and
// the best one the processor can run is taken once, at start-up.
#pragma once

#include <span>
#include <string_view>

namespace bytetools {

enum class Isa : unsigned char { scalar, sse2, ssse3, avx2, avx512vbmi2 };

// Whether this processor (and its operating system) runs code for isa. A
// build without instruction-set kernels reports the scalar set alone.
bool cpu_supports(Isa isa);

template <class Fn>
struct Kernel {
  Isa isa;
  std::string_view name;
  Fn fn;
};

// The first kernel of the list that the processor can run; the list ends
// with a scalar kernel, which every processor can.
template <class Fn>
const Kernel<Fn>& best_kernel(std::span<const Kernel<Fn>> list) {
  for (const Kernel<Fn>& k : list) {
    if (cpu_supports(k.isa)) return k;
  }
  return list.back();
}

}  // namespace bytetools

// Marks a function of an instruction-set file as compiled for that set,
// which the files outside it are not. The instruction-set files are built
// only by compilers that know the attribute.
#if defined(__GNUC__)
#define BYTETOOLS_TARGET(set) __attribute__((target(set)))
// A helper of such a function, always inlined into it.
#define BYTETOOLS_TARGET_INLINE(set) __attribute__((target(set), always_inline)) inline
#else
#define BYTETOOLS_TARGET(set)
#define BYTETOOLS_TARGET_INLINE(set) inline
#endif
