// bytematch's compare kernel, and the newline count of the pairs it passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dispatch.hpp"

namespace bytetools::bytematch {

// The compare-blocks kernel: the index of the first unequal pair among the
// n at a and b, or n when all are equal.
using FirstMismatchFn = std::size_t (*)(const unsigned char* a, const unsigned char* b, std::size_t n);
std::size_t first_mismatch_scalar(const unsigned char* a, const unsigned char* b, std::size_t n);
std::size_t first_mismatch_neon(const unsigned char* a, const unsigned char* b, std::size_t n);  // ARM builds only
std::span<const Kernel<FirstMismatchFn>> compare_kernels();
const Kernel<FirstMismatchFn>& compare_kernel();

// The newline-count kernel: the newline bytes among the n at p.
using CountNewlinesFn = std::int64_t (*)(const unsigned char* p, std::size_t n);
std::int64_t count_newlines_scalar(const unsigned char* p, std::size_t n);
std::int64_t count_newlines_neon(const unsigned char* p, std::size_t n);  // ARM builds only
std::span<const Kernel<CountNewlinesFn>> newline_kernels();
const Kernel<CountNewlinesFn>& newline_kernel();

inline std::int64_t count_newlines(const unsigned char* p, std::size_t n) { return newline_kernel().fn(p, n); }

}  // namespace bytetools::bytematch
