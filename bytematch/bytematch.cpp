#include "bytematch.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "digits.hpp"

namespace bytetools::match {
namespace {

enum OptionId { opt_s, opt_q, opt_mv, opt_v, opt_V, opt_VA };

constexpr Option kOptions[] = {
    {OptionKind::word, "-s", ValueKind::none, opt_s},   {OptionKind::word, "-q", ValueKind::none, opt_q},
    {OptionKind::word, "-mv", ValueKind::none, opt_mv}, {OptionKind::word, "-v", ValueKind::none, opt_v},
    {OptionKind::word, "-V", ValueKind::none, opt_V},   {OptionKind::word, "-VA", ValueKind::none, opt_VA},
};
constexpr ToolFrame kFrame{79, kOptions, NameSlots::two};

// The comparison goes a block at a time, so that a listing or a newline
// count never has to wait for a whole buffer.
constexpr std::size_t kBlock = 8192;

void write_number(OutStream& out, std::int64_t v) {
  char digits[kMaxDecimalDigits];
  char* const end = digits + sizeof digits;
  const char* start = format_decimal(end, static_cast<std::uint64_t>(v < 0 ? 0 : v));
  out.write(start, static_cast<std::size_t>(end - start));
}

// A listed byte: two hex digits, a blank and the byte itself, or a blank
// for a byte below the blank.
constexpr std::array<std::array<unsigned char, 4>, 256> kPairBytes = [] {
  std::array<std::array<unsigned char, 4>, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    t[b] = {kHexPairs[2 * b], kHexPairs[2 * b + 1], ' ', static_cast<unsigned char>(b < 0x20 ? ' ' : b)};
  }
  return t;
}();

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

// A listed pair: the position right-aligned in eight columns (or as wide as
// it is), then each byte as two hex digits, a blank and its character.
constexpr std::size_t kPositionColumns = 8;
constexpr std::size_t kPairTail = 14;  // ":  xx c - yy c"
constexpr std::size_t kMaxPairLine = kMaxDecimalDigits + kPairTail + kMaxLineEnd;

unsigned char* put_byte(unsigned char* at, unsigned char b) {
  std::memcpy(at, kPairBytes[b].data(), 4);
  return at + 4;
}

// The tail of a listed pair's line after its position, and the line end.
unsigned char* put_pair_tail(unsigned char* d, unsigned char x, unsigned char y, LineEnd line_end) {
  std::memcpy(d, ":  ", 3);
  d = put_byte(d + 3, x);
  std::memcpy(d, " - ", 3);
  d = put_byte(d + 3, y);
  return line_end.put(d);
}

// A listed line in eight columns as three words: the position, then
// ":  xx c " and "- yy c" with the line end in the last two bytes (zero in
// the table). A line with a one-byte end is 23 bytes, and the next line's
// first word covers the twenty-fourth.
constexpr std::size_t kWordLine = 24;
constexpr std::size_t kRunLines = 256;
constexpr std::int64_t kWidePosition = 100000000;  // the first position wider than eight columns

constexpr std::uint64_t word_of(const std::array<unsigned char, 8>& bytes) {
  std::uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= std::uint64_t{bytes[static_cast<std::size_t>(i)]} << PositionColumn::shift(i);
  return w;
}

constexpr std::array<std::uint64_t, 256> kFirstByteWords = [] {
  std::array<std::uint64_t, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    const auto& p = kPairBytes[b];
    t[b] = word_of({':', ' ', ' ', p[0], p[1], p[2], p[3], ' '});
  }
  return t;
}();

constexpr std::array<std::uint64_t, 256> kSecondByteWords = [] {
  std::array<std::uint64_t, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    const auto& p = kPairBytes[b];
    t[b] = word_of({'-', ' ', p[0], p[1], p[2], p[3], 0, 0});
  }
  return t;
}();

unsigned char* format_pair(unsigned char* d, std::int64_t position, unsigned char x, unsigned char y, LineEnd line_end) {
  std::size_t width = kPositionColumns;
  for (std::uint64_t limit = 100000000; static_cast<std::uint64_t>(position) >= limit && width < kMaxDecimalDigits - 1;
       limit *= 10) {
    ++width;
  }
  std::memset(d, ' ', kPositionColumns);
  d += width;
  format_decimal(reinterpret_cast<char*>(d), static_cast<std::uint64_t>(position));
  return put_pair_tail(d, x, y, line_end);
}

