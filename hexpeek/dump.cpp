// The dump lines. Full lines in the middle of the dump are formatted whole,
// straight from the input buffer into the output buffer; the first and last
// lines, and a line that straddles two fills of the input buffer, go byte by
// byte. Both ways write the same text.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Longest line: a nineteen-digit address, 32 bytes in 8 groups, the line
// end, and room for the eight-byte stores of the number formatters.
constexpr std::size_t kMaxLine = 112;
constexpr int kColumnWidth = 16;

unsigned char* put_blanks(unsigned char* d, int n) {
  std::memset(d, ' ', static_cast<std::size_t>(n));
  return d + n;
}

// Eight characters held as one value, the first in the lowest byte.
void store8(unsigned char* d, std::uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    // Not std::memcpy: with _FORTIFY_SOURCE it becomes a checking wrapper
    // that has no size to check here and keeps GCC from inlining put_hex.
    __builtin_memcpy(d, &x, 8);
  } else {
    for (int i = 0; i < 8; ++i) d[i] = static_cast<unsigned char>(x >> (8 * i));
  }
}

std::uint64_t reverse_bytes(std::uint64_t x) {
#if defined(__GNUC__)
  return __builtin_bswap64(x);
#else
  x = ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
  x = ((x & 0x0000FFFF0000FFFFull) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFull);
  return (x << 32) | (x >> 32);
#endif
}

constexpr std::array<std::uint64_t, 20> kPowersOf10 = [] {
  std::array<std::uint64_t, 20> t{};
  std::uint64_t p = 1;
  for (auto& x : t) {
    x = p;
    p *= 10;
  }
  return t;
}();

// Digits of v, one for 0.
int decimal_digits(std::uint64_t v) {
  v |= 1;
  const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
  return t - (v < kPowersOf10[static_cast<std::size_t>(t)]) + 1;
}

// The eight hex digits of v as eight characters, the first in the lowest byte.
std::uint64_t hex8(std::uint32_t v) {
  // One nibble a byte, the lowest nibble in the lowest byte.
  std::uint64_t x = v;
  x = ((x & 0xFFFF0000ull) << 16) | (x & 0xFFFFull);
  x = ((x & 0x0000FF000000FF00ull) << 8) | (x & 0x000000FF000000FFull);
  x = ((x & 0x00F000F000F000F0ull) << 4) | (x & 0x000F000F000F000Full);
  const std::uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
  return reverse_bytes(x);
}

// Lowercase hex filled with zeros to min_digits (5 or 6), wider when it
// needs more. Writes up to eight bytes past the end it returns.
unsigned char* put_hex(unsigned char* d, std::uint64_t v, int min_digits) {
  const int digits = std::max(min_digits, (static_cast<int>(std::bit_width(v)) + 3) / 4);
  if (digits <= 8) {
    store8(d, hex8(static_cast<std::uint32_t>(v)) >> (8 * (8 - digits)));
    return d + digits;
  }
  const int high = digits - 8;
  store8(d, hex8(static_cast<std::uint32_t>(v >> 32)) >> (8 * (8 - high)));
  store8(d + high, hex8(static_cast<std::uint32_t>(v)));
  return d + digits;
}

// One group separator and hex digits for 4 * groups bytes: " 41424344 45...".
unsigned char* put_hex_groups(unsigned char* d, const unsigned char* b, int groups) {
#if defined(__SSE2__)
  const __m128i nibble = _mm_set1_epi8(0x0f);
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i to_letter = _mm_set1_epi8('a' - '0' - 10);
  auto ascii = [&](__m128i n) {
    return _mm_add_epi8(_mm_add_epi8(n, zero), _mm_and_si128(_mm_cmpgt_epi8(n, nine), to_letter));
  };
  for (int g = 0; g < groups; g += 4, b += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
    const __m128i lo = _mm_and_si128(v, nibble);
    const __m128i first = ascii(_mm_unpacklo_epi8(hi, lo));  // bytes 0-7
    const __m128i second = ascii(_mm_unpackhi_epi8(hi, lo));  // bytes 8-15
    d[0] = ' ';
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 1), first);
    d[9] = ' ';
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 10), _mm_srli_si128(first, 8));
    d[18] = ' ';
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 19), second);
    d[27] = ' ';
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 28), _mm_srli_si128(second, 8));
    d += 36;
  }
#else
  for (int g = 0; g < groups; ++g, b += 4) {
    *d++ = ' ';
    for (int i = 0; i < 4; ++i, d += 2) std::memcpy(d, &kHexPairs[2 * b[i]], 2);
  }
#endif
  return d;
}

// The EBCDIC character column of 16 bytes, one table lookup each.
void put_ebcdic_column(unsigned char* d, const unsigned char* b) {
  for (int i = 0; i < kColumnWidth; ++i) d[i] = kEbcdicDisplay[b[i]];
}

