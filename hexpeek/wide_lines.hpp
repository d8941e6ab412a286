// Whole lines four at a time, written once over a set's lanes (the
// kernel's Pieces name them: 32 bytes in one register or two). While the
// four lines' addresses have the same widths, the four lines have the same
// length, and the lower eight digits of both addresses of all four are
// formatted at once, one address to each eight bytes of the registers: the
// decimal ones kept as digits, one to a byte, counted up all four together
// a group at a time; the hex ones from the first line's address and the
// steps to the others, spread a nibble to a byte by a lookup and turned
// into digits by a second. The digits above those are the same for a run
// of groups. The kernel supplies the text between the addresses, and the
// lines the groups do not take.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "line.hpp"

#if !defined(BYTETOOLS_LANES_INLINE)
#error "a kernel file includes its lanes before the four-line walk"
#endif

namespace bytetools::hexpeek {

// A lookup that takes an address from its eight bytes (the first or the
// second of each sixteen) to the text of a field, and what is added to or
// selected in the looked-up bytes; the same for each sixteen bytes, for
// registers of 16 lanes and of 32 (whose lookups keep to their halves).
struct FieldSpread {
  alignas(32) std::array<unsigned char, 32> index;
  alignas(32) std::array<unsigned char, 32> extra;
};

// For an address of `digits` digits: its hex digits from its lowest four
// bytes; extra marks the bytes that take their high nibble.
inline constexpr std::array<FieldSpread, 4> kHexSpreads = [] {
  std::array<FieldSpread, 4> t{};
  for (int digits = 5; digits <= 8; ++digits) {
    FieldSpread& s = t[static_cast<std::size_t>(digits - 5)];
    for (std::size_t i = 0; i < 32; ++i) {
      const int address = static_cast<int>(i % 16) / 8;  // of the two in these sixteen bytes
      const int j = static_cast<int>(i % 8);             // the character
      s.index[i] = 0x80;
      if (j < digits) {
        const int nibble = digits - 1 - j;
        s.index[i] = static_cast<unsigned char>(8 * address + nibble / 2);
        s.extra[i] = nibble % 2 == 1 ? 0xff : 0;
      }
    }
  }
  return t;
}();

// For an address of `digits` digits, "%6ld": the digits from its bytes,
// units lowest, behind the blanks that fill six places; extra is what
// makes them characters.
inline constexpr std::array<FieldSpread, 8> kDecimalSpreads = [] {
  std::array<FieldSpread, 8> t{};
  for (int digits = 1; digits <= 8; ++digits) {
    FieldSpread& s = t[static_cast<std::size_t>(digits - 1)];
    const int width = std::max(6, digits);
    for (std::size_t i = 0; i < 32; ++i) {
      const int address = static_cast<int>(i % 16) / 8;
      const int j = static_cast<int>(i % 8);
      s.index[i] = 0x80;
      if (j < width - digits) {
        s.extra[i] = ' ';
      } else if (j < width) {
        s.index[i] = static_cast<unsigned char>(8 * address + width - 1 - j);
        s.extra[i] = '0';
      }
    }
  }
  return t;
}();

// Four fields of eight bytes, one for each line of a group, field k the
// k-th eight bytes of the registers.
template <class L>
struct FourFields {
  using V = typename L::V;
  static constexpr int kRegisters = 32 / L::kLanes;
  static constexpr int kPerRegister = L::kLanes / 8;
  static_assert(kRegisters * L::kLanes == 32);

  V r[kRegisters];

