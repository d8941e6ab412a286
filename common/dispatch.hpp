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

// An instruction set a kernel may need, by the name its kernels have in the
// engines' lists and in BYTETOOLS_KERNEL. A new set is a value here, its
// target string below, its detection in dispatch.cpp and its kernels'
// entries in the engines' lists.
enum class Isa : unsigned char { scalar, sse2, ssse3, avx2, avx512, neon };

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

// The compiler's name for each set of Isa that needs one, by the set's own
// name. The AVX-512 kernels take the byte, word and byte-permute
// instructions and their compress and expand, and the bit count.
#define BYTETOOLS_ISA_sse2 "sse2"
#define BYTETOOLS_ISA_ssse3 "ssse3"
#define BYTETOOLS_ISA_avx2 "avx2"
#define BYTETOOLS_ISA_avx512 "avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"
// NEON needs one on 32-bit ARM alone, where a processor may lack it.
#if defined(__arm__)
#define BYTETOOLS_ISA_neon "fpu=neon"
#endif

// Marks a function of an instruction-set file as compiled for that set
// (named as in Isa: BYTETOOLS_TARGET(avx2)), which the files outside it are
// not. The instruction-set files are built only by compilers that know the
// attribute.
// The set may be a macro that names one; it is expanded before its string
// is looked up.
#if defined(__GNUC__)
#define BYTETOOLS_ISA_STRING(set) BYTETOOLS_ISA_STRING_OF(set)
#define BYTETOOLS_ISA_STRING_OF(set) BYTETOOLS_ISA_##set
#define BYTETOOLS_TARGET(set) __attribute__((target(BYTETOOLS_ISA_STRING(set))))
// A helper of such a function, always inlined into it.
#define BYTETOOLS_TARGET_INLINE(set) __attribute__((target(BYTETOOLS_ISA_STRING(set)), always_inline)) inline
#else
#define BYTETOOLS_TARGET(set)
#define BYTETOOLS_TARGET_INLINE(set) inline
#endif
