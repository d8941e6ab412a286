#include "text_stop.hpp"

#include <cstring>

namespace bytetools {
namespace {

constexpr Kernel<TextStopFn> kTextStopKernels[] = {
#if defined(BYTETOOLS_X86_KERNELS)
    {Isa::avx2, "avx2", text_stop_avx2},
    {Isa::sse2, "sse2", text_stop_sse2},
#endif
#if defined(BYTETOOLS_NEON_KERNELS)
    {Isa::neon, "neon", text_stop_neon},
#endif
    {Isa::scalar, "scalar", text_stop_scalar},
};

}  // namespace

// The C library's search for one byte is the fastest the system has for
// it: the CR first, then the Ctrl-Z only before it.
const unsigned char* text_stop_scalar(const unsigned char* p, const unsigned char* end) {
  const auto n = static_cast<std::size_t>(end - p);
  const void* cr = std::memchr(p, '\r', n);
  const auto* limit = cr != nullptr ? static_cast<const unsigned char*>(cr) : end;
  const void* z = std::memchr(p, kCtrlZ, static_cast<std::size_t>(limit - p));
  return z != nullptr ? static_cast<const unsigned char*>(z) : limit;
}

std::span<const Kernel<TextStopFn>> text_stop_kernels() { return kTextStopKernels; }

const Kernel<TextStopFn>& text_stop_kernel() {
  static const Kernel<TextStopFn>& chosen = choose_kernel(text_stop_kernels());
  return chosen;
}

}  // namespace bytetools