  // The four numbers, each in its field's eight bytes.
  BYTETOOLS_LANES_INLINE static FourFields of(const std::array<std::uint64_t, 4>& v) {
    FourFields f;
    for (int i = 0; i < kRegisters; ++i) f.r[i] = L::load(v.data() + i * kPerRegister);
    return f;
  }
  BYTETOOLS_LANES_INLINE static FourFields splat(std::uint64_t v) { return of({v, v, v, v}); }
  // The four as 64-bit numbers added to those of x.
  BYTETOOLS_LANES_INLINE FourFields plus(const FourFields& x) const {
    FourFields f;
    for (int i = 0; i < kRegisters; ++i) f.r[i] = L::add64(r[i], x.r[i]);
    return f;
  }
  // The bytes of the spread's lookup, added to its extra.
  BYTETOOLS_LANES_INLINE FourFields decimal_text(const FieldSpread& s) const {
    const V index = L::load(s.index.data());
    const V extra = L::load(s.extra.data());
    FourFields f;
    for (int i = 0; i < kRegisters; ++i) f.r[i] = L::add(L::lookup(r[i], index), extra);
    return f;
  }
  // The hex digits of the nibbles the spread's lookup and extra pick.
  BYTETOOLS_LANES_INLINE FourFields hex_text(const FieldSpread& s) const {
    const V index = L::load(s.index.data());
    const V extra = L::load(s.extra.data());
    FourFields f;
    for (int i = 0; i < kRegisters; ++i) {
      const V bytes = L::lookup(r[i], index);
      f.r[i] = L::hex_digits(L::select(extra, L::high_nibbles(bytes), L::and_(bytes, L::splat(0x0f))));
    }
    return f;
  }
  BYTETOOLS_LANES_INLINE void store_field(unsigned char* d, int k) const {
    L::store8(d, r[k / kPerRegister], k % kPerRegister);
  }
};

// The lower eight hex digits of the addresses of four lines in a row,
// from the first one's.
template <class L>
class FourHexes {
 public:
  BYTETOOLS_LANES_INLINE void start(std::uint64_t step) { steps_ = FourFields<L>::of({0, step, 2 * step, 3 * step}); }
  // The four from at, all of `digits` digits (5 to 8; the lower eight of more).
  BYTETOOLS_LANES_INLINE FourFields<L> texts(std::uint64_t at, int digits) const {
    return FourFields<L>::splat(at).plus(steps_).hex_text(kHexSpreads[static_cast<std::size_t>(digits - 5)]);
  }

 private:
  FourFields<L> steps_;
};

// The decimal digits of the addresses of four lines in a row, counted up a
// group at a time the way DecimalAddress counts one: every byte biased by
// 246 so that a digit sum of ten carries into the next byte.
template <class L>
class FourDecimals {
 public:
  BYTETOOLS_LANES_INLINE void start(std::uint64_t at, std::uint64_t step) {
    lanes_ =
        FourFields<L>::of({digit_bytes(at % kLowDecimals), digit_bytes((at + step) % kLowDecimals),
                           digit_bytes((at + 2 * step) % kLowDecimals), digit_bytes((at + 3 * step) % kLowDecimals)});
    // The bias goes with the step: a digit and its bias do not carry.
    step_ = FourFields<L>::splat(digit_bytes(4 * step) + 0xF6F6F6F6F6F6F6F6ull);
  }
  BYTETOOLS_LANES_INLINE void next() {
    // A byte that did not carry out is still 246 or more, and 10 more is
    // its digit; one that did is a digit, below 10 more. The eighth
    // digit's carry leaves the register.
    for (int i = 0; i < FourFields<L>::kRegisters; ++i) {
      const typename L::V u = L::add64(lanes_.r[i], step_.r[i]);
      lanes_.r[i] = L::min(u, L::add(u, L::splat(10)));
    }
  }
  // "%6ld" of the four, all of `digits` digits (the lower eight of more).
  BYTETOOLS_LANES_INLINE FourFields<L> texts(int digits) const {
    return lanes_.decimal_text(kDecimalSpreads[static_cast<std::size_t>(digits - 1)]);
  }

