// The dump lines. Full lines in the middle of the dump are formatted whole,
// straight from the input buffer into the output buffer; the first and last
// lines, and a line that straddles two fills of the input buffer, go byte by
// byte. Both ways write the same text.
#include <algorithm>
#include <array>
#include <cstring>

#include "hexpeek.hpp"

namespace bytetools::hexpeek {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// "%02x" of every byte value, two characters each.
constexpr std::array<unsigned char, 512> kHexPairs = [] {
  std::array<unsigned char, 512> t{};
  for (int i = 0; i < 256; ++i) {
    t[2 * i] = static_cast<unsigned char>(kDigits[i >> 4]);
    t[2 * i + 1] = static_cast<unsigned char>(kDigits[i & 15]);
  }
  return t;
}();

// "00" to "99".
constexpr std::array<unsigned char, 200> kDecimalPairs = [] {
  std::array<unsigned char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<unsigned char>('0' + i / 10);
    t[2 * i + 1] = static_cast<unsigned char>('0' + i % 10);
  }
  return t;
}();

// The character shown for each byte read as ASCII: the printable ones and
// the blank as themselves, every other byte as ".".
constexpr std::array<unsigned char, 256> kAsciiDisplay = [] {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 0x20 && i <= 0x7e ? i : '.');
  return t;
}();

constexpr std::array<unsigned char, 256> kEbcdicDisplay = [] {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(ebcdic_display_table[i]);
  return t;
}();

// Longest line: a ten-digit address, 32 bytes in 8 groups, the line end.
constexpr std::size_t kMaxLine = 96;
constexpr int kColumnWidth = 16;

unsigned char* put_blanks(unsigned char* d, int n) {
  std::memset(d, ' ', static_cast<std::size_t>(n));
  return d + n;
}

// "%6ld": right-aligned in six characters, wider when it needs more digits.
unsigned char* put_decimal6(unsigned char* d, std::uint32_t v) {
  unsigned char tmp[10];
  unsigned char* t = tmp + sizeof tmp;
  while (v >= 100) {
    t -= 2;
    std::memcpy(t, &kDecimalPairs[2 * (v % 100)], 2);
    v /= 100;
  }
  if (v >= 10) {
    t -= 2;
    std::memcpy(t, &kDecimalPairs[2 * v], 2);
  } else {
    *--t = static_cast<unsigned char>('0' + v);
  }
  const int digits = static_cast<int>(tmp + sizeof tmp - t);
  if (digits < 6) d = put_blanks(d, 6 - digits);
  std::memcpy(d, t, static_cast<std::size_t>(digits));
  return d + digits;
}

// Lowercase hex filled with zeros to min_digits, wider when it needs more.
unsigned char* put_hex(unsigned char* d, std::uint32_t v, int min_digits) {
  int digits = 1;
  while (digits < 8 && (v >> (4 * digits)) != 0) ++digits;
  digits = std::max(digits, min_digits);
  for (int i = digits - 1; i >= 0; --i) *d++ = static_cast<unsigned char>(kDigits[(v >> (4 * i)) & 15]);
  return d;
}

class Dumper {
 public:
  Dumper(OutStream& out, const DumpSettings& s)
      : out_(out),
        line_(s.bytes_per_line == 32 ? 32 : 16),
        chars_(!s.show_characters ? nullptr : s.ebcdic ? kEbcdicDisplay.data() : kAsciiDisplay.data()),
        decimal_(s.decimal_addresses),
        direct_(out.max_reserve() >= kMaxLine),
        newline_size_(out.mode() == Mode::text ? 2 : 1) {}

  void header() {
    out_.write(!decimal_ ? kHeaderHexHex : chars_ == nullptr ? kHeaderHexDecimal : kHeaderCharacters);
    out_.put_newline();
  }

