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

struct LayoutRow {
  Layout layout;
  int line_bytes;
  Address address;
  Characters characters;
  std::string_view header;
};

inline constexpr std::string_view kHeaderCharacters =
    "DecAddr        +4       +8       +12 (c)   |ASCII Equiv or .| HexAddr";
inline constexpr std::string_view kHeaderHexDecimal =
    "DecAddr        +4       +8       +12      +16      +20      +24      +28";
inline constexpr std::string_view kHeaderHexHex =
    "HexAddr        +4       +8       +c       +10      +14      +18      +1c";

// In the order of Layout.
inline constexpr LayoutRow kLayouts[] = {
    {Layout::ascii, 16, Address::decimal, Characters::ascii, kHeaderCharacters},
    {Layout::ebcdic, 16, Address::decimal, Characters::ebcdic, kHeaderCharacters},
    {Layout::hex_decimal, 32, Address::decimal, Characters::none, kHeaderHexDecimal},
    {Layout::hex_hex, 32, Address::hex, Characters::none, kHeaderHexHex},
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

inline constexpr int kGroup = 4;
inline constexpr int kColumnWidth = 16;
static_assert(std::all_of(std::begin(kLayouts), std::end(kLayouts), [](const LayoutRow& r) {
  return r.line_bytes % (4 * kGroup) == 0 && (r.characters == Characters::none || r.line_bytes == kColumnWidth);
}));

// The widest addresses: of a line start below 2^63.
inline constexpr std::size_t kMaxDecimalAddress = 19;
inline constexpr std::size_t kMaxHexAddress = 16;

// The longest text of a line of the layout, without its line end.
constexpr std::size_t max_text(Layout l) {
  const auto n = static_cast<std::size_t>(line_bytes(l));
  const std::size_t address = row_of(l).address == Address::decimal ? kMaxDecimalAddress : kMaxHexAddress;
  const std::size_t trailer = has_column(l) ? 2 + kColumnWidth + 2 + kMaxHexAddress : 0;  // " |", "| "
  return address + n / kGroup + 2 * n + trailer;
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

}  // namespace bytetools::hexpeek
