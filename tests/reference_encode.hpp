// The plain layout of escaped text, one byte at a time, for the tests and
// the fuzzer to hold the block-at-a-time encoder against.
#pragma once

#include <string>

#include "escape.hpp"

namespace bytetools::test {

// The fold test with the table length, "^N" and a line end for a newline,
// the last partial line ended.
inline std::string reference_encode(const std::string& data, int width, bool additional_escapes) {
  const viz::EscapeTable table = viz::escape_table(additional_escapes, false);
  std::string out;
  int column = 0;
  for (const char ch : data) {
    const viz::Escape& e = table[static_cast<unsigned char>(ch)];
    if (column + e.length > width) {
      out += '\n';
      column = 0;
    }
    if (ch == '\n') {
      out += "^N\n";
      column = 0;
      continue;
    }
    out += e.view();
    column += e.length;
  }
  if (column != 0) out += '\n';
  return out;
}

}  // namespace bytetools::test
