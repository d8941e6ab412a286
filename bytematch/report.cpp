/*
 * Turns comparison results into text: fixed phrases with numbers between them, and listing lines
 * assembled from tables built at compile time. Listing::run sends a single line through pair()
 * while the header is still unwritten or the position does not suit the eight-column counter.
 * Otherwise it reserves room for a batch, lets the chosen kernel store each line as three words,
 * and commits just the bytes that count. Both paths share column_, which carries the position's
 * digits from one line to the next and must match the last line listed.
 */
#include "report.hpp"

#include <algorithm>
#include <array>

namespace bytetools::bytematch {
namespace {

// A listed byte: two hex digits, a blank and the byte itself, or a blank
// for a byte below the blank.
constexpr std::array<std::array<unsigned char, 4>, 256> kPairBytes = [] {
  std::array<std::array<unsigned char, 4>, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    // 0x41 gives "41 A" and 0x0a gives "0a" and two blanks, so a control byte cannot break the
    // line; bytes from 0x20 up go out unchanged.
    t[b] = {kHexPairs[2 * b], kHexPairs[2 * b + 1], ' ', static_cast<unsigned char>(b < 0x20 ? ' ' : b)};
  }
  return t;
}();

// Room for the longest line pair() can write: the 20 digits of the widest 64-bit number, the tail
// and the longest line end.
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
// Bounds one reservation to 256 * 24 = 6144 bytes.
constexpr std::size_t kRunLines = 256;
// The first position wider than eight columns.
constexpr auto kWidePosition = static_cast<std::int64_t>(kPowersOf10[kPositionColumns]);

// Uses the byte order of PositionColumn's own word, so the table words and the position word can
// be stored by the same eight-byte copy.
constexpr std::uint64_t word_of(const std::array<unsigned char, 8>& bytes) {
  std::uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= std::uint64_t{bytes[static_cast<std::size_t>(i)]} << PositionColumn::shift(i);
  return w;
}

// For 0x41 the word is ":  41 A "; its last blank is the first character of the " - " between the
// two bytes, and the second word goes on from the dash.
constexpr std::array<std::uint64_t, 256> kFirstByteWords = [] {
  std::array<std::uint64_t, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    const auto& p = kPairBytes[b];
    t[b] = word_of({':', ' ', ' ', p[0], p[1], p[2], p[3], ' '});
  }
  return t;
}();

// For 0x42 the word is "- 42 B" and two zero bytes. They must stay zero, since the line end is
// ORed into them.
constexpr std::array<std::uint64_t, 256> kSecondByteWords = [] {
  std::array<std::uint64_t, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    const auto& p = kPairBytes[b];
    t[b] = word_of({'-', ' ', p[0], p[1], p[2], p[3], 0, 0});
  }
  return t;
}();

// The digits are written backwards from the end of the column over a field of blanks: 1234 becomes
// four blanks and "1234". A position of nine digits takes nine columns and pushes the tail along
// by one.
unsigned char* format_pair(unsigned char* d, std::int64_t position, unsigned char x, unsigned char y, LineEnd line_end) {
  const std::size_t width =
      std::max(kPositionColumns, static_cast<std::size_t>(decimal_digits(static_cast<std::uint64_t>(position))));
  std::memset(d, ' ', kPositionColumns);
  d += width;
  format_decimal(reinterpret_cast<char*>(d), static_cast<std::uint64_t>(position));
  return put_pair_tail(d, x, y, line_end);
}

// Needs n of at least 1: the first pair is listed without a test, even when its bytes are equal.
// On return word holds the position of the last line listed, not of the one after it.
template <bool kAll>
std::size_t list_lines(unsigned char* d, const unsigned char* a, const unsigned char* b, std::size_t n,
                       std::uint64_t& word, LineEnd line_end) {
  const std::size_t line_size = kPositionColumns + kPairTail + line_end.size;
  const std::uint64_t end_word = word_of({0, 0, 0, 0, 0, 0, line_end.bytes[0], line_end.bytes[1]});
  std::uint64_t w = word;
  std::size_t j = 0;
  for (;;) {
    const std::uint64_t first = kFirstByteWords[a[j]];
    const std::uint64_t second = kSecondByteWords[b[j]] | end_word;
    std::memcpy(d, &w, 8);
    std::memcpy(d + 8, &first, 8);
    std::memcpy(d + 16, &second, 8);
    d += line_size;
    // The count is tested first, so a[n] and b[n] are not read; leaving before the step to the
    // next position keeps w on the last line.
    if (++j == n || (!kAll && a[j] == b[j])) break;
    w = PositionColumn::next(w);
  }
  word = w;
  return j;
}