class Comparison {
 public:
  Comparison(const CompareSettings& settings, OutStream& out, FirstMismatchFn first_mismatch)
      : settings_(settings), out_(out), first_mismatch_(first_mismatch) {}

  CompareResult run(InStream& file1, InStream& file2) {
    for (;;) {
      const auto a = file1.available();
      const auto b = file2.available();
      if (a.empty() || b.empty()) {
        end(file1, file2, a.empty(), b.empty());
        return r_;
      }
      const std::size_t n = std::min(a.size(), b.size());
      for (std::size_t off = 0; off < n; off += kBlock) {
        const std::size_t k = std::min(kBlock, n - off);
        if (!step(a.data() + off, b.data() + off, k)) return r_;
        // Once a write has failed, nothing more is compared or reported.
        if (out_.failed()) {
          r_.ending = Ending::write_error;
          return r_;
        }
      }
      file1.consume(n);
      file2.consume(n);
    }
  }

 private:
  // Compares k pairs; false when the comparison has ended within them.
  bool step(const unsigned char* a, const unsigned char* b, std::size_t k) {
    if (settings_.verbosity < 2) {
      const std::size_t i = first_mismatch_(a, b, k);
      r_.line_number += count_newlines(a, i);
      r_.char_position += static_cast<std::int64_t>(i);
      if (i == k) return true;
      ++r_.char_position;
      r_.any_unequal = true;
      r_.ending = Ending::unequal_pair;
      if (settings_.report != Report::off) {
        out_.write(kDifferenceAt);
        write_number(out_, r_.char_position);
        out_.write(kDifferenceLine);
        write_number(out_, r_.line_number);
        out_.write(kDifferenceEnd);
      }
      return false;
    }
    const std::int64_t base = r_.char_position;
    if (settings_.all_pairs) {
      if (!r_.any_unequal && first_mismatch_(a, b, k) < k) r_.any_unequal = true;
      for (std::size_t i = 0; i < k;) i = list_run<true>(a, b, i, k, base);
    } else {
      // Unequal pairs tend to come in runs: the pairs after a listed one are
      // listed while they differ, and only an equal one starts a search.
      std::size_t i = first_mismatch_(a, b, k);
      while (i < k) {
        r_.any_unequal = true;
        i = list_run<false>(a, b, i, k, base);
        if (i < k && a[i] == b[i]) i += first_mismatch_(a + i, b + i, k - i);
      }
    }
    r_.char_position += static_cast<std::int64_t>(k);
    r_.line_number += count_newlines(a, k);
    return true;
  }

  // Lists the pair at i, the first of at most k, and the pairs after it
  // while they are to be listed (every pair when kAll, else the unequal
  // ones); returns the index after the last one listed. Lines of positions
  // in eight columns go out three words each, up to kRunLines at a time.
  template <bool kAll>
  std::size_t list_run(const unsigned char* a, const unsigned char* b, std::size_t i, std::size_t k,
                       std::int64_t base) {
    const std::int64_t position = base + static_cast<std::int64_t>(i) + 1;
    if (!r_.pair_listed || position >= kWidePosition || !column_.show(position)) {
      list_pair(position, a[i], b[i]);
      return i + 1;
    }
    const std::size_t stop =
        i + std::min({k - i, kRunLines, static_cast<std::size_t>(kWidePosition - position)});
    unsigned char* const room = out_.reserve((stop - i) * kWordLine, Room::lines);
    const LineEnd line_end = out_.line_end();
    const std::size_t line_size = kPositionColumns + kPairTail + line_end.size;
    const std::uint64_t end_word = word_of({0, 0, 0, 0, 0, 0, line_end.bytes[0], line_end.bytes[1]});
    std::uint64_t word = column_.word();
    unsigned char* d = room;
    std::size_t j = i;
    for (;;) {
      const std::uint64_t first = kFirstByteWords[a[j]];
      const std::uint64_t second = kSecondByteWords[b[j]] | end_word;
      std::memcpy(d, &word, 8);
      std::memcpy(d + 8, &first, 8);
      std::memcpy(d + 16, &second, 8);
      d += line_size;
      if (++j == stop || (!kAll && a[j] == b[j])) break;
      word = PositionColumn::next(word);
    }
    column_.set(word, base + static_cast<std::int64_t>(j));
    out_.commit(static_cast<std::size_t>(d - room));
    return j;
  }