// The ASCII character column of 16 bytes.
void put_ascii_column(unsigned char* d, const unsigned char* b) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  // As signed bytes 0x20..0x7e are exactly those above 0x1f and below 0x7f.
  const __m128i shown = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1f)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7f)));
  const __m128i column = _mm_or_si128(_mm_and_si128(shown, v), _mm_andnot_si128(shown, _mm_set1_epi8('.')));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), column);
#else
  unsigned char in[kColumnWidth];  // a copy, so that no store to d can be taken to change the bytes
  std::memcpy(in, b, kColumnWidth);
  for (int i = 0; i < kColumnWidth; ++i) d[i] = kAsciiDisplay[in[i]];
#endif
}

// The line start in decimal, counted up from line to line in a register:
// the lower eight digits one to a byte, the units in the lowest byte, and
// the digits above them apart.
class DecimalAddress {
 public:
  void set(std::uint64_t v) {
    value_ = v;
    digits_ = decimal_digits(v);
    high_ = v / 100000000;
    auto low = static_cast<std::uint32_t>(v % 100000000);
    lanes_ = 0;
    for (int i = 0; i < 8; ++i, low /= 10) lanes_ |= std::uint64_t{low % 10} << (8 * i);
  }

  // Adds step (below 100) digit by digit, all lanes at once: every lane is
  // biased by 246 so that a digit sum of ten or more carries into the next
  // lane; the bias then comes off the lanes that did not carry.
  void add(std::uint32_t step) {
    value_ += step;
    const std::uint64_t y = (step % 10) | std::uint64_t{step / 10} << 8;
    const std::uint64_t t = lanes_ + 0xF6F6F6F6F6F6F6F6ull;
    const std::uint64_t u = t + y;
    const bool wrapped = u < t;  // the eighth digit carried
    const std::uint64_t carried_out = ((t ^ y ^ u) >> 8) | std::uint64_t{wrapped} << 56;
    lanes_ = u - (~carried_out & 0x0101010101010101ull) * 0xF6;
    high_ += wrapped;
    if (digits_ < 20 && value_ >= kPowersOf10[static_cast<std::size_t>(digits_)]) ++digits_;
  }

  // "%6ld": right-aligned in six characters, wider when it needs more
  // digits. Writes up to eight bytes past the end it returns.
  unsigned char* put(unsigned char* d) const {
    const int digits = digits_;
    const std::uint64_t text = reverse_bytes(lanes_ + 0x3030303030303030ull);  // eight digits, first one lowest
    if (digits > 8) {
      std::uint64_t high = high_;
      for (int i = digits - 9; i >= 0; --i, high /= 10) d[i] = static_cast<unsigned char>('0' + high % 10);
      d += digits - 8;
      store8(d, text);
      return d + 8;
    }
    if (digits >= 6) {
      store8(d, text >> (8 * (8 - digits)));
      return d + digits;
    }
    const std::uint64_t six = text >> 16;
    const std::uint64_t blanks = (std::uint64_t{1} << (8 * (6 - digits))) - 1;  // the leading zeros
    store8(d, (six & ~blanks) | (0x2020202020202020ull & blanks));
    return d + 6;
  }

 private:
  std::uint64_t lanes_ = 0;
  std::uint64_t high_ = 0;
  std::uint64_t value_ = 0;
  int digits_ = 1;
};

unsigned char* put_decimal6(unsigned char* d, std::uint64_t v) {
  DecimalAddress a;
  a.set(v);
  return a.put(d);
}

// The addresses of the next full line.
struct LineAddresses {
  std::int64_t at = -1;  // the line start; -1: none yet
  DecimalAddress decimal;

  void set(std::int64_t v) {
    at = v;
    decimal.set(static_cast<std::uint64_t>(v));
  }
};

enum class Layout { ascii, ebcdic, hex_decimal, hex_hex };

// The line end as raw bytes: CR LF for a text-mode output, else LF.
struct LineEnd {
  unsigned char bytes[2];
  int size;
};

// Formats n full lines of bytes from b, the first one at the line start
// that addresses holds, each followed by its line end, into d; returns the
// end. Needs n * kMaxLine bytes of room. Counts the addresses up.
template <Layout kLayout>
unsigned char* format_full_lines(unsigned char* d, const unsigned char* b, std::size_t n, LineAddresses& addresses,
                                 LineEnd line_end) {
  constexpr int kLine = kLayout == Layout::ascii || kLayout == Layout::ebcdic ? 16 : 32;
  LineAddresses a = addresses;  // a local copy stays clear of the stores through d
  for (std::size_t i = 0; i < n; ++i, b += kLine) {
    const auto s = static_cast<std::uint64_t>(a.at);
    if constexpr (kLayout == Layout::hex_hex) {
      d = put_hex(d, s, 6);
    } else {
      d = a.decimal.put(d);
      a.decimal.add(kLine);
    }
    a.at += kLine;
    d = put_hex_groups(d, b, kLine / 4);
    if constexpr (kLine == 16) {
      d[0] = ' ';
      d[1] = '|';
      if constexpr (kLayout == Layout::ascii) {
        put_ascii_column(d + 2, b);
      } else {
        put_ebcdic_column(d + 2, b);
      }
      d[18] = '|';
      d[19] = ' ';
      d = put_hex(d + 20, s, 5);
    }
    std::memcpy(d, line_end.bytes, 2);
    d += line_end.size;
  }
  addresses = a;
  return d;
}

