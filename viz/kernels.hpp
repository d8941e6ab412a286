// The kernels of the escaped-text format, each in a file of its own: the
// scalar ones, which are the reference, and the ones for instruction sets,
// which the lists in encode.cpp and decode.cpp offer to the dispatch (and
// which only the builds for their processors define).
#pragma once

#include "escape.hpp"

namespace bytetools::viz {

unsigned char* encode_plain_scalar(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state);
std::size_t decode_block_scalar(std::span<const unsigned char> in, unsigned char* out, std::size_t& produced);

unsigned char* encode_plain_ssse3(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state);
unsigned char* encode_plain_avx2(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state);
unsigned char* encode_plain_avx512(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state);
unsigned char* encode_plain_neon(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state);
std::size_t decode_block_ssse3(std::span<const unsigned char> in, unsigned char* out, std::size_t& produced);
std::size_t decode_block_avx2(std::span<const unsigned char> in, unsigned char* out, std::size_t& produced);
std::size_t decode_block_avx512(std::span<const unsigned char> in, unsigned char* out, std::size_t& produced);
std::size_t decode_block_neon(std::span<const unsigned char> in, unsigned char* out, std::size_t& produced);

}  // namespace bytetools::viz
