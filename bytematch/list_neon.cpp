// The list-lines kernel with NEON: 16 listed lines at a time, while their
// positions share all but their last two digits. The pairs' hex digits
// come from a table lookup of their nibbles, their characters from a
// maximum with the blank; the three eight-byte words of each line (the
// position, ":  xx c " and "- yy c" with the line end) are put together by
// zips and stored in turn. The other lines are the scalar kernel's.
#include <algorithm>

#include "lanes_neon.hpp"
#include "report.hpp"

namespace bytetools::match {
namespace {

using Lanes = viz::NeonLanes;

constexpr std::size_t kGroup = 16;
constexpr std::size_t kLine = 24;  // a line with a two-byte line end

// Eight bytes a line from four registers of byte pairs, lane i of each in
// line i; lines 2k and 2k + 1 in out[k]: two rounds of zips, of pairs and
// then of fours.
BYTETOOLS_LANES_INLINE void interleave8(const uint16x8_t (&pairs)[8], uint8x16_t (&out)[8]) {
  // pairs[2q] holds column pair q of lines 0 to 7, pairs[2q + 1] of lines 8 to 15.
  uint32x4_t fours[8];
  for (int h = 0; h < 2; ++h) {
    for (int q = 0; q < 2; ++q) {
      const uint16x8x2_t z = Lanes::zip(pairs[4 * q + h], pairs[4 * q + 2 + h]);
      fours[4 * h + 2 * q] = vreinterpretq_u32_u16(z.val[0]);
      fours[4 * h + 2 * q + 1] = vreinterpretq_u32_u16(z.val[1]);
    }
  }
  for (int h = 0; h < 2; ++h) {
    for (int q = 0; q < 2; ++q) {
      const uint32x4x2_t z = Lanes::zip(fours[4 * h + q], fours[4 * h + 2 + q]);
      out[4 * h + 2 * q] = vreinterpretq_u8_u32(z.val[0]);
      out[4 * h + 2 * q + 1] = vreinterpretq_u8_u32(z.val[1]);
    }
  }
}

// Two registers' lanes side by side, for lines 0 to 7 and 8 to 15.
BYTETOOLS_LANES_INLINE void pair_up(uint8x16_t a, uint8x16_t b, uint16x8_t* out) {
  const uint8x16x2_t z = Lanes::zip(a, b);
  out[0] = vreinterpretq_u16_u8(z.val[0]);
  out[1] = vreinterpretq_u16_u8(z.val[1]);
}

BYTETOOLS_LANES_INLINE void both(uint16x8_t v, uint16x8_t* out) { out[0] = out[1] = v; }

// Two characters as the lanes of a pair column.
constexpr std::uint16_t two(char first, char second) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(first) | static_cast<unsigned char>(second) << 8);
}

