// bytematch's list-lines kernel, the -V and -VA listing's lines of pairs,
// and the position column its lines begin with.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "digits.hpp"
#include "dispatch.hpp"
#include "line_end.hpp"

namespace bytetools::bytematch {

// A listed pair: the position right-aligned in eight columns (or as wide as
// it is), then each byte as two hex digits, a blank and its character.
inline constexpr std::size_t kPositionColumns = 8;
inline constexpr std::size_t kPairTail = 14;  // ":  xx c - yy c"

// The position column of the listed pairs while it fits eight columns, kept
// as text: listed positions mostly follow one another, and counting the
// text up is cheaper than writing the number anew. The eight characters are
// held as one word, counted up in a register and stored as they stand (read
// back from memory after a store of one character, they would wait for it).
class PositionColumn {
 public:
  // Makes the column show position; false when it needs more than eight.
  bool show(std::int64_t position) {
    if (position == shown_ + 1 && count_up()) {
      shown_ = position;
      return true;
    }
    shown_ = -2;
    if (position < 0 || position >= 100000000) return false;
    char text[8];
    std::memset(text, ' ', sizeof text);
    format_decimal(text + sizeof text, static_cast<std::uint64_t>(position));
    std::memcpy(&word_, text, sizeof word_);
    shown_ = position;
    return true;
  }
  void put(unsigned char* p) const { std::memcpy(p, &word_, sizeof word_); }

  std::uint64_t word() const { return word_; }
  // Takes back a word counted up by next() outside, with the position it shows.
  void set(std::uint64_t word, std::int64_t position) {
    word_ = word;
    shown_ = position;
  }

  // Where the character in column i (0 to 7) lies in the word.
  static constexpr int shift(int i) { return std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i); }

  // The word of the next position, for a column below 99999999: nine times
  // in ten only the last digit moves.
  static std::uint64_t next(std::uint64_t word) {
    constexpr std::uint64_t kOne = std::uint64_t{1} << shift(7);
    if (((word >> shift(7)) & 0xFF) != '9') return word + kOne;
    PositionColumn c;
    c.word_ = word;
    c.count_up();
    return c.word_;
  }

 private:
  // Adds one to the number in the column; false when it needs a ninth.
  bool count_up() {
    for (int i = 7; i >= 0; --i) {
      const auto c = static_cast<unsigned>(word_ >> shift(i)) & 0xFF;
      if (c == ' ') {
        word_ += std::uint64_t{'1' - ' '} << shift(i);
        return true;
      }
      if (c != '9') {
        word_ += std::uint64_t{1} << shift(i);
        return true;
      }
      word_ -= std::uint64_t{'9' - '0'} << shift(i);
    }
    return false;
  }

  std::uint64_t word_ = 0;
  std::int64_t shown_ = -2;
};

// The list-lines kernel: writes at d the lines of the pairs a[j], b[j] from
// j = 0 on, in eight position columns, the first line showing `position`
// as `word`, while j < n and (unless all) the pairs differ; returns how
// many it wrote and leaves word showing the last one. Needs positions below
// 100000000 and room for n lines of 24 bytes; a line is 22 bytes and the
// line end.
using ListLinesFn = std::size_t (*)(unsigned char* d, const unsigned char* a, const unsigned char* b, std::size_t n,
                                    bool all, std::int64_t position, std::uint64_t& word, LineEnd line_end);
std::size_t list_lines_scalar(unsigned char* d, const unsigned char* a, const unsigned char* b, std::size_t n, bool all,
                              std::int64_t position, std::uint64_t& word, LineEnd line_end);
std::size_t list_lines_neon(unsigned char* d, const unsigned char* a, const unsigned char* b, std::size_t n, bool all,
                            std::int64_t position, std::uint64_t& word, LineEnd line_end);  // ARM builds only
std::span<const Kernel<ListLinesFn>> list_kernels();
const Kernel<ListLinesFn>& list_kernel();

}  // namespace bytetools::bytematch
