// Hex and decimal digits, as constant tables and small formatters.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace bytetools {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// "%02x" of every byte value, two characters each.
inline constexpr std::array<unsigned char, 512> kHexPairs = [] {
  std::array<unsigned char, 512> t{};
  for (std::size_t i = 0; i < 256; ++i) {
    t[2 * i] = static_cast<unsigned char>(kHexDigits[i >> 4]);
    t[2 * i + 1] = static_cast<unsigned char>(kHexDigits[i & 15]);
  }
  return t;
}();

// "00" to "99", two characters each.
inline constexpr std::array<char, 200> kDecimalPairs = [] {
  std::array<char, 200> t{};
  for (std::size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

inline constexpr std::size_t kMaxDecimalDigits = 20;

// 10^0 to 10^19, every power of ten a 64-bit value holds.
inline constexpr std::array<std::uint64_t, 20> kPowersOf10 = [] {
  std::array<std::uint64_t, 20> t{};
  std::uint64_t p = 1;
  for (auto& x : t) {
    x = p;
    p *= 10;
  }
  return t;
}();

// The decimal digits of v, one for 0.
inline int decimal_digits(std::uint64_t v) {
  v |= 1;
  const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
  return t - (v < kPowersOf10[static_cast<std::size_t>(t)]) + 1;
}

// The decimal digits of v, written backwards so that they end at end;
// returns where they begin.
inline char* format_decimal(char* end, std::uint64_t v) {
  while (v >= 100) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--end = kDecimalPairs[pair + 1];
    *--end = kDecimalPairs[pair];
  }
  if (v >= 10) {
    *--end = kDecimalPairs[v * 2 + 1];
    *--end = kDecimalPairs[v * 2];
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The value of a hex digit of either case, or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace bytetools
