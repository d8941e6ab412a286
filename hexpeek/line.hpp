// One dump line, formatted from lookup tables straight into the output: the
// address, the hex values in groups of four, and in the character layouts
// the character column and the hex address. A line may have positions
// without a byte (before the start offset, after the end); they are blank.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "digits.hpp"
#include "dispatch.hpp"
#include "layouts.hpp"
#include "line_end.hpp"

namespace bytetools::hexpeek {

inline constexpr std::size_t kStoreOvershoot = 8;  // the eight-byte stores of the number formatters

// The room the longest line of any layout needs, its line end and the
// overshoot included.
inline constexpr std::size_t kMaxLine = kMaxText + kMaxLineEnd + kStoreOvershoot;

// Calls f.template operator()<kLayout>() with the layout l as a constant:
// the one place where a layout chosen at run time picks the code compiled
// for it.
template <std::size_t kRow = 0, class F>
unsigned char* with_layout(Layout l, F&& f) {
  constexpr Layout kLayout = kLayouts[kRow].layout;
  if constexpr (kRow + 1 == std::size(kLayouts)) {
    return f.template operator()<kLayout>();
  } else {
    if (l == kLayout) return f.template operator()<kLayout>();
    return with_layout<kRow + 1>(l, f);
  }
}

// Eight characters held as one value, the first in the lowest byte.
inline void store8(unsigned char* d, std::uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    // Not std::memcpy: with _FORTIFY_SOURCE it becomes a checking wrapper
    // that has no size to check here and keeps GCC from inlining put_hex.
#if defined(__GNUC__)
    __builtin_memcpy(d, &x, 8);
#else
    std::memcpy(d, &x, 8);
#endif
  } else {
    for (int i = 0; i < 8; ++i) d[i] = static_cast<unsigned char>(x >> (8 * i));
  }
}

inline std::uint64_t reverse_bytes(std::uint64_t x) {
  x = ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
  x = ((x & 0x0000FFFF0000FFFFull) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFull);
  return (x << 32) | (x >> 32);
}

// The eight hex digits of v as eight characters, the first in the lowest byte.
inline std::uint64_t hex8(std::uint32_t v) {
  // One nibble a byte, the lowest nibble in the lowest byte.
  std::uint64_t x = v;
  x = ((x & 0xFFFF0000ull) << 16) | (x & 0xFFFFull);
  x = ((x & 0x0000FF000000FF00ull) << 8) | (x & 0x000000FF000000FFull);
  x = ((x & 0x00F000F000F000F0ull) << 4) | (x & 0x000F000F000F000Full);
  const std::uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
  return reverse_bytes(x);
}

// The hex digits of v filled with zeros to min_digits, more when it needs them.
inline int hex_width(std::uint64_t v, int min_digits) {
  return std::max(min_digits, (static_cast<int>(std::bit_width(v)) + 3) / 4);
}

// A decimal address is counted as its lower eight digits, one to a byte,
// and the number above them.
inline constexpr std::uint64_t kLowDecimals = 100000000;

// The decimal digits of v below kLowDecimals, one to a byte, units lowest.
inline std::uint64_t digit_bytes(std::uint64_t v) {
  std::uint64_t lanes = 0;
  for (int i = 0; i < 8; ++i, v /= 10) lanes |= (v % 10) << (8 * i);
  return lanes;
}

// Lowercase hex filled with zeros to kMinDigits (a layout's min_hex), wider
// when it needs more. Writes up to eight bytes past the end it returns.
template <int kMinDigits>
inline unsigned char* put_hex(unsigned char* d, std::uint64_t v) {
  static_assert(kMinDigits >= 1);
  const int digits = hex_width(v, kMinDigits);
  if (digits <= 8) {
    store8(d, hex8(static_cast<std::uint32_t>(v)) >> (8 * (8 - digits)));
    return d + digits;
  }
  const int high = digits - 8;
  store8(d, hex8(static_cast<std::uint32_t>(v >> 32)) >> (8 * (8 - high)));
  store8(d + high, hex8(static_cast<std::uint32_t>(v)));
  return d + digits;
}

