/*
 * Parses an option's number by accumulating digits in unsigned 64-bit arithmetic, then narrowing
 * to the width the rules ask for.
 */
#include "number.hpp"

#include "digits.hpp"

namespace bytetools {

std::optional<std::int64_t> read_number(const char* p, const NumberRules& rules) {
  unsigned base = 10;
  if (rules.hex_marker) {
    if (p[0] == 'x') {
      base = 16;
      // Testing p[0] first keeps p[1] from being read past the terminator of an empty string.
      p += 1;
    } else if (p[0] != '\0' && p[1] == 'x') {
      base = 16;
      p += 2;
    }
  }
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic wraps modulo 2^64, and so modulo 2^bits as well.
  std::uint64_t value = 0;
  bool any = false;
  for (;; ++p) {
    const int d = hex_digit_value(*p);
    if (d < 0 || static_cast<unsigned>(d) >= base) break;
    value = value * base + static_cast<unsigned>(d);
    any = true;
  }
  if (!any) return std::nullopt;
  if (negative) value = 0 - value;
  if (rules.bits < 64) {
    const std::uint64_t sign = std::uint64_t{1} << (rules.bits - 1);
    value &= (sign << 1) - 1;
    // Extends the sign: with 8 bits, 0xFF becomes 0x7F - 0x80 = -1, while 0x7F stays 127.
    value = (value ^ sign) - sign;
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace bytetools
