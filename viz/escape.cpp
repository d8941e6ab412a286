#include "escape.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define BYTETOOLS_VIZ_SSSE3 1
#include <tmmintrin.h>
#endif

namespace bytetools::viz {
namespace {

// The value of a high hex digit, or -1 for a character that is none.
constexpr std::array<signed char, 256> kHighDigit = [] {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = -1;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<signed char>(c - 'a' + 10);
  return t;
}();

// What a low digit counts: its value for a decimal digit, else its code minus 87.
constexpr std::array<unsigned char, 256> kLowDigit = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c >= '0' && c <= '9' ? c - '0' : c - 87);
  return t;
}();

// The byte a caret and a non-hex character stand for.
constexpr std::array<unsigned char, 256> kAfterCaret = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  t['N'] = '\n';
  t['R'] = '\r';
  t['T'] = '\t';
  t['F'] = '\f';
  return t;
}();

// For each of n positions (each with two characters after it): the byte the
// token starting there yields, and its length plus 4 when it yields one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
__attribute__((target_clones("avx2", "default")))
#endif
void classify(const unsigned char* in, std::size_t n, unsigned char* value, unsigned char* step) {
  // Written with masks and no conditional code, so that it vectorises.
  using u8 = unsigned char;
  const auto mask = [](bool b) { return static_cast<u8>(-static_cast<int>(b)); };
  const auto pick = [](u8 m, u8 a, u8 b) { return static_cast<u8>((a & m) | (b & ~m)); };
  for (std::size_t j = 0; j < n; ++j) {
    const u8 c = in[j];
    const u8 x = in[j + 1];
    const u8 y = in[j + 2];
    const u8 x_digit = mask(static_cast<u8>(x - '0') < 10);
    const u8 x_letter = mask(static_cast<u8>(x - 'a') < 6);
    const u8 hex = x_digit | x_letter;
    const u8 high = pick(x_digit, static_cast<u8>(x - '0'), static_cast<u8>(x - 'a' + 10));
    const u8 low = pick(mask(static_cast<u8>(y - '0') < 10), static_cast<u8>(y - '0'), static_cast<u8>(y - 87));
    u8 named = pick(mask(x == 'N'), '\n', x);
    named = pick(mask(x == 'R'), '\r', named);
    named = pick(mask(x == 'T'), '\t', named);
    named = pick(mask(x == 'F'), '\f', named);
    const u8 escaped = pick(hex, static_cast<u8>(high * 16 + low), named);
    const u8 caret = mask(c == '^');
    const u8 yields = static_cast<u8>(~mask(c == '\r' || c == '\n') & 4);
    value[j] = pick(caret, escaped, c);
    step[j] = static_cast<u8>(pick(caret, static_cast<u8>(2 + (hex & 1)), 1) + yields);
  }
}

#if defined(BYTETOOLS_VIZ_SSSE3)
// For each set of eight positions (a bit each): the shuffle that gathers
// those positions to the front, in order.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kGather = [] {
  std::array<std::array<std::uint8_t, 8>, 256> t{};
  for (std::size_t m = 0; m < 256; ++m) {
    std::size_t o = 0;
    for (std::uint8_t j = 0; j < 8; ++j) {
      if ((m >> j) & 1) t[m][o++] = j;
    }
    while (o < 8) t[m][o++] = 0x80;
  }
  return t;
}();

// How many of the eight positions are set (the processor may lack a count instruction).
constexpr std::array<std::uint8_t, 256> kCount = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t m = 0; m < 256; ++m) t[m] = static_cast<std::uint8_t>(std::popcount(m));
  return t;
}();

