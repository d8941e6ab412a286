// The escaped-text format: the escape of every byte value, the encoder
// kernels that write escaped text and the decoder that reads it back.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "digits.hpp"
#include "dispatch.hpp"
#include "line_end.hpp"

namespace bytetools::viz {

struct Escape {
  char text[3];
  std::uint16_t length;
  std::string_view view() const { return {text, length}; }
};

using EscapeTable = std::array<Escape, 256>;

// The longest escape: a caret and two hex digits.
inline constexpr std::size_t kMaxEscape = 3;

// The controls with a letter of their own after the caret.
struct NamedControl {
  char letter;
  char control;
};
inline constexpr NamedControl kNamedControls[] = {{'N', '\n'}, {'R', '\r'}, {'T', '\t'}, {'F', '\f'}};

// The six characters that are escaped only when asked for.
inline constexpr std::string_view kAdditionalEscapes = "!&*?[]";

constexpr EscapeTable build_escape_table() {
  EscapeTable t{};
  for (std::size_t b = 0; b < 256; ++b) {
    Escape& e = t[b];
    if (b >= 0x20 && b <= 0x7E) {
      e = {{static_cast<char>(b), 0, 0}, 1};
    } else {
      e = {{'^', kHexDigits[b >> 4], kHexDigits[b & 15]}, 3};
    }
  }
  for (const NamedControl& n : kNamedControls) t[static_cast<unsigned char>(n.control)] = {{'^', n.letter, 0}, 2};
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

// ---- The plain layout: escapes folded at the width, "^N" and a line end
// for each newline byte.

struct PlainEncoder {
  int width = 79;  // below zero: a break before every escape
  bool additional_escapes = false;
  int column = 0;  // characters on the line so far
  // Written as it stands for every line end, so that the text goes out
  // without a second pass over it.
  LineEnd line_end{{'\n', 0}, 1};
};

// The most the plain layout writes for one input byte: a break and an
// escape, or a break, "^N" and a line end; and the overshoot of a kernel's
// stores.
constexpr std::size_t plain_per_byte(std::size_t line_end) {
  return std::max(line_end + kMaxEscape, line_end + 2 + line_end);
}
inline constexpr std::size_t kPlainSlack = 64;
// The most bytes one call takes.
inline constexpr std::size_t kPlainSlice = 4096;
// The room a kernel needs for n input bytes with a line end of that size.
constexpr std::size_t plain_room(std::size_t line_end, std::size_t n) {
  return n * plain_per_byte(line_end) + kPlainSlack;
}

// Encodes up to kPlainSlice bytes into out, which has
// plain_room(line end, in.size()) of them for the state's line end;
// returns the end of what was written.
using EncodePlainFn = unsigned char* (*)(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state);

std::span<const Kernel<EncodePlainFn>> plain_kernels();
const Kernel<EncodePlainFn>& plain_kernel();  // the one chosen at start-up

// The end of the text: the line end of a last partial line.
unsigned char* finish_plain(unsigned char* out, PlainEncoder& state);

// ---- Continued output: real line ends and tabs, each wrapped line ended by
// a string, the next one begun by another.

struct ContinuedEncoder {
  int width = 79;
  bool additional_escapes = false;
  // The strings as they are written, each LF in them already the stream's
  // line end; the indent counts its own length in columns as it was given.
  std::string_view continuation = " \\";
  std::string_view indent = "    ";
  int indent_columns = 4;
  LineEnd line_end = {{'\n', 0}, 1};
  int column = 0;           // columns on the line so far; a tab counts to its stop
  bool pending_cr = false;  // a carriage return waits for the byte after it
  bool line_open = false;   // the line holds something, and needs its line end
};

// The most continued output writes for one input byte: a wrap (its string,
// a line end, the indent), a pending "^R", and the escape.
constexpr std::size_t continued_room_per_byte(const ContinuedEncoder& s) {
  return s.continuation.size() + kMaxLineEnd + s.indent.size() + 2 + kMaxEscape;
}

// Encodes in into out, which has continued_room_per_byte() for each byte,
// as line room: its line ends are the state's.
unsigned char* encode_continued(std::span<const unsigned char> in, unsigned char* out, ContinuedEncoder& state);
unsigned char* finish_continued(unsigned char* out, ContinuedEncoder& state);

// ---- Reading escaped text.

// Decodes a block of escaped text that starts where an escape may begin;
// every position it takes has two characters after it, so that it sees
// whole escapes only. out has room for in.size() bytes; stores may run past
// the bytes yielded, never past that room. Returns the characters taken
// (at least one when in holds more than the look-ahead) and adds the bytes
// yielded to produced.
inline constexpr std::size_t kDecodeLookahead = 2;
using DecodeBlockFn = std::size_t (*)(std::span<const unsigned char> in, unsigned char* out, std::size_t& produced);

std::span<const Kernel<DecodeBlockFn>> decode_kernels();
const Kernel<DecodeBlockFn>& decode_kernel();

// The reader, as a state machine fed one buffer at a time. Line ends are
// skipped where an escape may begin; inside an escape every character
// counts. An escape cut by the end of the text yields nothing.
class Decoder {
 public:
  explicit Decoder(DecodeBlockFn block = decode_kernel().fn) : block_(block) {}

  // Decodes n characters into out, which must have room for n bytes.
  // Returns the bytes written. An escape may span two calls.
  std::size_t decode(const unsigned char* in, std::size_t n, unsigned char* out);

 private:
  enum class State : std::uint8_t { ground, caret, low_digit };
  DecodeBlockFn block_;
  State state_ = State::ground;
  unsigned high_ = 0;
};

}  // namespace bytetools::viz