  void list_pair(std::int64_t position, unsigned char x, unsigned char y) {
    if (!r_.pair_listed) {
      r_.pair_listed = true;
      out_.write(kListingHead);
      out_.write(settings_.file1_name);
      out_.write(kListingBetween);
      out_.write(settings_.file2_name);
      out_.write("\n");
    }
    unsigned char* const room = out_.reserve(kMaxPairLine, Room::lines);
    unsigned char* end;
    if (column_.show(position)) {
      // The common line, its position in eight columns counted up from the last.
      column_.put(room);
      end = put_pair_tail(room + kPositionColumns, x, y, out_.line_end());
    } else {
      end = format_pair(room, position, x, y, out_.line_end());
    }
    out_.commit(static_cast<std::size_t>(end - room));
  }

  void end(const InStream& file1, const InStream& file2, bool end1, bool end2) {
    if (file1.failed() || file2.failed()) {
      r_.ending = Ending::read_error;
      return;
    }
    if (end1 && end2) {
      r_.ending = Ending::same_length;
      return;
    }
    r_.ending = end1 ? Ending::file1_shorter : Ending::file2_shorter;
    out_.write(kStopFile);
    out_.write(end1 ? settings_.file1_name : settings_.file2_name);
    out_.write(kStopEndsAfter);
    write_number(out_, r_.char_position);
    out_.write(kStopCharacters);
    write_number(out_, r_.line_number - 1);
    out_.write(kStopLines);
    out_.write(end1 ? settings_.file2_name : settings_.file1_name);
    out_.write(kStopLonger);
  }

  const CompareSettings& settings_;
  OutStream& out_;
  const FirstMismatchFn first_mismatch_;
  CompareResult r_;
  PositionColumn column_;
};

}  // namespace

ScanResult parse_bytematch_arguments(std::span<const char* const> args, CompareSettings& settings) {
  ScanResult r = scan_arguments(args, kFrame, [&settings](int id, const char*) {
    switch (id) {
      case opt_s:
      case opt_q: settings.report = Report::off; break;
      case opt_v:
        settings.report = Report::on;
        settings.verbosity = 1;
        break;
      case opt_V: settings.verbosity = 2; break;
      case opt_VA:
        settings.verbosity = 2;
        settings.all_pairs = true;
        break;
      case opt_mv:
        settings.move_on_match = true;
        if (settings.report == Report::unset) settings.report = Report::off;
        break;
    }
    return true;
  });
  if (settings.report == Report::unset) settings.report = Report::on;
  settings.file1_name = r.names[0];
  settings.file2_name = r.names[1];
  return r;
}

CompareResult compare_streams(InStream& file1, InStream& file2, const CompareSettings& settings, OutStream& out,
                              FirstMismatchFn first_mismatch) {
  return Comparison(settings, out, first_mismatch).run(file1, file2);
}

bool should_move(const CompareSettings& settings, const CompareResult& result) {
  return settings.move_on_match && result.ending == Ending::same_length && !result.any_unequal;
}

void write_match_line(const CompareSettings& settings, const CompareResult& result, OutStream& out) {
  if (result.ending != Ending::same_length || settings.verbosity < 1 || result.pair_listed) return;
  out.write(kMatchHead);
  out.write(settings.file1_name);
  out.write(kMatchBetween);
  out.write(settings.file2_name);
  out.write(kMatchCount);
  write_number(out, result.char_position);
  out.write(kMatchEnd);
}

int outcome_status(const CompareSettings& settings, const CompareResult& result) {
  switch (result.ending) {
    case Ending::same_length: return kSuccess;
    case Ending::unequal_pair: return settings.move_on_match ? kSuccess : kDiffer;
    default: return kDiffer;
  }
}

}  // namespace bytetools::match
