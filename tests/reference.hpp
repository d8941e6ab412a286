// Plain, one-character-at-a-time statements of the rules that the fast code
// must agree with; tests compare the two on random inputs.
#pragma once

#include <string>

namespace bytetools::test {

// What a text-mode read of raw delivers: CR LF as LF, nothing from the
// first Ctrl-Z on.
inline std::string text_mode_reference(const std::string& raw) {
  std::string r;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1a') break;
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    r += raw[i];
  }
  return r;
}

// The reading rules of escaped text.
inline std::string reference_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = text[i++];
    if (c == '\r' || c == '\n') continue;
    if (c != '^') {
      out += static_cast<char>(c);
      continue;
    }
    if (i == text.size()) break;
    const unsigned char x = text[i++];
    const bool digit = x >= '0' && x <= '9';
    if (!digit && (x < 'a' || x > 'f')) {
      out += x == 'N' ? '\n' : x == 'R' ? '\r' : x == 'T' ? '\t' : x == 'F' ? '\f' : static_cast<char>(x);
      continue;
    }
    if (i == text.size()) break;
    const unsigned char y = text[i++];
    const int low = y >= '0' && y <= '9' ? y - '0' : y - 87;  // an unchecked low digit counts its code minus 87
    out += static_cast<char>((16 * (digit ? x - '0' : x - 'a' + 10) + low) & 0xff);
  }
  return out;
}

}  // namespace bytetools::test
