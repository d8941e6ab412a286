// The stops of text-mode input: the first carriage return (CR LF reads as
// LF) or Ctrl-Z (0x1A, which ends the input) of a buffer, found in one pass
// over it. A kernel of its own, chosen by the dispatch like an engine's:
// the scalar one, which is the reference, and ones for instruction sets,
// each in a file named for its set.
#pragma once

#include <span>

#include "dispatch.hpp"

namespace bytetools {

inline constexpr unsigned char kCtrlZ = 0x1A;

// The first CR or Ctrl-Z in [p, end), or end when there is none. It reads
// no byte outside the range.
using TextStopFn = const unsigned char* (*)(const unsigned char* p, const unsigned char* end);

const unsigned char* text_stop_scalar(const unsigned char* p, const unsigned char* end);
const unsigned char* text_stop_sse2(const unsigned char* p, const unsigned char* end);
const unsigned char* text_stop_avx2(const unsigned char* p, const unsigned char* end);
const unsigned char* text_stop_neon(const unsigned char* p, const unsigned char* end);

std::span<const Kernel<TextStopFn>> text_stop_kernels();
const Kernel<TextStopFn>& text_stop_kernel();

}  // namespace bytetools
