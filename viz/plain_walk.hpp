// The part of the plain layout every encoder kernel shares: the escapes of a
// run of bytes, worked out beforehand one to a four-byte slot, folded and
// copied to the output.
#pragma once

#include <algorithm>
#include <cstring>

#include "escape.hpp"

namespace bytetools::viz {

// The plain layout's escapes packed four bytes apiece, so that one unaligned
// four-byte store writes any of them; the byte after the text is its length.
struct Packed {
  char text[kMaxEscape];
  std::uint8_t length;
};
static_assert(sizeof(Packed) == 4);

constexpr std::array<Packed, 256> build_packed(bool additional_escapes) {
  const EscapeTable escapes = escape_table(additional_escapes, false);
  std::array<Packed, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    const Escape& e = escapes[b];
    t[b] = {{e.text[0], e.text[1], e.text[2]}, static_cast<std::uint8_t>(e.length)};
  }
  return t;
}

// Indexed by [additional escapes].
inline constexpr std::array<Packed, 256> kPacked[2] = {build_packed(false), build_packed(true)};

// ---- What the kernels that work out escapes in registers share.

// For four texts of one to four characters side by side in four-byte
// slots, indexed by their lengths less one (two bits each, the first
// lowest): the shuffle that packs them together.
struct PackShuffle {
  std::array<std::array<std::uint8_t, 16>, 256> mask;
};

constexpr PackShuffle build_pack_shuffle() {
  PackShuffle t{};
  for (std::size_t index = 0; index < 256; ++index) {
    auto& m = t.mask[index];
    for (auto& x : m) x = 0x80;
    std::size_t o = 0;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      const std::size_t length = ((index >> (2 * slot)) & 3) + 1;
      for (std::size_t j = 0; j < length; ++j) m[o++] = static_cast<std::uint8_t>(4 * slot + j);
    }
  }
  return t;
}

alignas(16) inline constexpr PackShuffle kPackShuffle = build_pack_shuffle();

// The escapes of one length, as bits per high nibble (a row) and, for each
// low nibble, the rows in which that byte has it; with the characters of
// the two-character escapes that are not the byte itself.
struct NibbleTables {
  alignas(16) std::uint8_t rows[16];
  alignas(16) std::uint8_t two_columns[16];
  alignas(16) std::uint8_t letters[16];  // the letter of a named control, by low nibble
};

// The rows that hold two-character escapes, one bit each; the first row is
// the one of the named controls, whose letter is not the byte itself.
inline constexpr std::uint8_t kRowBit[16] = {1, 0, 2, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr NibbleTables nibble_tables(bool additional_escapes) {
  NibbleTables t{};
  const EscapeTable escapes = escape_table(additional_escapes, false);
  for (std::size_t b = 0; b < 256; ++b) {
    const Escape& e = escapes[b];
    if (e.length != 2) continue;
    // Every two-character escape lies in a row that has a bit.
    if (kRowBit[b >> 4] == 0) throw "a two-character escape outside the rows with bits";
    t.two_columns[b & 15] |= kRowBit[b >> 4];
    if (b >> 4 == 0) {
      t.letters[b & 15] = static_cast<std::uint8_t>(e.text[1]);
    } else if (static_cast<unsigned char>(e.text[1]) != b) {
      throw "a two-character escape outside the first row spells its byte";
    }
  }
  for (std::size_t i = 0; i < 16; ++i) t.rows[i] = kRowBit[i];
  // The rest of the rule the registers apply: the printable bytes stand for
  // themselves, every other byte is a caret and two hex digits.
  for (std::size_t b = 0; b < 256; ++b) {
    const bool two = (kRowBit[b >> 4] & t.two_columns[b & 15]) != 0;
    const bool printable = b >= 0x20 && b <= 0x7E;
    const std::size_t length = two ? 2 : printable ? 1 : 3;
    if (escapes[b].length != length) throw "the escape rule of the registers differs from the table";
  }
  return t;
}

inline constexpr NibbleTables kNibbleTables[2] = {nibble_tables(false), nibble_tables(true)};

// Encodes the n bytes at p, whose escapes are `escapes`, in the plain layout
// at dst, which has plain_room() for them. Made for each size of line end,
// which the state's line end must have.
template <std::size_t kLineEnd>
unsigned char* fold_escapes_for(const unsigned char* p, std::size_t n, const Packed* escapes, unsigned char* dst,
                                PlainEncoder& state) {
  // Stores whose addresses hang on a table load stall the loads after them,
  // so the escapes come from the block already worked out. The escape is
  // copied to a local first: read back from its block after the store, its
  // length would wait for that store's address.
  const auto put = [&dst](const Packed& from) {
    const Packed c = from;
    std::memcpy(dst, &c, sizeof c);
    dst += c.length;
  };
  const int width = state.width;
  const LineEnd line_end = state.line_end;
  int column = state.column;
  std::size_t i = 0;
  while (i < n) {
    const void* nl = std::memchr(p + i, '\n', n - i);
    const std::size_t stop = nl != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - p) : n;
    while (i < stop) {
      // Bytes that fit even as the longest escapes need no fold test.
      const int sure = (width - column) / static_cast<int>(kMaxEscape);
      if (sure >= 4) {
        const std::size_t run_end = i + std::min(static_cast<std::size_t>(sure), stop - i);
        unsigned char* const start = dst;
        for (; i < run_end; ++i) put(escapes[i]);
        column += static_cast<int>(dst - start);
        continue;
      }
      // Near the width, the fold test byte by byte, without branches.
      const Packed& c = escapes[i++];
      const bool fold = column + c.length > width;
      line_end.put(dst);
      dst += fold ? kLineEnd : 0;
      column = (fold ? 0 : column) + c.length;
      put(c);
    }
    if (i == n) break;
    // The newline: tested with the length of "^N", which is not counted.
    if (column + 2 > width) {
      line_end.put(dst);
      dst += kLineEnd;
    }
    std::memcpy(dst, "^N", 2);
    line_end.put(dst + 2);
    dst += 2 + kLineEnd;
    column = 0;
    ++i;
  }
  state.column = column;
  return dst;
}

inline unsigned char* fold_escapes(const unsigned char* p, std::size_t n, const Packed* escapes, unsigned char* dst,
                                   PlainEncoder& state) {
  return state.line_end.size == 2 ? fold_escapes_for<2>(p, n, escapes, dst, state)
                                  : fold_escapes_for<1>(p, n, escapes, dst, state);
}

}  // namespace bytetools::viz