// The line start in decimal, counted up from line to line in a register:
// the lower eight digits one to a byte, the units in the lowest byte, and
// the digits above them apart.
class DecimalAddress {
 public:
  void set(std::uint64_t v) {
    value_ = v;
    digits_ = decimal_digits(v);
    high_ = v / kLowDecimals;
    lanes_ = digit_bytes(v % kLowDecimals);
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

// The start of a line, as a number and, for the decimal layouts, as digits.
struct LineAddress {
  std::uint64_t at = 0;
  DecimalAddress decimal;
  void set(std::uint64_t v) {
    at = v;
    decimal.set(v);
  }
  template <Layout kLayout>
  void advance() {
    at += static_cast<std::uint64_t>(line_bytes(kLayout));
    if constexpr (row_of(kLayout).address == Address::decimal) {
      decimal.add(static_cast<std::uint32_t>(line_bytes(kLayout)));
    }
  }
};

// The positions of a line that have bytes: [from, to). separator_at_to: a
// byte was read at `to` but is not shown, and its group separator still is
// (it shows only where nothing follows it, in the hex-only layouts).
struct Present {
  int from;
  int to;
  bool separator_at_to = false;
};

// The scalar pieces of a line; a kernel for an instruction set supplies
// its own for whole lines.
struct ScalarPieces {
  static unsigned char* hex_groups(unsigned char* d, const unsigned char* b, int groups) {
    for (int g = 0; g < groups; ++g, b += kGroup) {
      *d++ = ' ';
      for (int i = 0; i < kGroup; ++i, d += 2) std::memcpy(d, &kHexPairs[2 * b[i]], 2);
    }
    return d;
  }
  template <Layout kLayout>
  static void column(unsigned char* d, const unsigned char* b) {
    const unsigned char* table = row_of(kLayout).display;
    for (int i = 0; i < kColumnWidth; ++i) d[i] = table[b[i]];
  }
};

// Formats the line of the bytes b (indexed by position) at address a into
// d, with its line end, and returns the end. Needs kMaxLine bytes of room.
template <class Pieces, Layout kLayout>
unsigned char* format_line(unsigned char* d, const unsigned char* b, Present present, const LineAddress& a,
                           LineEnd line_end) {
  constexpr int kLine = line_bytes(kLayout);
  const bool whole = present.from == 0 && present.to == kLine;
  d = row_of(kLayout).address == Address::hex ? put_hex<row_of(kLayout).min_hex>(d, a.at) : a.decimal.put(d);
  const int shown = has_column(kLayout) ? kLine : present.to;
  if (whole) {
    d = Pieces::hex_groups(d, b, kLine / kGroup);
  } else {
    for (int i = 0; i < shown; ++i) {
      if (i % kGroup == 0) *d++ = ' ';
      const bool here = i >= present.from && i < present.to;
      std::memcpy(d, here ? &kHexPairs[2 * b[i]] : reinterpret_cast<const unsigned char*>("  "), 2);
      d += 2;
    }
    if (!has_column(kLayout) && present.separator_at_to) *d++ = ' ';
  }
  if constexpr (has_column(kLayout)) {
    d[0] = ' ';
    d[1] = '|';
    const unsigned char* table = row_of(kLayout).display;
    if (whole) {
      Pieces::template column<kLayout>(d + 2, b);
    } else {
      for (int i = 0; i < kColumnWidth; ++i) d[2 + i] = i >= present.from && i < present.to ? table[b[i]] : ' ';
    }
    d[2 + kColumnWidth] = '|';
    d[3 + kColumnWidth] = ' ';
    d = put_hex<row_of(kLayout).min_hex>(d + 4 + kColumnWidth, a.at);
  }
  return line_end.put(d);
}

// Formats n whole lines from b, the first at address a, and counts a up.
template <class Pieces, Layout kLayout>
unsigned char* format_whole_lines(unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                  LineEnd line_end) {
  constexpr int kLine = line_bytes(kLayout);
  LineAddress local = a;  // a local copy stays clear of the stores through d
  for (std::size_t i = 0; i < n; ++i, b += kLine) {
    d = format_line<Pieces, kLayout>(d, b, {0, kLine}, local, line_end);
    local.template advance<kLayout>();
  }
  a = local;
  return d;
}

// A kernel: n whole lines of the layout.
using FormatLinesFn = unsigned char* (*)(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n,
                                         LineAddress& a, LineEnd line_end);

template <class Pieces>
unsigned char* format_lines_with(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return with_layout(
      layout, [&]<Layout kLayout>() { return format_whole_lines<Pieces, kLayout>(d, b, n, a, line_end); });
}

unsigned char* format_lines_scalar(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n,
                                   LineAddress& a, LineEnd line_end);
// Defined only in the builds for their processors.
unsigned char* format_lines_sse2(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end);
unsigned char* format_lines_avx2(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end);
unsigned char* format_lines_avx512(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n,
                                   LineAddress& a, LineEnd line_end);
unsigned char* format_lines_neon(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end);

std::span<const Kernel<FormatLinesFn>> line_kernels();
const Kernel<FormatLinesFn>& line_kernel();

// A line with absent positions, by the scalar pieces.
unsigned char* format_partial_line(Layout layout, unsigned char* d, const unsigned char* b, Present present,
                                   const LineAddress& a, LineEnd line_end);

}  // namespace bytetools::hexpeek
