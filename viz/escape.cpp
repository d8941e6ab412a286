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

// Decodes a block of up to 4096 positions (a multiple of 64, each with two
// characters after it), starting where an escape may begin. The meaning of
// every position is worked out first with no step depending on the one
// before; then the token starts of each 64 positions come from bit masks,
// only a carry of the escape that runs on linking one word to the next.
// Writes up to 8 bytes past its output, never past the characters consumed.
// Returns the characters consumed (the last escape may end past the block).
__attribute__((target("ssse3"))) std::size_t decode_words(const unsigned char* in, std::size_t n,
                                                           unsigned char* out, std::size_t& o_ref) {
  constexpr std::size_t kWords = 64;
  const std::size_t words = std::min(kWords, (n - 2) / 64);
  alignas(16) unsigned char value[kWords * 64];
  std::uint64_t carets[kWords], hex_after[kWords], line_ends[kWords];

  const auto set = [](char c) { return _mm_set1_epi8(c); };
  // "v - base < count" as bytes without sign, with a signed compare.
  const auto in_range = [](__m128i v, char base, int count) {
    const __m128i shifted = _mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8(base)), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + count)));
  };
  const __m128i low_nibbles = set(0x0F);
  // N, R, T and F differ in their low nibbles: the letter for each, and the
  // bits that turn it into its control.
  const __m128i named_letters = _mm_setr_epi8(0, 0, 'R', 0, 'T', 0, 'F', 0, 0, 0, 0, 0, 0, 0, 'N', 0);
  const __m128i named_flips = _mm_setr_epi8(0, 0, 'R' ^ '\r', 0, 'T' ^ '\t', 0, 'F' ^ '\f', 0, 0, 0, 0, 0, 0, 0, 'N' ^ '\n', 0);
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t caret_bits = 0, hex_bits = 0, line_end_bits = 0;
    for (std::size_t q = 0; q < 4; ++q) {
      const std::size_t j = w * 64 + q * 16;
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 1));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 2));
      const __m128i caret = _mm_cmpeq_epi8(c, set('^'));
      const __m128i x_digit = in_range(x, '0', 10);
      const __m128i x_hex = _mm_or_si128(x_digit, in_range(x, 'a', 6));
      const __m128i line_end = _mm_or_si128(_mm_cmpeq_epi8(c, set('\r')), _mm_cmpeq_epi8(c, set('\n')));
      caret_bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(caret))) << (16 * q);
      hex_bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x_hex))) << (16 * q);
      line_end_bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(line_end))) << (16 * q);
      // The byte each position would yield as the start of a token. A
      // digit counts its value; any other character its code minus 87,
      // which is the value of a to f.
      const __m128i high = _mm_sub_epi8(_mm_sub_epi8(x, set('0')), _mm_andnot_si128(x_digit, set(39)));
      const __m128i y_digit = in_range(y, '0', 10);
      const __m128i low = _mm_sub_epi8(_mm_sub_epi8(y, set('0')), _mm_andnot_si128(y_digit, set(39)));
      // high * 16 in bytes: the mask drops what the 16-bit shift moves across.
      const __m128i hex_value = _mm_add_epi8(_mm_and_si128(_mm_slli_epi16(high, 4), set(static_cast<char>(0xF0))), low);
      const __m128i x_low = _mm_and_si128(x, low_nibbles);
      const __m128i is_named = _mm_cmpeq_epi8(_mm_shuffle_epi8(named_letters, x_low), x);
      const __m128i named = _mm_xor_si128(x, _mm_and_si128(is_named, _mm_shuffle_epi8(named_flips, x_low)));
      const __m128i escaped = _mm_or_si128(_mm_and_si128(x_hex, hex_value), _mm_andnot_si128(x_hex, named));
      _mm_store_si128(reinterpret_cast<__m128i*>(value + j),
                      _mm_or_si128(_mm_and_si128(caret, escaped), _mm_andnot_si128(caret, c)));
    }
    carets[w] = caret_bits;
    hex_after[w] = hex_bits;
    line_ends[w] = line_end_bits;
  }

  std::size_t o = o_ref;
  unsigned carry = 0;  // positions at the start of the word taken by the escape before
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t c = carets[w], h = hex_after[w];
    const std::uint64_t inside = ((std::uint64_t{1} << carry) - 1) | (c << 1) | ((c & h) << 2);
    std::uint64_t starts;
    if ((c & inside) == 0) [[likely]] {
      starts = ~inside;
      const std::uint64_t caret_starts = starts & c;
      carry = static_cast<unsigned>(caret_starts >> 63) * (1 + static_cast<unsigned>(h >> 63)) +
              static_cast<unsigned>((caret_starts & h) >> 62 & 1);
    } else {
      // A caret inside an escape ("^^", or a caret as a low digit): walk the tokens.
      starts = 0;
      unsigned j = carry;
      while (j < 64) {
        starts |= std::uint64_t{1} << j;
        j += (c >> j) & 1 ? 2 + static_cast<unsigned>((h >> j) & 1) : 1;
      }
      carry = j - 64;
    }
    const std::uint64_t yields = starts & ~line_ends[w];
    for (std::size_t k = 0; k < 8; ++k) {
      const unsigned m = static_cast<unsigned>(yields >> (8 * k)) & 0xFF;
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value + w * 64 + k * 8));
      const __m128i g = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGather[m].data()));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_shuffle_epi8(v, g));
      o += kCount[m];
    }
  }
  o_ref = o;
  return words * 64 + carry;
}
#endif

}  // namespace

std::size_t Decoder::decode(const unsigned char* in, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    if (state_ == State::ground && n - i > 2) {
#if defined(BYTETOOLS_VIZ_SSSE3)
      if (n - i >= 66 && __builtin_cpu_supports("ssse3")) {
        i += decode_words(in + i, n - i, out, o);
        continue;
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