// The scalar kernel is in every build, so the table is never empty.
constexpr Kernel<ListLinesFn> kListKernels[] = {
#if defined(BYTETOOLS_NEON_KERNELS)
    {Isa::neon, "neon", list_lines_neon},
#endif
    {Isa::scalar, "scalar", list_lines_scalar},
};

}  // namespace

// The position is not needed here, because word already holds its digits. The flag is turned into
// a template argument once, outside the loop.
std::size_t list_lines_scalar(unsigned char* d, const unsigned char* a, const unsigned char* b, std::size_t n, bool all,
                              std::int64_t /*position*/, std::uint64_t& word, LineEnd line_end) {
  return all ? list_lines<true>(d, a, b, n, word, line_end) : list_lines<false>(d, a, b, n, word, line_end);
}

std::span<const Kernel<ListLinesFn>> list_kernels() { return kListKernels; }

// The choice is made on the first call and kept for the rest of the run.
const Kernel<ListLinesFn>& list_kernel() {
  static const Kernel<ListLinesFn>& chosen = choose_kernel(list_kernels());
  return chosen;
}

// A negative value is written as 0; without that the cast would make it a huge number.
void write_number(OutStream& out, std::int64_t v) {
  char digits[kMaxDecimalDigits];
  char* const end = digits + sizeof digits;
  const char* start = format_decimal(end, static_cast<std::uint64_t>(v < 0 ? 0 : v));
  out.write(start, static_cast<std::size_t>(end - start));
}

void write_difference(OutStream& out, std::int64_t position, std::int64_t line) {
  out.write(kDifferenceAt);
  write_number(out, position);
  out.write(kDifferenceLine);
  write_number(out, line);
  out.write(kDifferenceEnd);
}

void write_stop(OutStream& out, const char* shorter, const char* longer, std::int64_t characters, std::int64_t lines) {
  out.write(kStopFile);
  out.write(shorter);
  out.write(kStopEndsAfter);
  write_number(out, characters);
  out.write(kStopCharacters);
  write_number(out, lines);
  out.write(kStopLines);
  out.write(longer);
  out.write(kStopLonger);
}

// Writes nothing unless both inputs ended at the same length, verbosity is at least 1 and no pair
// was listed.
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

template <bool kAll>
std::size_t Listing::run(const unsigned char* a, const unsigned char* b, std::size_t i, std::size_t k,
                         std::int64_t base) {
  // Positions count from 1: index 0 with base 0 is position 1.
  const std::int64_t position = base + static_cast<std::int64_t>(i) + 1;
  if (!listed_ || position >= kWidePosition || !column_.show(position)) {
    pair(position, a[i], b[i]);
    return i + 1;
  }
  // The last bound keeps the batch within eight digits: from position 99999990 at most 10 lines
  // follow, ending at 99999999.
  const std::size_t n = std::min({k - i, kRunLines, static_cast<std::size_t>(kWidePosition - position)});
  // The kernel stores 24 bytes a line even when a line counts only 23, so the room must be
  // reckoned in whole words.
  unsigned char* const room = out_.reserve(n * kWordLine, Room::lines);
  const LineEnd line_end = out_.line_end();
  std::uint64_t word = column_.word();
  const std::size_t listed = list_lines_(room, a + i, b + i, n, kAll, position, word, line_end);
  // word belongs to the last line: a batch of 3 from position 5 leaves the column at 7.
  column_.set(word, position + static_cast<std::int64_t>(listed) - 1);
  out_.commit(listed * (kPositionColumns + kPairTail + line_end.size));
  return i + listed;
}

// The header declares these two extern, so their code has to be instantiated here for other files
// to link to.
template std::size_t Listing::run<true>(const unsigned char*, const unsigned char*, std::size_t, std::size_t,
                                        std::int64_t);
template std::size_t Listing::run<false>(const unsigned char*, const unsigned char*, std::size_t, std::size_t,
                                         std::int64_t);

void Listing::pair(std::int64_t position, unsigned char x, unsigned char y) {
  if (!listed_) {
    listed_ = true;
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
    // Taken when the column cannot show the position, as with one too wide for it; the digits are
    // then formatted afresh.
    end = format_pair(room, position, x, y, out_.line_end());
  }
  out_.commit(static_cast<std::size_t>(end - room));
}

}  // namespace bytetools::bytematch
