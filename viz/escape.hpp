// The escaped-text format: the escape of every byte value, and the reader
// that turns escaped text back into bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bytetools::viz {

struct Escape {
  char text[3];
  std::uint16_t length;
  std::string_view view() const { return {text, length}; }
};

using EscapeTable = std::array<Escape, 256>;

// The six characters that are escaped only when asked for.
inline constexpr std::string_view kAdditionalEscapes = "!&*?[]";

constexpr EscapeTable build_escape_table() {
  constexpr char hex[] = "0123456789abcdef";
  EscapeTable t{};
  for (int b = 0; b < 256; ++b) {
    Escape& e = t[static_cast<std::size_t>(b)];
    if (b >= 0x20 && b <= 0x7E) {
      e = {{static_cast<char>(b), 0, 0}, 1};
    } else {
      e = {{'^', hex[b >> 4], hex[b & 15]}, 3};
    }
  }
  t['\t'] = {{'^', 'T', 0}, 2};
  t['\n'] = {{'^', 'N', 0}, 2};
  t['\f'] = {{'^', 'F', 0}, 2};
  t['\r'] = {{'^', 'R', 0}, 2};
  t['^'] = {{'^', '^', 0}, 2};
  for (char c : kAdditionalEscapes) t[static_cast<unsigned char>(c)] = {{'^', c, 0}, 2};
  return t;
}

// The table as built: the additional escapes in force, tabs as "^T".
inline constexpr EscapeTable kEscapeTable = build_escape_table();

// The table a writer uses: with or without the additional escapes, and with
// a real tab (length 1) for continued output.
constexpr EscapeTable escape_table(bool additional_escapes, bool real_tab) {
  EscapeTable t = kEscapeTable;
  if (!additional_escapes) {
    for (char c : kAdditionalEscapes) t[static_cast<unsigned char>(c)] = {{c, 0, 0}, 1};
  }
  if (real_tab) t['\t'] = {{'\t', 0, 0}, 1};
  return t;
}

// The reader, as a state machine fed one buffer at a time. Line ends are
// skipped where an escape may begin; inside an escape every character counts.
class Decoder {
 public:
  // Decodes n characters into out, which must have room for n bytes.
  // Returns the number of bytes written. An escape may span two calls.
  std::size_t decode(const unsigned char* in, std::size_t n, unsigned char* out);

  // True while an escape is unfinished; at the end of the text it yields nothing.
  bool in_escape() const { return state_ != State::ground; }

 private:
  std::size_t decode_block(const unsigned char* in, std::size_t n, unsigned char* out, std::size_t& o);

  enum class State : std::uint8_t { ground, caret, low_digit };
  State state_ = State::ground;
  unsigned high_ = 0;
};

}  // namespace bytetools::viz
