// The choice of kernels. An engine's work is done by a kernel: a function
// from an input span to an output span, in a scalar version that is the
// reference and in versions for instruction sets, each in a file named for
// its set. An engine lists its kernels best first, the scalar one last, and
// the best one the processor can run is taken once, at start-up, unless
// BYTETOOLS_KERNEL names another one that it can run.
#pragma once

#include <span>
#include <string_view>

namespace bytetools {

// An instruction set a kernel may need. A new set is a value here, its
// detection in dispatch.cpp and its kernels' entries in the engines' lists.
enum class Isa : unsigned char { scalar, sse2, ssse3, avx2, avx512vbmi2, neon };

// Whether this processor (and its operating system) runs code for isa. A
// build without instruction-set kernels reports the scalar set alone.
bool cpu_supports(Isa isa);

template <class Fn>
struct Kernel {
  Isa isa;
  std::string_view name;
  Fn fn;
};

// The kernel named `forced` when the list has it and the processor runs it,
// else the first kernel of the list that the processor runs; the list ends
// with a scalar kernel, which every processor can. A name that does not
// apply changes nothing, so a forced run never writes other bytes.
template <class Fn>
const Kernel<Fn>& pick_kernel(std::span<const Kernel<Fn>> list, std::string_view forced) {
  for (const Kernel<Fn>& k : list) {
    if (k.name == forced && cpu_supports(k.isa)) return k;
  }
  for (const Kernel<Fn>& k : list) {
    if (cpu_supports(k.isa)) return k;
  }
  return list.back();
}

// The value of BYTETOOLS_KERNEL, read once; empty when it is not set. It
// forces a kernel, for tests and for narrowing down a reported fault. A
// name that is none of kernel_names() is said, once, on standard error.
std::string_view forced_kernel();

// The names of this build's kernels, as the engines' lists name them.
std::span<const std::string_view> kernel_names();

// The kernel an engine runs: the pick for this processor and the forced name.
template <class Fn>
const Kernel<Fn>& choose_kernel(std::span<const Kernel<Fn>> list) {
  return pick_kernel(list, forced_kernel());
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