 private:
  FourFields<L> lanes_;
  FourFields<L> step_;
};

// The n decimal or hex digits of v, the first in the lowest byte: the
// digits of an address above its lower eight, as sixteen bytes that stay
// in a vector register (the compilers' own vector type, for any set).
using HighText = unsigned char __attribute__((vector_size(16)));
BYTETOOLS_LANES_INLINE HighText decimal_text(std::uint64_t v, int n) {
  HighText t{};
  for (int i = n - 1; i >= 0; --i, v /= 10) t[i] = static_cast<unsigned char>('0' + v % 10);
  return t;
}
BYTETOOLS_LANES_INLINE HighText hex_text(std::uint64_t v, int n) {
  HighText t{};
  for (int i = n - 1; i >= 0; --i, v >>= 4) t[i] = static_cast<unsigned char>(kHexDigits[v & 15]);
  return t;
}
// Stores all sixteen bytes of t.
BYTETOOLS_LANES_INLINE void store_high(unsigned char* d, HighText t) { __builtin_memcpy(d, &t, sizeof t); }

// The widths of the addresses of a run of groups, and their digits above
// the lower eight; `until`: the address from which they change.
struct GroupWidths {
  std::uint64_t until;
  int decimal;
  int hex;
  HighText high_decimal;
  HighText high_hex;
};

// The widths from the address at on.
template <Layout kLayout>
BYTETOOLS_LANES_INLINE GroupWidths start_widths(std::uint64_t at) {
  GroupWidths w{0, 0, 0, {}, {}};
  w.until = ~std::uint64_t{0};
  if constexpr (row_of(kLayout).address == Address::decimal) {
    w.decimal = decimal_digits(at);
    w.until = std::min(w.until, kPowersOf10[static_cast<std::size_t>(w.decimal)]);
    if (w.decimal > 8) {
      const std::uint64_t high = at / kLowDecimals;
      w.until = std::min(w.until, (high + 1) * kLowDecimals);
      w.high_decimal = decimal_text(high, w.decimal - 8);
    }
  }
  if constexpr (has_column(kLayout) || row_of(kLayout).address == Address::hex) {
    w.hex = hex_width(at, row_of(kLayout).min_hex);
    if (w.hex < 16) w.until = std::min(w.until, std::uint64_t{1} << (4 * w.hex));
    if (w.hex > 8) {
      const std::uint64_t high = at >> 32;
      w.until = std::min(w.until, (high + 1) << 32);
      w.high_hex = hex_text(high, w.hex - 8);
    }
  }
  return w;
}

// Four lines of the same widths from b at address at, at d; returns their
// end. hexes and decimals: the lower eight digits of their addresses.
template <Layout kLayout, class Pieces, class L = typename Pieces::Lanes>
BYTETOOLS_LANES_INLINE unsigned char* four_lines(
    unsigned char* d, const unsigned char* b, std::uint64_t at, const GroupWidths& w, const FourHexes<L>& hexes,
    const FourDecimals<L>& decimals, LineEnd line_end) {
  constexpr bool kDecimal = row_of(kLayout).address == Address::decimal;
  constexpr bool kColumn = has_column(kLayout);
  constexpr bool kHex = kColumn || !kDecimal;
  constexpr auto kText = static_cast<std::size_t>(row_of(kLayout).text_end);
  const auto lead_width = static_cast<std::size_t>(kDecimal ? std::max(6, w.decimal) : w.hex);
  const auto high_hexes = static_cast<std::size_t>(std::max(0, w.hex - 8));
  const std::size_t lead_high = kDecimal ? static_cast<std::size_t>(std::max(0, w.decimal - 8)) : high_hexes;
  // Copies, which the stores through d cannot change.
  const HighText lead_high_text = kDecimal ? w.high_decimal : w.high_hex;
  const HighText trail_high_text = w.high_hex;
  FourFields<L> hex{};
  if constexpr (kHex) hex = hexes.texts(at, std::min(w.hex, 8));
  const FourFields<L> lead = kDecimal ? decimals.texts(std::min(w.decimal, 8)) : hex;
  const std::size_t length = lead_width + kText + (kColumn ? static_cast<std::size_t>(w.hex) : 0) + line_end.size;
  const auto group = Pieces::template group<kLayout>(b);
  // Each store reaches past the text it is for only into text that is
  // stored after it.
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    unsigned char* const line = d + static_cast<std::size_t>(k) * length;
    if (lead_high != 0) store_high(line, lead_high_text);
    lead.store_field(line + lead_high, k);
    Pieces::template store<kLayout>(group, k, line + lead_width);
    if constexpr (kColumn) {
      unsigned char* const trailer = line + lead_width + kText;
      if (high_hexes != 0) store_high(trailer, trail_high_text);
      hex.store_field(trailer + high_hexes, k);
    }
    line_end.put(line + length - line_end.size);
  }
  return d + 4 * length;
}