using FormatLines = unsigned char* (*)(unsigned char*, const unsigned char*, std::size_t, LineAddresses&, LineEnd);

FormatLines formatter_for(const DumpSettings& s) {
  if (s.show_characters) return s.ebcdic ? format_full_lines<Layout::ebcdic> : format_full_lines<Layout::ascii>;
  return s.decimal_addresses ? format_full_lines<Layout::hex_decimal> : format_full_lines<Layout::hex_hex>;
}

class Dumper {
 public:
  Dumper(OutStream& out, const DumpSettings& s)
      : out_(out),
        line_(s.show_characters ? 16 : 32),  // the layout follows from the flags, like the formatter
        chars_(!s.show_characters ? nullptr : s.ebcdic ? kEbcdicDisplay.data() : kAsciiDisplay.data()),
        decimal_(s.decimal_addresses),
        direct_(out.max_reserve() >= kMaxLine),
        line_end_(out.mode() == Mode::text ? LineEnd{{'\r', '\n'}, 2} : LineEnd{{'\n', 0}, 1}),
        format_(formatter_for(s)) {}

  void header() {
    out_.write(!decimal_ ? kHeaderHexHex : chars_ == nullptr ? kHeaderHexDecimal : kHeaderCharacters);
    out_.put_newline();
  }

  void run(InStream& in, std::int64_t start, std::int64_t end) {
    // Past the end of the input the count still reaches the start, and the
    // first line is placed as if the bytes were there.
    if (start > 0) {
      in.skip(static_cast<std::uint64_t>(start));
      p_ = start;
    }
    if (p_ % line_ != 0) open_line();

    // A byte is shown only below end, so p_ stays within 64 bits.
    for (;;) {
      // A failed write ends the dump: nothing more is read or formatted.
      if (out_.failed()) return;
      if (!open_ && end >= line_ && p_ <= end - line_) {
        const auto chunk = in.available();
        const auto lines = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size() / line_), (end - p_) / line_));
        if (lines > 0) {
          full_lines(chunk.data(), lines);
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
  std::uint64_t line_start() const { return static_cast<std::uint64_t>(p_ - p_ % line_); }

  unsigned char* address(unsigned char* d, std::uint64_t s) const {
    return decimal_ ? put_decimal6(d, s) : put_hex(d, s, 6);
  }

  // The character column and the hex address, or nothing in the hex-only layouts.
  unsigned char* trailer(unsigned char* d, const unsigned char* column, std::uint64_t s) const {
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
      std::memcpy(end, line_end_.bytes, 2);
      out_.commit(static_cast<std::size_t>(end - buf) + static_cast<std::size_t>(line_end_.size));
    } else {
      out_.write(buf, static_cast<std::size_t>(end - buf));
      out_.put_newline();
    }
  }

  unsigned char* line_buffer() { return direct_ ? out_.reserve(kMaxLine) : local_.data(); }

  // Whole lines of line_ bytes from p_ on, none of them before the start or at the end.
  void full_lines(const unsigned char* b, std::size_t lines) {
    if (addresses_.at != p_) addresses_.set(p_);
    if (direct_) {
      const std::size_t per_reserve = out_.max_reserve() / kMaxLine;
      while (lines > 0) {
        const std::size_t n = std::min(lines, per_reserve);
        unsigned char* const buf = out_.reserve(n * kMaxLine);
        out_.commit(static_cast<std::size_t>(format_(buf, b, n, addresses_, line_end_) - buf));
        lines -= n;
        b += n * static_cast<std::size_t>(line_);
        p_ += static_cast<std::int64_t>(n) * line_;
      }
    } else {
      // Without the room to format in place: line by line, ends through the stream.
      for (; lines > 0; --lines, b += line_, p_ += line_) {
        unsigned char* const end = format_(local_.data(), b, 1, addresses_, LineEnd{{0, 0}, 0});
        out_.write(local_.data(), static_cast<std::size_t>(end - local_.data()));
        out_.put_newline();
      }
    }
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
    emit(buf, trailer(buf, column_, line_start() - static_cast<std::uint64_t>(line_)));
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
  const LineEnd line_end_;
  const FormatLines format_;
  std::int64_t p_ = 0;  // bytes taken from the input, skipped ones included
  bool open_ = false;
  LineAddresses addresses_;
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
