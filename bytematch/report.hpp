// The reports of a comparison: the first difference, the listing of pairs
// of -V and -VA, the length difference and the match line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytematch.hpp"
#include "digits.hpp"

namespace bytetools::bytematch {

void write_number(OutStream& out, std::int64_t v);
void write_difference(OutStream& out, std::int64_t position, std::int64_t line);
// The report of the file that ended first, after the pairs and lines compared.
void write_stop(OutStream& out, const char* shorter, const char* longer, std::int64_t characters, std::int64_t lines);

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

// The listing: its header line before the first listed pair, then a line a pair.
class Listing {
 public:
  Listing(const CompareSettings& settings, OutStream& out) : settings_(settings), out_(out) {}

  // Lists the pair at i, the first of at most k, and the pairs after it
  // while they are to be listed (every pair when kAll, else the unequal
  // ones); returns the index after the last one listed. Lines of positions
  // in eight columns go out three words each, up to kRunLines at a time.
  template <bool kAll>
  std::size_t run(const unsigned char* a, const unsigned char* b, std::size_t i, std::size_t k, std::int64_t base);

  bool listed() const { return listed_; }

 private:
  void pair(std::int64_t position, unsigned char x, unsigned char y);

  const CompareSettings& settings_;
  OutStream& out_;
  PositionColumn column_;
  bool listed_ = false;
};

extern template std::size_t Listing::run<true>(const unsigned char*, const unsigned char*, std::size_t, std::size_t,
                                               std::int64_t);
extern template std::size_t Listing::run<false>(const unsigned char*, const unsigned char*, std::size_t, std::size_t,
                                                std::int64_t);

}  // namespace bytetools::bytematch