// A whole line from b at address a, which the groups do not take.
template <Layout kLayout, class Pieces>
BYTETOOLS_LANES_INLINE unsigned char* one_line(unsigned char* d, const unsigned char* b, const LineAddress& a,
                                               LineEnd line_end) {
  constexpr int kMinHex = row_of(kLayout).min_hex;
  d = row_of(kLayout).address == Address::hex ? put_hex<kMinHex>(d, a.at) : a.decimal.put(d);
  Pieces::template text<kLayout>(d, b);
  d += row_of(kLayout).text_end;
  if constexpr (has_column(kLayout)) d = put_hex<kMinHex>(d, a.at);
  return line_end.put(d);
}

// n whole lines of the layout from b at address a. Pieces names the lanes
// of the addresses' registers (Lanes, 32 bytes in one register or two),
// and supplies, as templates on the layout: group(b), the text of four lines between their
// addresses; store(group, k, d), that of line k at d (it may store up to
// 64 bytes from d, and the hex-only lines up to 8 more past their hex);
// text(d, b), that of one line the groups do not take (it may store as
// store does). The file that includes this one includes its lanes first.
template <Layout kLayout, class Pieces, class L = typename Pieces::Lanes>
BYTETOOLS_LANES_INLINE unsigned char* wide_lines(unsigned char* d, const unsigned char* b, std::size_t n,
                                                 LineAddress& a, LineEnd line_end) {
  constexpr std::uint64_t kLine = line_bytes(kLayout);
  constexpr bool kDecimal = row_of(kLayout).address == Address::decimal;
  std::uint64_t at = a.at;
  constexpr bool kHex = has_column(kLayout) || !kDecimal;
  FourHexes<L> hexes;
  FourDecimals<L> decimals;
  if constexpr (kHex) hexes.start(kLine);
  if constexpr (kDecimal) decimals.start(at, kLine);
  GroupWidths widths{0, 0, 0, {}, {}};
  while (n >= 4) {
    const std::uint64_t last = at + 3 * kLine;
    if (last >= widths.until) {
      widths = start_widths<kLayout>(at);
      if (last >= widths.until) {
        // A group whose addresses take one more digit in its middle.
        LineAddress t;
        t.set(at);
        for (std::uint64_t k = 0; k < 4; ++k) {
          d = one_line<kLayout, Pieces>(d, b + k * kLine, t, line_end);
          t.template advance<kLayout>();
        }
        if constexpr (kDecimal) decimals.next();
        n -= 4;
        b += 4 * kLine;
        at += 4 * kLine;
        continue;
      }
    }
    // The groups of these widths, counted before they are written.
    const std::size_t groups =
        static_cast<std::size_t>(std::min<std::uint64_t>(n / 4, (widths.until - 1 - last) / (4 * kLine) + 1));
    for (std::size_t g = 0; g < groups; ++g, b += 4 * kLine, at += 4 * kLine) {
      d = four_lines<kLayout, Pieces>(d, b, at, widths, hexes, decimals, line_end);
      if constexpr (kDecimal) decimals.next();
#if defined(__GNUC__)
      // The compiler is not to follow d from group to group: an address
      // counted up apart for each store of a group takes more registers
      // than ARMv7 has.
      asm("" : "+r"(d));
#endif
    }
    n -= 4 * groups;
  }
  LineAddress t;
  t.set(at);
  for (; n > 0; --n, b += kLine) {
    d = one_line<kLayout, Pieces>(d, b, t, line_end);
    t.template advance<kLayout>();
  }
  a = t;
  return d;
}

// The layout's lines by the code compiled for it, each layout's in a
// function of its own.
template <Layout kLayout, class Pieces>
BYTETOOLS_LANES_TARGET unsigned char* wide_lines_of(unsigned char* d, const unsigned char* b, std::size_t n,
                                                    LineAddress& a, LineEnd line_end) {
  return wide_lines<kLayout, Pieces>(d, b, n, a, line_end);
}

template <class Pieces>
BYTETOOLS_LANES_INLINE unsigned char* format_wide_lines(
    Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a, LineEnd line_end) {
  return with_layout(layout, [&]<Layout kLayout>() { return wide_lines_of<kLayout, Pieces>(d, b, n, a, line_end); });
}

}  // namespace bytetools::hexpeek
