// The plain layout with AVX-512 and its byte compress, in two passes over a
// slice. The first writes the escapes of 64 bytes at a time into a buffer
// that stays in the first-level cache, packed by one compress for each 16
// of them, with each character inside an escape marked by its high bit
// (escaped text is otherwise seven-bit) and each newline as "^N" and a bare
// LF. The second folds that text: a whole line at a time up to the next LF,
// or up to the width, backed off to the start of an escape the width would
// split.
// The lanes come first: the marked fold is written over them.
#include "lanes_avx512.hpp"

#include <array>
#include <bit>
#include <cstdint>

#include "kernels.hpp"

#define BYTETOOLS_MARKED_TARGET BYTETOOLS_TARGET(avx512)
#include "marked_fold.hpp"

namespace bytetools::viz {
namespace {

// The first 128 byte values' second characters and lengths, for a lookup
// in two registers; the bytes from 0x80 up are all a caret and two hex digits.
struct LowHalf {
  alignas(64) std::uint8_t second[128];
  alignas(64) std::uint8_t length[128];
};

constexpr LowHalf build_low_half(bool additional_escapes) {
  const EscapeTable escapes = escape_table(additional_escapes, false);
  LowHalf t{};
  for (std::size_t b = 0; b < 128; ++b) {
    t.second[b] = static_cast<std::uint8_t>(escapes[b].length >= 2 ? escapes[b].text[1] : 0);
    t.length[b] = static_cast<std::uint8_t>(escapes[b].length);
  }
  for (std::size_t b = 128; b < 256; ++b) {
    if (escapes[b].length != 3) throw "a byte from 0x80 up with an escape other than its hex digits";
  }
  return t;
}

constexpr LowHalf kLowHalf[2] = {build_low_half(false), build_low_half(true)};

struct Constants {
  // The hex digits in each lane.
  alignas(64) char digits[64];
  // Brings the bytes into the order in which the unpacking of their slots
  // leaves each register holding 16 escapes in a row.
  alignas(64) std::uint8_t order[64];
  // The length in each byte of its four-byte slot, and each byte's place in it.
  alignas(64) std::uint8_t slot_length[64];
  alignas(64) std::uint8_t slot_place[64];
};

constexpr Constants build_constants() {
  Constants t{};
  for (std::size_t i = 0; i < 64; ++i) {
    t.digits[i] = kHexDigits[i % 16];
    const std::size_t lane = i / 16, slot = i % 16 / 4, r = i % 4;
    t.order[i] = static_cast<std::uint8_t>(16 * slot + 4 * lane + r);
    t.slot_length[i] = static_cast<std::uint8_t>(i % 16 / 4 * 4 + 3);
    t.slot_place[i] = static_cast<std::uint8_t>(r);
  }
  return t;
}

constexpr Constants kConstants = build_constants();

BYTETOOLS_TARGET_INLINE(avx512) __m512i splat(char c) { return _mm512_set1_epi8(c); }

// Pass one: the escapes of in, marked, at buf; returns their end.
BYTETOOLS_TARGET(avx512)
unsigned char* escape_marked(std::span<const unsigned char> in, unsigned char* buf, bool additional_escapes) {
  const LowHalf& low = kLowHalf[additional_escapes];
  const __m512i second_lo = _mm512_load_si512(low.second), second_hi = _mm512_load_si512(low.second + 64);
  const __m512i length_lo = _mm512_load_si512(low.length), length_hi = _mm512_load_si512(low.length + 64);
  const __m512i digits = _mm512_load_si512(kConstants.digits);
  const __m512i order = _mm512_load_si512(kConstants.order);
  const __m512i slot_length = _mm512_load_si512(kConstants.slot_length);
  const __m512i slot_place = _mm512_load_si512(kConstants.slot_place);
  const __m512i marks = splat(static_cast<char>(0x80));
  unsigned char* o = buf;
  for (std::size_t i = 0; i < in.size(); i += 64) {
    const std::size_t left = in.size() - i;
    const __mmask64 valid = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    const __m512i raw = _mm512_maskz_loadu_epi8(valid, in.data() + i);
    // (The masked form: the plain one trips a warning of some compilers.)
    const __m512i b = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, raw);
    const __mmask64 high = _mm512_movepi8_mask(b);
    const __mmask64 newline = _mm512_cmpeq_epi8_mask(b, splat('\n'));
    __m512i length = _mm512_mask_mov_epi8(_mm512_permutex2var_epi8(length_lo, b, length_hi), high, splat(3));
    const __mmask64 one = _mm512_cmpeq_epi8_mask(length, splat(1));
    if (valid == ~__mmask64{0} && one == ~__mmask64{0}) {
      // 64 bytes that stand for themselves, as in most text.
      _mm512_storeu_si512(o, raw);
      o += 64;
      continue;
    }
    // A newline: "^N" and its LF, which is no character of an escape.
    length = _mm512_mask_mov_epi8(length, newline, splat(3));
    if (valid != ~__mmask64{0}) {
      const __mmask64 in_order =
          _mm512_movepi8_mask(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, _mm512_movm_epi8(valid)));
      length = _mm512_maskz_mov_epi8(in_order, length);
    }
    const __m512i high_digit = _mm512_shuffle_epi8(digits, _mm512_and_si512(_mm512_srli_epi16(b, 4), splat(0x0F)));
    const __m512i c0 = _mm512_mask_mov_epi8(splat('^'), one, b);
    const __m512i c1 = _mm512_or_si512(
        _mm512_mask_mov_epi8(_mm512_permutex2var_epi8(second_lo, b, second_hi), high, high_digit), marks);
    const __m512i c2 = _mm512_mask_mov_epi8(
        _mm512_or_si512(_mm512_shuffle_epi8(digits, _mm512_and_si512(b, splat(0x0F))), marks), newline, splat('\n'));
    const __m512i c01_lo = _mm512_unpacklo_epi8(c0, c1), c01_hi = _mm512_unpackhi_epi8(c0, c1);
    const __m512i c2l_lo = _mm512_unpacklo_epi8(c2, length), c2l_hi = _mm512_unpackhi_epi8(c2, length);
    const __m512i slots[4] = {_mm512_unpacklo_epi16(c01_lo, c2l_lo), _mm512_unpackhi_epi16(c01_lo, c2l_lo),
                              _mm512_unpacklo_epi16(c01_hi, c2l_hi), _mm512_unpackhi_epi16(c01_hi, c2l_hi)};
    for (const __m512i& s : slots) {
      const __mmask64 keep = _mm512_cmplt_epu8_mask(slot_place, _mm512_shuffle_epi8(s, slot_length));
      o = Avx512Lanes::compress(o, keep, s);
    }
  }
  return o;
}

}  // namespace

BYTETOOLS_TARGET(avx512)
unsigned char* encode_plain_avx512(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  return marked::encode_two_pass<Avx512Lanes>(in, out, state, escape_marked);
}

}  // namespace bytetools::viz