  void run(InStream& in, std::int32_t start, std::int32_t end) {
    // Skip by reading; past the end of the input the count still reaches
    // the start, and the first line is placed as if the bytes were there.
    while (p_ < start) {
      const auto chunk = in.available();
      if (chunk.empty()) {
        p_ = start;
        break;
      }
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), start - p_));
      in.consume(n);
      p_ += static_cast<std::int64_t>(n);
    }
    if (p_ % line_ != 0) open_line();

    // p_ never passes end, and end is a 32-bit value, so neither does p_.
    for (;;) {
      if (!open_ && p_ + line_ <= end) {
        const auto chunk = in.available();
        const auto lines = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size() / line_), (end - p_) / line_));
        if (lines > 0) {
          const unsigned char* b = chunk.data();
          for (std::size_t i = 0; i < lines; ++i, b += line_, p_ += line_) full_line(b);
          in.consume(lines * static_cast<std::size_t>(line_));
          continue;
        }
      }
      const int c = in.get();
      if (c == kEnd) {
        if (open_) end_partial_line(false);
        return;
      }
      const int k = static_cast<int>(p_ % line_);
      if (k == 0) {
        if (p_ >= end) return;
        open_line();
      }
      bool separator = false;
      if (k % 4 == 0) {
        out_.put(' ');
        separator = true;
      }
      // The byte at the end position has been read, and is not shown.
      if (p_ >= end) {
        end_partial_line(separator);
        return;
      }
      out_.write(&kHexPairs[2 * static_cast<unsigned>(c)], 2);
      if (chars_ != nullptr) column_[k] = chars_[c];
      if (++p_ % line_ == 0) end_full_line();
    }
  }

 private:
  std::uint32_t line_start() const { return static_cast<std::uint32_t>(p_ - p_ % line_); }

  unsigned char* address(unsigned char* d, std::uint32_t s) const {
    return decimal_ ? put_decimal6(d, s) : put_hex(d, s, 6);
  }

  // The character column and the hex address, or nothing in the hex-only layouts.
  unsigned char* trailer(unsigned char* d, const unsigned char* column, std::uint32_t s) const {
    if (chars_ == nullptr) return d;
    *d++ = ' ';
    *d++ = '|';
    std::memcpy(d, column, kColumnWidth);
    d += kColumnWidth;
    *d++ = '|';
    *d++ = ' ';
    return put_hex(d, s, 5);
  }

  // A line formatted into buf (at least kMaxLine long), then its line end.
  void emit(unsigned char* buf, unsigned char* end) {
    if (direct_) {
      static constexpr unsigned char kLineEnd[] = {'\r', '\n'};  // text mode: CR LF; binary: LF
      std::memcpy(end, kLineEnd + (2 - newline_size_), static_cast<std::size_t>(newline_size_));
      out_.commit(static_cast<std::size_t>(end - buf) + static_cast<std::size_t>(newline_size_));
    } else {
      out_.write(buf, static_cast<std::size_t>(end - buf));
      out_.put_newline();
    }
  }

  unsigned char* line_buffer() { return direct_ ? out_.reserve(kMaxLine) : local_.data(); }

  // A whole line of line_ bytes at p_, none of them before the start or at the end.
  void full_line(const unsigned char* b) {
    unsigned char* const buf = line_buffer();
    const auto s = static_cast<std::uint32_t>(p_);
    unsigned char* d = address(buf, s);
    for (int g = 0; g < line_; g += 4) {
      *d++ = ' ';
      std::memcpy(d, &kHexPairs[2 * b[g]], 2);
      std::memcpy(d + 2, &kHexPairs[2 * b[g + 1]], 2);
      std::memcpy(d + 4, &kHexPairs[2 * b[g + 2]], 2);
      std::memcpy(d + 6, &kHexPairs[2 * b[g + 3]], 2);
      d += 8;
    }
    if (chars_ != nullptr) {
      unsigned char column[kColumnWidth];
      for (int i = 0; i < kColumnWidth; ++i) column[i] = chars_[b[i]];
      d = trailer(d, column, s);
    }
    emit(buf, d);
  }

  // The address of p_'s line and blanks for the positions before p_.
  void open_line() {
    unsigned char buf[kMaxLine];
    unsigned char* d = address(buf, line_start());
    const int k = static_cast<int>(p_ % line_);
    for (int i = 0; i < k; ++i) d = put_blanks(d, i % 4 == 0 ? 3 : 2);
    out_.write(buf, static_cast<std::size_t>(d - buf));
    std::memset(column_, ' ', sizeof column_);
    open_ = true;
  }

  void end_full_line() {
    unsigned char* const buf = line_buffer();
    emit(buf, trailer(buf, column_, line_start() - static_cast<std::uint32_t>(line_)));
    open_ = false;
  }

  // Ends the open line at p_, which shows no byte; separator: the group
  // separator of p_ has been written already.
  void end_partial_line(bool separator) {
    unsigned char* const buf = line_buffer();
    unsigned char* d = buf;
    if (chars_ != nullptr) {
      // Fill to the full width, so the column stands where it always does.
      for (int i = static_cast<int>(p_ % line_); i < line_; ++i) {
        d = put_blanks(d, i % 4 == 0 && !(separator && i == p_ % line_) ? 3 : 2);
      }
      d = trailer(d, column_, line_start());
    }
    emit(buf, d);
    open_ = false;
  }

  OutStream& out_;
  const int line_;
  const unsigned char* const chars_;  // nullptr: no character column
  const bool decimal_;
  const bool direct_;  // lines are formatted straight into the output buffer
  const int newline_size_;
  std::int64_t p_ = 0;  // bytes taken from the input, skipped ones included
  bool open_ = false;
  unsigned char column_[kColumnWidth];
  std::array<unsigned char, kMaxLine> local_{};
};

}  // namespace

void dump_bytes(InStream& in, OutStream& out, const DumpSettings& settings) {
  Dumper dumper(out, settings);
  if (settings.header) dumper.header();
  dumper.run(in, settings.start, settings.end());
}

}  // namespace bytetools::hexpeek
