#include <algorithm>

#include "escape.hpp"
#include "kernels.hpp"

namespace bytetools::viz {
namespace {

// The value of a high hex digit, or -1 for a character that is none.
constexpr std::array<signed char, 256> kHighDigit = [] {
  std::array<signed char, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    t[c] = static_cast<signed char>(digit ? hex_digit_value(static_cast<char>(c)) : -1);
  }
  return t;
}();

// What a low digit counts: its value for a decimal digit, else its code minus 87.
constexpr std::array<unsigned char, 256> kLowDigit = [] {
  std::array<unsigned char, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c >= '0' && c <= '9' ? c - '0' : c - 87);
  return t;
}();

// The byte a caret and a non-hex character stand for.
constexpr std::array<unsigned char, 256> kAfterCaret = [] {
  std::array<unsigned char, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (const NamedControl& n : kNamedControls) {
    t[static_cast<unsigned char>(n.letter)] = static_cast<unsigned char>(n.control);
  }
  return t;
}();

constexpr Kernel<DecodeBlockFn> kDecodeKernels[] = {
#if defined(BYTETOOLS_X86_KERNELS)
    {Isa::avx512, "avx512", decode_block_avx512}, {Isa::avx2, "avx2", decode_block_avx2},
    {Isa::ssse3, "ssse3", decode_block_ssse3},
#endif
#if defined(BYTETOOLS_NEON_KERNELS)
    {Isa::neon, "neon", decode_block_neon},
#endif
    {Isa::scalar, "scalar", decode_block_scalar},
};

}  // namespace

// Random bytes make the kind of the next character unpredictable, and a
// walk that decides it character by character mispredicts half the time.
// So the meaning of every position of a block is worked out first, in a
// loop written with masks and no conditional code, which the compiler
// vectorises; the walk then only hops from token to token.
std::size_t decode_block_scalar(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  constexpr std::size_t kBlock = 4096;
  using u8 = unsigned char;
  u8 value[kBlock];
  u8 step[kBlock];  // characters the token takes, plus 4 when it yields a byte
  const unsigned char* in = text.data();
  const std::size_t m = std::min(kBlock, text.size() - kDecodeLookahead);
  const auto mask = [](bool b) { return static_cast<u8>(-static_cast<int>(b)); };
  const auto pick = [](u8 where, u8 a, u8 b) { return static_cast<u8>((a & where) | (b & ~where)); };
  for (std::size_t j = 0; j < m; ++j) {
    const u8 c = in[j];
    const u8 x = in[j + 1];
    const u8 y = in[j + 2];
    const u8 x_digit = mask(static_cast<u8>(x - '0') < 10);
    const u8 x_letter = mask(static_cast<u8>(x - 'a') < 6);
    const u8 hex = x_digit | x_letter;
    const u8 high = pick(x_digit, static_cast<u8>(x - '0'), static_cast<u8>(x - 'a' + 10));
    const u8 low = pick(mask(static_cast<u8>(y - '0') < 10), static_cast<u8>(y - '0'), static_cast<u8>(y - 87));
    u8 named = x;
    for (const NamedControl& n : kNamedControls) {
      named = pick(mask(x == static_cast<u8>(n.letter)), static_cast<u8>(n.control), named);
    }
    const u8 escaped = pick(hex, static_cast<u8>(high * 16 + low), named);
    const u8 caret = mask(c == '^');
    const u8 yields = static_cast<u8>(~mask(c == '\r' || c == '\n') & 4);
    value[j] = pick(caret, escaped, c);
    step[j] = static_cast<u8>(pick(caret, static_cast<u8>(2 + (hex & 1)), 1) + yields);
  }
  std::size_t o = produced;
  std::size_t k = 0;
  while (k < m) {
    out[o] = value[k];
    o += step[k] >> 2;
    k += step[k] & 3;
  }
  produced = o;
  return k;
}

std::span<const Kernel<DecodeBlockFn>> decode_kernels() { return kDecodeKernels; }

const Kernel<DecodeBlockFn>& decode_kernel() {
  static const Kernel<DecodeBlockFn>& chosen = choose_kernel(decode_kernels());
  return chosen;
}

std::size_t Decoder::decode(const unsigned char* in, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    if (state_ == State::ground && n - i > kDecodeLookahead) {
      i += block_({in + i, n - i}, out, o);
      continue;
    }
    // One character through the state machine: near the end of the buffer,
    // where an escape may be cut, and to finish one cut by the last call.
    const unsigned char c = in[i++];
    switch (state_) {
      case State::ground:
        if (c == '^') {
          state_ = State::caret;
        } else if (c != '\r' && c != '\n') {
          out[o++] = c;
        }
        break;
      case State::caret:
        if (kHighDigit[c] >= 0) {
          high_ = static_cast<unsigned>(kHighDigit[c]);
          state_ = State::low_digit;
        } else {
          out[o++] = kAfterCaret[c];
          state_ = State::ground;
        }
        break;
      case State::low_digit:
        // The low digit is not checked: a non-digit counts its code minus 87.
        out[o++] = static_cast<unsigned char>(16u * high_ + kLowDigit[c]);
        state_ = State::ground;
        break;
    }
  }
  return o;
}

}  // namespace bytetools::viz