// Decodes windows of 16 characters while 18 are left (a token that starts in
// a window may need two characters after it), starting where an escape may
// begin. Writes up to 16 bytes past the output of a window, never past the
// characters consumed. Returns the characters consumed; o advances.
__attribute__((target("ssse3"))) std::size_t decode_windows(const unsigned char* in, std::size_t n,
                                                             unsigned char* out, std::size_t& o_ref) {
  std::size_t i = 0;
  std::size_t o = o_ref;
  const auto set = [](char c) { return _mm_set1_epi8(c); };
  // Unsigned "v - base < count" with signed compares, by moving the range to the bottom.
  const auto in_range = [](__m128i v, char base, int count) {
    const __m128i shifted = _mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8(base)), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + count)));
  };
  while (n - i >= 18) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 2));
    const __m128i caret = _mm_cmpeq_epi8(c, set('^'));
    const __m128i x_digit = in_range(x, '0', 10);
    const __m128i x_letter = in_range(x, 'a', 6);
    const __m128i x_hex = _mm_or_si128(x_digit, x_letter);
    const auto carets = static_cast<unsigned>(_mm_movemask_epi8(caret));
    const auto hex_after = static_cast<unsigned>(_mm_movemask_epi8(x_hex));
    const auto line_ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, set('\r')), _mm_cmpeq_epi8(c, set('\n')))));

    // Positions taken by the escape of the caret one or two before them.
    const unsigned inside = ((carets << 1) | ((carets & hex_after) << 2)) & 0xFFFF;
    unsigned starts = ~inside & 0xFFFF;
    if ((carets & inside) != 0) [[unlikely]] {
      // A caret inside an escape ("^^", or a caret as a low digit): walk the tokens.
      starts = 0;
      for (unsigned j = 0; j < 16;) {
        starts |= 1u << j;
        j += (carets >> j) & 1 ? 2 + ((hex_after >> j) & 1) : 1;
      }
    }
    // A token that runs past the window is left for the next one.
    std::size_t consumed = 16;
    if ((starts & carets) >> 15) {
      consumed = 15;
    } else if (((starts & carets & hex_after) >> 14) & 1) {
      consumed = 14;
    }
    const unsigned yields = starts & ~line_ends & ((1u << consumed) - 1);

    // Every position's byte as if a token started there (as classify).
    const __m128i high = _mm_or_si128(_mm_and_si128(x_digit, _mm_sub_epi8(x, set('0'))),
                                      _mm_andnot_si128(x_digit, _mm_sub_epi8(x, set('a' - 10))));
    const __m128i y_digit = in_range(y, '0', 10);
    const __m128i low = _mm_or_si128(_mm_and_si128(y_digit, _mm_sub_epi8(y, set('0'))),
                                     _mm_andnot_si128(y_digit, _mm_sub_epi8(y, set(87))));
    // high * 16 + low, in bytes: a 16-bit shift cannot carry into the next byte after the mask.
    const __m128i hex_value = _mm_add_epi8(_mm_and_si128(_mm_slli_epi16(high, 4), set(static_cast<char>(0xF0))), low);
    // N, R, T and F turn into their controls by flipping bits; any other x stands for itself.
    const auto flip = [&x, &set](char letter, char control) {
      return _mm_and_si128(_mm_cmpeq_epi8(x, set(letter)), set(static_cast<char>(letter ^ control)));
    };
    const __m128i named = _mm_xor_si128(x, _mm_or_si128(_mm_or_si128(flip('N', '\n'), flip('R', '\r')),
                                                        _mm_or_si128(flip('T', '\t'), flip('F', '\f'))));
    const __m128i escaped = _mm_or_si128(_mm_and_si128(x_hex, hex_value), _mm_andnot_si128(x_hex, named));
    const __m128i value = _mm_or_si128(_mm_and_si128(caret, escaped), _mm_andnot_si128(caret, c));

    // The bytes of the tokens that yield one, gathered eight positions at a time.
    const unsigned low_mask = yields & 0xFF, high_mask = yields >> 8;
    std::uint64_t gather_low, gather_high;
    std::memcpy(&gather_low, kGather[low_mask].data(), 8);
    std::memcpy(&gather_high, kGather[high_mask].data(), 8);
    const __m128i shuffle = _mm_add_epi8(_mm_set_epi64x(static_cast<long long>(gather_high), static_cast<long long>(gather_low)),
                                         _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8));
    const __m128i gathered = _mm_shuffle_epi8(value, shuffle);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), gathered);
    o += kCount[low_mask];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_unpackhi_epi64(gathered, gathered));
    o += kCount[high_mask];
    i += consumed;
  }
  o_ref = o;
  return i;
}
#endif

}  // namespace

std::size_t Decoder::decode(const unsigned char* in, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    if (state_ == State::ground && n - i > 2) {
#if defined(BYTETOOLS_VIZ_SSSE3)
      if (n - i >= 18 && __builtin_cpu_supports("ssse3")) {
        i += decode_windows(in + i, n - i, out, o);
        if (n - i <= 2) continue;
      }
#endif
      i += decode_block(in + i, n - i, out, o);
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

// Random bytes make the kind of the next character unpredictable, and a
// walk that decides it character by character mispredicts half the time.
// So the meaning of every position of a block is worked out first, in a
// loop the compiler vectorises; the walk then only hops from token to token.
// Every position used has two characters after it, so whole escapes only.
// Returns the characters consumed; the tokens end within the n given.
std::size_t Decoder::decode_block(const unsigned char* in, std::size_t n, unsigned char* out, std::size_t& o) {
  constexpr std::size_t kBlock = 4096;
  unsigned char value[kBlock];
  unsigned char step[kBlock];  // characters the token takes, plus 4 when it yields a byte
  const std::size_t m = std::min(kBlock, n - 2);
  classify(in, m, value, step);
  std::size_t k = 0;
  while (k < m) {
    out[o] = value[k];
    o += step[k] >> 2;
    k += step[k] & 3;
  }
  return k;
}

}  // namespace bytetools::viz
