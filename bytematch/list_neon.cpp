// The list-lines kernel with NEON: 16 listed lines at a time, their
// positions from the digits above the last two (the next ones from the
// hundred on) and the last two from a table. The pairs' hex digits
// come from a table lookup of their nibbles, their characters from a
// maximum with the blank; the three eight-byte words of each line (the
// position, ":  xx c " and "- yy c" with the line end) are put together by
// zips and stored in turn. The other lines are the scalar kernel's.
#include <algorithm>
#include <array>
#include <bit>

#include "lanes_neon.hpp"
#include "list.hpp"

namespace bytetools::bytematch {
namespace {

using Lanes = NeonLanes;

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

// The last two digits of the numbers 0 to 115, so that 16 lines from any
// last two digits on read theirs in a row, the hundred turned over.
constexpr std::array<char, 232> kLastPairs = [] {
  std::array<char, 232> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = kDecimalPairs[i % 200];
  return t;
}();

// The last two position columns of a word showing last_two (up to 115: the
// hundred turned over).
inline std::uint64_t last_pair(unsigned last_two) {
  std::uint16_t pair;
  std::memcpy(&pair, &kLastPairs[2 * last_two], sizeof pair);
  return std::uint64_t{pair} << PositionColumn::shift(6);
}

// From this many lines before an equal pair on, a group is cheaper than
// the lines one at a time.
constexpr unsigned kPartialFrom = 10;

// Writes the 16 lines of the pairs x and y whose positions are shown by
// high with their last two digits from last_two on (at most 100), and by
// next_high from the hundred on (kTurn: some of them reach it).
template <bool kTurn>
BYTETOOLS_LANES_INLINE void put_group(unsigned char* d, uint8x16_t x, uint8x16_t y, std::uint64_t high,
                                      std::uint64_t next_high, unsigned last_two) {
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
  // The positions as two more rounds of zips: the first four columns,
  // then the next two with the last two digits of each line. Across the
  // hundred the lines from it on (those whose index is at least 100 -
  // last_two) take the columns of next_high.
  const auto* pairs = reinterpret_cast<const unsigned char*>(kLastPairs.data()) + 2 * last_two;
  const uint32x4_t first_four = vdupq_n_u32(static_cast<std::uint32_t>(high));
  const uint16x8_t next_two = vdupq_n_u16(static_cast<std::uint16_t>(high >> 32));
  uint8x16_t position[8];
  for (int h = 0; h < 2; ++h) {
    uint16x8_t two = next_two;
    if constexpr (kTurn) {
      const uint16x8_t line =
          vaddq_u16(uint16x8_t{0, 1, 2, 3, 4, 5, 6, 7}, vdupq_n_u16(static_cast<std::uint16_t>(8 * h)));
      const uint16x8_t turn = vdupq_n_u16(static_cast<std::uint16_t>(100 - last_two));
      two = vbslq_u16(vcgeq_u16(line, turn), vdupq_n_u16(static_cast<std::uint16_t>(next_high >> 32)), next_two);
    }
    const uint16x8x2_t z = Lanes::zip(two, vreinterpretq_u16_u8(vld1q_u8(pairs + 16 * h)));
    for (int r = 0; r < 2; ++r) {
      uint32x4_t four = first_four;
      if constexpr (kTurn) {
        const uint32x4_t line =
            vaddq_u32(uint32x4_t{0, 1, 2, 3}, vdupq_n_u32(static_cast<std::uint32_t>(8 * h + 4 * r)));
        four = vbslq_u32(vcgeq_u32(line, vdupq_n_u32(100 - last_two)),
                         vdupq_n_u32(static_cast<std::uint32_t>(next_high)), first_four);
      }
      const uint32x4x2_t lines = Lanes::zip(four, vreinterpretq_u32_u16(z.val[r]));
      position[4 * h + 2 * r] = vreinterpretq_u8_u32(lines.val[0]);
      position[4 * h + 2 * r + 1] = vreinterpretq_u8_u32(lines.val[1]);
    }
  }
  for (int k = 0; k < 8; ++k) {
    Lanes::store3x64(d + 2 * kLine * static_cast<std::size_t>(k), position[k], first[k], second[k]);
  }
}

template <bool kAll>
BYTETOOLS_NEON_TARGET std::size_t list_lines(
    unsigned char* d, const unsigned char* a, const unsigned char* b, std::size_t n, std::int64_t position,
    std::uint64_t& word, LineEnd line_end) {
  // The last two position columns in a word, and "99" in them; the NEON
  // kernels run little-endian.
  constexpr std::uint64_t kLastTwoColumns = std::uint64_t{0xFFFF} << PositionColumn::shift(6);
  constexpr std::uint64_t kNines = std::uint64_t{'9' | '9' << 8} << PositionColumn::shift(6);
  std::size_t j = 0;
  std::uint64_t w = word;
  for (;;) {
    const auto at = static_cast<std::uint64_t>(position) + j;
    auto last_two = static_cast<unsigned>(at % 100);
    if (line_end.size == 2 && at >= 100) {
      // Groups while they go, each line's position shown by the digits
      // above its last two and those two.
      std::uint64_t high = w & ~kLastTwoColumns;
      const std::size_t start = j;
      for (;;) {
        const std::uint64_t run_high = high;  // a constant through the groups below the hundred
        for (; n - j >= kGroup && last_two + kGroup <= 100; j += kGroup, last_two += kGroup, d += kGroup * kLine) {
          const uint8x16_t x = vld1q_u8(a + j);
          const uint8x16_t y = vld1q_u8(b + j);
          if (const std::uint64_t equal = kAll ? 0 : Lanes::nibbles(vceqq_u8(x, y)); equal != 0) {
            // An equal pair far enough in: the group is written whole, and
            // the lines before it are the ones listed.
            const auto e = static_cast<unsigned>(std::countr_zero(equal)) / 4;
            if (e < kPartialFrom) break;
            put_group<false>(d, x, y, run_high, run_high, last_two);
            word = run_high | last_pair(last_two + e - 1);
            return j + e;
          }
          put_group<false>(d, x, y, run_high, run_high, last_two);
        }
        if (n - j < kGroup || last_two + kGroup <= 100) break;
        const uint8x16_t x = vld1q_u8(a + j);
        const uint8x16_t y = vld1q_u8(b + j);
        if (!kAll && Lanes::nibbles(vceqq_u8(x, y)) != 0) break;
        // The digits above the last two count up by one, mostly in the hundreds alone.
        constexpr std::uint64_t kHundred = std::uint64_t{1} << PositionColumn::shift(5);
        high = ((high >> PositionColumn::shift(5)) & 0xFF) != '9'
                   ? high + kHundred
                   : PositionColumn::next(high | kNines) & ~kLastTwoColumns;
        put_group<true>(d, x, y, run_high, high, last_two);
        last_two = last_two + kGroup - 100;
        d += kGroup * kLine;
        j += kGroup;
      }
      if (j != start) {
        const std::uint64_t last = high | last_pair(last_two - 1);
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

}  // namespace bytetools::bytematch
