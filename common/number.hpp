// The number syntax of option values.
#pragma once

#include <cstdint>
#include <optional>

namespace bytetools {

struct NumberRules {
  // "x##", or any one character and "x##", selects hex.
  bool hex_marker = false;
  // The value is taken modulo 2^bits and then read as signed.
  int bits = 32;
};

// Leading white space, one optional sign, then the digits up to the first
// other character (the rest is ignored). Empty when no digit was read.
std::optional<std::int64_t> read_number(const char* text, const NumberRules& rules);

}  // namespace bytetools
