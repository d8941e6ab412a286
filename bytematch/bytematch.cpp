#include "bytematch.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace bytetools::match {
namespace {

enum OptionId { opt_s, opt_q, opt_mv, opt_v, opt_V, opt_VA };

constexpr OptionSpec kOptions[] = {
    {OptionKind::word, "-s", ValueKind::none, opt_s},   {OptionKind::word, "-q", ValueKind::none, opt_q},
    {OptionKind::word, "-mv", ValueKind::none, opt_mv}, {OptionKind::word, "-v", ValueKind::none, opt_v},
    {OptionKind::word, "-V", ValueKind::none, opt_V},   {OptionKind::word, "-VA", ValueKind::none, opt_VA},
};
constexpr ToolFrame kFrame{79, kOptions, 2};

// Equal stretches are skipped a block at a time with memcmp; a difference
// close by, or within the slice of a block where memcmp saw one, is found a
// word at a time.
constexpr std::size_t kBlock = 8192;
constexpr std::size_t kSlice = 64;

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Index of the first unequal byte within the 8 at a and b, or 8.
std::size_t unequal_in_word(const unsigned char* a, const unsigned char* b) {
  const std::uint64_t x = load_word(a) ^ load_word(b);
  if (x == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(x)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(x)) / 8;
  }
}

// Index of the first unequal pair among n, or n when all are equal.
std::size_t first_mismatch(const unsigned char* a, const unsigned char* b, std::size_t n) {
  std::size_t i = 0;
  for (const std::size_t near = std::min(n, kSlice); i + 8 <= near; i += 8) {
    if (const std::size_t k = unequal_in_word(a + i, b + i); k < 8) return i + k;
  }
  while (n - i >= kBlock && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
  while (n - i >= kSlice && std::memcmp(a + i, b + i, kSlice) == 0) i += kSlice;
  for (; i + 8 <= n; i += 8) {
    if (const std::size_t k = unequal_in_word(a + i, b + i); k < 8) return i + k;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Newline bytes among n. The lanes of byte counters let the loop run on
// vector registers; they are emptied before any of them can overflow.
std::int64_t count_newlines(const unsigned char* p, std::size_t n) {
  const void* first = std::memchr(p, '\n', n);
  if (first == nullptr) return 0;
  std::size_t i = static_cast<std::size_t>(static_cast<const unsigned char*>(first) - p);
  constexpr std::size_t kLanes = 32;
  constexpr std::size_t kRun = 255 * kLanes;
  std::size_t count = 0;
  while (n - i >= kLanes) {
    const std::size_t run = std::min((n - i) / kLanes * kLanes, kRun);
    unsigned char lanes[kLanes] = {};
    for (std::size_t j = 0; j < run; j += kLanes) {
      for (std::size_t t = 0; t < kLanes; ++t) lanes[t] = static_cast<unsigned char>(lanes[t] + (p[i + j + t] == '\n'));
    }
    for (const unsigned char c : lanes) count += c;
    i += run;
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return static_cast<std::int64_t>(count);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of v, written backwards so that they end at end.
char* decimal(char* end, std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v < 0 ? 0 : v);
  while (u >= 100) {
    const auto pair = static_cast<std::size_t>(u % 100) * 2;
    u /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  if (u >= 10) {
    *--end = kDigitPairs[u * 2 + 1];
    *--end = kDigitPairs[u * 2];
  } else {
    *--end = static_cast<char>('0' + u);
  }
  return end;
}

void write_number(OutStream& out, std::int64_t v) {
  char digits[24];
  char* const end = digits + sizeof digits;
  const char* start = decimal(end, v);
  out.write(start, static_cast<std::size_t>(end - start));
}

constexpr char kHex[] = "0123456789abcdef";

// A listed byte: two hex digits, a blank and the byte itself, or a blank
// for a byte below the blank.
constexpr std::array<std::array<unsigned char, 4>, 256> build_pair_bytes() {
  std::array<std::array<unsigned char, 4>, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    t[b] = {static_cast<unsigned char>(kHex[b >> 4]), static_cast<unsigned char>(kHex[b & 15]), ' ',
            static_cast<unsigned char>(b < 0x20 ? ' ' : b)};
  }
  return t;
}
constexpr auto kPairBytes = build_pair_bytes();

// A listed pair's line with an eight-column position and CR LF.
constexpr std::size_t kPairLine = 8 + 3 + 4 + 3 + 4 + 2;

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
    decimal(text + sizeof text, position);
    std::memcpy(&word_, text, sizeof word_);
    shown_ = position;
    return true;
  }
  // Stores the eight characters at p.
  void put(unsigned char* p) const { std::memcpy(p, &word_, sizeof word_); }

 private:
  // Where the character in column i (0 to 7) lies in the word.
  static constexpr int shift(int i) { return std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i); }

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

class Comparison {
 public:
  Comparison(const CompareSettings& settings, OutStream& out) : settings_(settings), out_(out) {}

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
      const std::size_t i = first_mismatch(a, b, k);
      r_.line_number += count_newlines(a, i);
      r_.char_position += static_cast<std::int64_t>(i);
      if (i == k) return true;
      ++r_.char_position;
      r_.any_unequal = true;
      r_.ending = Ending::unequal_pair;
      if (settings_.report != Report::off) {
        out_.write("Difference at character ");
        write_number(out_, r_.char_position);
        out_.write(" (line ");
        write_number(out_, r_.line_number);
        out_.write(")\n");
      }
      return false;
    }
    const std::int64_t base = r_.char_position;
    if (settings_.all_pairs) {
      for (std::size_t i = 0; i < k; ++i) {
        if (a[i] != b[i]) r_.any_unequal = true;
        list_pair(base + static_cast<std::int64_t>(i) + 1, a[i], b[i]);
      }
    } else {
      // Unequal pairs tend to come in runs: the pair after a listed one is
      // tried at once, and only an equal one starts a search.
      std::size_t i = first_mismatch(a, b, k);
      while (i < k) {
        r_.any_unequal = true;
        list_pair(base + static_cast<std::int64_t>(i) + 1, a[i], b[i]);
        if (++i < k && a[i] == b[i]) i += first_mismatch(a + i, b + i, k - i);
      }
    }
    r_.char_position += static_cast<std::int64_t>(k);
    r_.line_number += count_newlines(a, k);
    return true;
  }

  void list_pair(std::int64_t position, unsigned char x, unsigned char y) {
    if (!r_.pair_listed) {
      r_.pair_listed = true;
      out_.write("Differ--:               ");
      out_.write(settings_.file1_name);
      out_.write(" - ");
      out_.write(settings_.file2_name);
      out_.write("\n");
    }
    // The common line, with the position in eight columns: put together from
    // the position column and the two bytes' table entries in the buffer.
    if (out_.max_reserve() >= kPairLine && column_.show(position)) {
      const bool text = out_.mode() == Mode::text;
      unsigned char* const p = out_.reserve(kPairLine);
      column_.put(p);
      std::memcpy(p + 8, ":  ", 3);
      std::memcpy(p + 11, kPairBytes[x].data(), 4);
      std::memcpy(p + 15, " - ", 3);
      std::memcpy(p + 18, kPairBytes[y].data(), 4);
      std::memcpy(p + 22, text ? "\r\n" : "\n\n", 2);
      out_.commit(text ? kPairLine : kPairLine - 1);
      return;
    }
    // The position is right-aligned in eight columns, or as wide as it is.
    std::size_t width = 8;
    for (std::uint64_t limit = 100000000; static_cast<std::uint64_t>(position) >= limit && width < 19; limit *= 10) {
      ++width;
    }
    const std::size_t n = width + 14;
    unsigned char line[40];
    unsigned char* p = n <= out_.max_reserve() ? out_.reserve(n) : line;
    std::memcpy(p, "        ", 8);
    decimal(reinterpret_cast<char*>(p + width), position);
    unsigned char* q = p + width;
    q[0] = ':';
    q[1] = ' ';
    q[2] = ' ';
    std::memcpy(q + 3, kPairBytes[x].data(), 4);
    q[7] = ' ';
    q[8] = '-';
    q[9] = ' ';
    std::memcpy(q + 10, kPairBytes[y].data(), 4);
    if (p == line) {
      out_.write(line, n);
    } else {
      out_.commit(n);
    }
    out_.put_newline();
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
    out_.write("STOP, File ");
    out_.write(end1 ? settings_.file1_name : settings_.file2_name);
    out_.write(" ends after ");
    write_number(out_, r_.char_position);
    out_.write(" characters (");
    write_number(out_, r_.line_number - 1);
    out_.write(" lines)\n      File ");
    out_.write(end1 ? settings_.file2_name : settings_.file1_name);
    out_.write(" is LONGER\n");
  }

  const CompareSettings& settings_;
  OutStream& out_;
  CompareResult r_;
  PositionColumn column_;
};

}  // namespace