// Writes the 16 lines of the pairs x and y whose positions are shown by
// high with their last two digits from last_two on (at most 84).
BYTETOOLS_LANES_INLINE void put_group(unsigned char* d, uint8x16_t x, uint8x16_t y, std::uint64_t high,
                                      unsigned last_two) {
  const uint8x16_t digits = vld1q_u8(reinterpret_cast<const unsigned char*>(kHexDigits));
  const uint8x16_t nibble = vdupq_n_u8(0x0f);
  const uint8x16_t blank = vdupq_n_u8(' ');
  // ":  xx c " and "- yy c" with the line end; below the blank a byte shows as a blank.
  uint16x8_t first_pairs[8], second_pairs[8];
  both(vdupq_n_u16(two(':', ' ')), first_pairs);
  pair_up(blank, Lanes::lookup(digits, vshrq_n_u8(x, 4)), first_pairs + 2);
  pair_up(Lanes::lookup(digits, vandq_u8(x, nibble)), blank, first_pairs + 4);
  pair_up(vmaxq_u8(x, blank), blank, first_pairs + 6);
  both(vdupq_n_u16(two('-', ' ')), second_pairs);
  pair_up(Lanes::lookup(digits, vshrq_n_u8(y, 4)), Lanes::lookup(digits, vandq_u8(y, nibble)), second_pairs + 2);
  pair_up(blank, vmaxq_u8(y, blank), second_pairs + 4);
  both(vdupq_n_u16(two('\r', '\n')), second_pairs + 6);
  uint8x16_t first[8], second[8];
  interleave8(first_pairs, first);
  interleave8(second_pairs, second);
  // The positions: the last two bytes of each word take the pair of its
  // line, the first eight lines' pairs from the first register; an index
  // of 16 or more reads zero.
  const auto* pairs = reinterpret_cast<const unsigned char*>(kDecimalPairs.data()) + 2 * last_two;
  const uint8x16_t last_pairs[2] = {vld1q_u8(pairs), vld1q_u8(pairs + 16)};
  const uint8x16_t high2 = vreinterpretq_u8_u64(vdupq_n_u64(high));
  const uint8x16_t index = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0, 1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 2, 3};
  for (int k = 0; k < 8; ++k) {
    const uint8x16_t step = vdupq_n_u8(static_cast<std::uint8_t>(4 * (k % 4)));
    const uint8x16_t position = vorrq_u8(high2, Lanes::lookup(last_pairs[k / 4], vaddq_u8(index, step)));
    Lanes::store3x64(d + 2 * kLine * static_cast<std::size_t>(k), position, first[k], second[k]);
  }
}

template <bool kAll>
BYTETOOLS_NEON_TARGET std::size_t list_lines(
    unsigned char* d, const unsigned char* a, const unsigned char* b, std::size_t n, std::int64_t position,
    std::uint64_t& word, LineEnd line_end) {
  // The last two position columns in a word; the NEON kernels run little-endian.
  constexpr std::uint64_t kLastTwo = std::uint64_t{0xFFFF} << PositionColumn::shift(6);
  std::size_t j = 0;
  std::uint64_t w = word;
  for (;;) {
    const auto at = static_cast<std::uint64_t>(position) + j;
    auto last_two = static_cast<unsigned>(at % 100);
    if (line_end.size == 2 && at >= 100) {
      // Groups while their positions keep the digits above the last two.
      const std::uint64_t high = w & ~kLastTwo;
      const std::size_t start = j;
      while (n - j >= kGroup && last_two + kGroup <= 100) {
        const uint8x16_t x = vld1q_u8(a + j);
        const uint8x16_t y = vld1q_u8(b + j);
        if (!kAll && !Lanes::none(vceqq_u8(x, y))) break;
        put_group(d, x, y, high, last_two);
        d += kGroup * kLine;
        j += kGroup;
        last_two += kGroup;
      }
      if (j != start) {
        std::uint16_t pair;
        std::memcpy(&pair, &kDecimalPairs[2 * (last_two - 1)], sizeof pair);
        const std::uint64_t last = high | std::uint64_t{pair} << PositionColumn::shift(6);
        if (j == n || (!kAll && a[j] == b[j])) {
          word = last;
          return j;
        }
        w = PositionColumn::next(last);
        continue;
      }
    }
    // The lines up to the next hundred, or to the first equal pair.
    const std::size_t lines = std::min<std::size_t>(n - j, 100 - last_two);
    const std::size_t listed =
        list_lines_scalar(d, a + j, b + j, lines, kAll, static_cast<std::int64_t>(at), w, line_end);
    d += listed * (kPositionColumns + kPairTail + line_end.size);
    j += listed;
    if (listed < lines || j == n || (!kAll && a[j] == b[j])) {
      word = w;
      return j;
    }
    w = PositionColumn::next(w);
  }
}

}  // namespace

BYTETOOLS_NEON_TARGET
std::size_t list_lines_neon(unsigned char* d, const unsigned char* a, const unsigned char* b, std::size_t n, bool all,
                            std::int64_t position, std::uint64_t& word, LineEnd line_end) {
  return all ? list_lines<true>(d, a, b, n, position, word, line_end)
             : list_lines<false>(d, a, b, n, position, word, line_end);
}

}  // namespace bytetools::match
