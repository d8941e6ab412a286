#include <algorithm>
#include <bit>
#include <cstring>

#include "compare.hpp"

namespace bytetools::bytematch {
namespace {

// Equal stretches are skipped a block at a time with memcmp; a difference
// close by, or within the slice of a block where memcmp saw one, is found a
// word at a time.
constexpr std::size_t kMemcmpBlock = 8192;
constexpr std::size_t kSlice = 64;

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Index of the first unequal byte within the 8 at a and b, or 8.
std::size_t unequal_in_word(const unsigned char* a, const unsigned char* b) {
  const std::uint64_t x = load_word(a) ^ load_word(b);
  if (x == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(x)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(x)) / 8;
  }
}

constexpr Kernel<FirstMismatchFn> kCompareKernels[] = {
#if defined(BYTETOOLS_NEON_KERNELS)
    {Isa::neon, "neon", first_mismatch_neon},
#endif
    {Isa::scalar, "scalar", first_mismatch_scalar},
};

constexpr Kernel<CountNewlinesFn> kNewlineKernels[] = {
#if defined(BYTETOOLS_NEON_KERNELS)
    {Isa::neon, "neon", count_newlines_neon},
#endif
    {Isa::scalar, "scalar", count_newlines_scalar},
};

}  // namespace

std::size_t first_mismatch_scalar(const unsigned char* a, const unsigned char* b, std::size_t n) {
  std::size_t i = 0;
  for (const std::size_t near = std::min(n, kSlice); i + 8 <= near; i += 8) {
    if (const std::size_t k = unequal_in_word(a + i, b + i); k < 8) return i + k;
  }
  while (n - i >= kMemcmpBlock && std::memcmp(a + i, b + i, kMemcmpBlock) == 0) i += kMemcmpBlock;
  while (n - i >= kSlice && std::memcmp(a + i, b + i, kSlice) == 0) i += kSlice;
  for (; i + 8 <= n; i += 8) {
    if (const std::size_t k = unequal_in_word(a + i, b + i); k < 8) return i + k;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Newline bytes among n. The lanes of byte counters let the loop run on
// vector registers; they are emptied before any of them can overflow.
std::int64_t count_newlines_scalar(const unsigned char* p, std::size_t n) {
  const void* first = std::memchr(p, '\n', n);
  if (first == nullptr) return 0;
  std::size_t i = static_cast<std::size_t>(static_cast<const unsigned char*>(first) - p);
  constexpr std::size_t kLanes = 32;
  constexpr std::size_t kRun = 255 * kLanes;
  std::size_t count = 0;
  while (n - i >= kLanes) {
    const std::size_t run = std::min((n - i) / kLanes * kLanes, kRun);
    unsigned char lanes[kLanes] = {};
    for (std::size_t j = 0; j < run; j += kLanes) {
      for (std::size_t t = 0; t < kLanes; ++t) lanes[t] = static_cast<unsigned char>(lanes[t] + (p[i + j + t] == '\n'));
    }
    for (const unsigned char c : lanes) count += c;
    i += run;
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return static_cast<std::int64_t>(count);
}

std::span<const Kernel<FirstMismatchFn>> compare_kernels() { return kCompareKernels; }

const Kernel<FirstMismatchFn>& compare_kernel() {
  static const Kernel<FirstMismatchFn>& chosen = choose_kernel(compare_kernels());
  return chosen;
}

std::span<const Kernel<CountNewlinesFn>> newline_kernels() { return kNewlineKernels; }

const Kernel<CountNewlinesFn>& newline_kernel() {
  static const Kernel<CountNewlinesFn>& chosen = choose_kernel(newline_kernels());
  return chosen;
}

}  // namespace bytetools::bytematch