const std::string_view kBytematchUsage =
    "\n"
    "Compares two files, byte for byte, reports only if they do NOT match.\n"
    "\n"
    "Usage:  bytematch  FILE1  FILE2   OPTIONS\n"
    "\n"
    "where OPTIONS include:\n"
    "\n"
    "-s    silently, only return status even if files differ (also -q)\n"
    "-v    verbose mode also prints matches and file lengths\n"
    "-V    very verbose prints hex value of all differences\n"
    "-VA   very verbose prints hex value of ALL chars in both files\n"
    "-mv   move FILE1 to FILE2 if files match\n"
    "\n"
    "    (Options may be in any order and come anywhere on command line.)\n"
    "\n";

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

CompareResult compare_streams(InStream& file1, InStream& file2, const CompareSettings& settings, OutStream& out) {
  return Comparison(settings, out).run(file1, file2);
}

bool should_move(const CompareSettings& settings, const CompareResult& result) {
  return settings.move_on_match && result.ending == Ending::same_length && !result.any_unequal;
}

void write_match_line(const CompareSettings& settings, const CompareResult& result, OutStream& out) {
  if (result.ending != Ending::same_length || settings.verbosity < 1 || result.pair_listed) return;
  out.write("Match---:               ");
  out.write(settings.file1_name);
  out.write(" = ");
  out.write(settings.file2_name);
  out.write(" (");
  write_number(out, result.char_position);
  out.write(" chars)\n");
}

int outcome_status(const CompareSettings& settings, const CompareResult& result) {
  switch (result.ending) {
    case Ending::same_length: return 0;
    case Ending::unequal_pair: return settings.move_on_match ? 0 : 1;
    default: return 1;
  }
}

}  // namespace bytetools::match
