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
std::size_t first_mismatch_neon(const unsigned char* a, const unsigned char* b, std::size_t n);  // aarch64 builds only
std::span<const Kernel<FirstMismatchFn>> compare_kernels();
const Kernel<FirstMismatchFn>& compare_kernel();

std::int64_t count_newlines(const unsigned char* p, std::size_t n);

}  // namespace bytetools::bytematch
