// The dump layouts, one row each. A line's width, the room it needs, its
// header and the pieces it has all come from its layout's row.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace bytetools::hexpeek {

enum class Layout { ascii, ebcdic, hex_decimal, hex_hex };

enum class Address { decimal, hex };
// The character column and the hex address behind it, when a layout has them.
enum class Characters { none, ascii, ebcdic };

// The character shown for each byte value when the input is read as EBCDIC.
inline constexpr char ebcdic_display_table[257] =
    // 0x00 - 0x3f
    "................................................................"
    // 0x40 - 0x7f
    " ...........<(+.&.........!$*);^-/........|,%_>?.........`:#@'=\""
    // 0x80 - 0xbf
    ".abcdefghi.......jklmnopqr.......~stuvwxyz......................"
    // 0xc0 - 0xff
    "{ABCDEFGHI......}JKLMNOPQR......\\.STUVWXYZ......0123456789......";
static_assert(sizeof(ebcdic_display_table) == 257);

// The character shown for each byte read as ASCII: the printable ones and
// the blank as themselves, every other byte as ".".
inline constexpr std::array<unsigned char, 256> kAsciiDisplay = [] {
  std::array<unsigned char, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 0x20 && i <= 0x7e ? i : '.');
  return t;
}();

inline constexpr std::array<unsigned char, 256> kEbcdicDisplay = [] {
  std::array<unsigned char, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(ebcdic_display_table[i]);
  return t;
}();

inline constexpr int kGroup = 4;
inline constexpr int kColumnWidth = 16;

// A layout's row: the fields it is given, and what follows from them,
// made by layout_row.
struct LayoutRow {
  Layout layout;
  int line_bytes;
  Address address;
  Characters characters;
  std::string_view header;
  // The character column's table (null without one), and whether it shows
  // the printable ASCII bytes and the blank as themselves, every other byte
  // as ".", which instructions can test for without the table.
  const unsigned char* display;
  bool printable_column;
  // The parts of the text between a line's addresses, counted from the
  // blank after the first: the hex groups (" hhhhhhhh" each) up to hex_end,
  // then in the character layouts " |", the column from column_at, "| ",
  // up to text_end.
  int hex_end;
  int column_at;
  int text_end;
  // The fewest digits of the line's hex address: the one behind the column,
  // or the one in front.
  int min_hex;
};

constexpr LayoutRow layout_row(Layout layout, int line_bytes, Address address, Characters characters,
                               std::string_view header) {
  LayoutRow r{layout, line_bytes, address, characters, header, nullptr, false, 0, 0, 0, 0};
  const bool column = characters != Characters::none;
  r.display = characters == Characters::ebcdic ? kEbcdicDisplay.data() : column ? kAsciiDisplay.data() : nullptr;
  r.printable_column = column;
  for (std::size_t i = 0; column && i < 256; ++i) {
    r.printable_column = r.printable_column && r.display[i] == kAsciiDisplay[i];
  }
  r.hex_end = line_bytes / kGroup * (1 + 2 * kGroup);
  r.column_at = column ? r.hex_end + 2 : r.hex_end;
  r.text_end = column ? r.column_at + kColumnWidth + 2 : r.hex_end;
  r.min_hex = column ? 5 : 6;
  return r;
}

inline constexpr std::string_view kHeaderCharacters =
    "DecAddr        +4       +8       +12 (c)   |ASCII Equiv or .| HexAddr";
inline constexpr std::string_view kHeaderHexDecimal =
    "DecAddr        +4       +8       +12      +16      +20      +24      +28";
inline constexpr std::string_view kHeaderHexHex =
    "HexAddr        +4       +8       +c       +10      +14      +18      +1c";

// In the order of Layout.
inline constexpr LayoutRow kLayouts[] = {
    layout_row(Layout::ascii, 16, Address::decimal, Characters::ascii, kHeaderCharacters),
    layout_row(Layout::ebcdic, 16, Address::decimal, Characters::ebcdic, kHeaderCharacters),
    layout_row(Layout::hex_decimal, 32, Address::decimal, Characters::none, kHeaderHexDecimal),
    layout_row(Layout::hex_hex, 32, Address::hex, Characters::none, kHeaderHexHex),
};
static_assert([] {
  for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
    if (kLayouts[i].layout != static_cast<Layout>(i)) return false;
  }
  return true;
}());

constexpr const LayoutRow& row_of(Layout l) { return kLayouts[static_cast<std::size_t>(l)]; }
constexpr bool has_column(Layout l) { return row_of(l).characters != Characters::none; }
constexpr int line_bytes(Layout l) { return row_of(l).line_bytes; }

static_assert(std::all_of(std::begin(kLayouts), std::end(kLayouts), [](const LayoutRow& r) {
  return r.line_bytes % (4 * kGroup) == 0 && (r.characters == Characters::none || r.line_bytes == kColumnWidth);
}));

// The widest addresses: of a line start below 2^63.
inline constexpr std::size_t kMaxDecimalAddress = 19;
inline constexpr std::size_t kMaxHexAddress = 16;

// The longest text of a line of the layout, without its line end.
constexpr std::size_t max_text(Layout l) {
  const std::size_t address = row_of(l).address == Address::decimal ? kMaxDecimalAddress : kMaxHexAddress;
  return address + static_cast<std::size_t>(row_of(l).text_end) + (has_column(l) ? kMaxHexAddress : 0);
}

inline constexpr int kMaxLineBytes =
    std::max_element(std::begin(kLayouts), std::end(kLayouts), [](const LayoutRow& a, const LayoutRow& b) {
      return a.line_bytes < b.line_bytes;
    })->line_bytes;
inline constexpr std::size_t kMaxText = [] {
  std::size_t widest = 0;
  for (const LayoutRow& r : kLayouts) widest = std::max(widest, max_text(r.layout));
  return widest;
}();

}  // namespace bytetools::hexpeek
