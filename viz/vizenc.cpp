#include "vizenc.hpp"

#include <array>
#include <cstring>
#include <memory>

#include "escape.hpp"

namespace bytetools::viz {
namespace {

enum OptionId { kGl, kNoGl, kCont, kCstr, kCind, kWidth, kOutput };

constexpr OptionSpec kOptions[] = {
    {OptionKind::word, "-gl", ValueKind::none, kGl},
    {OptionKind::word, "-nogl", ValueKind::none, kNoGl},
    {OptionKind::word, "-cont", ValueKind::none, kCont},
    {OptionKind::word_string, "-cstr", ValueKind::string, kCstr},
    {OptionKind::word_string, "-cind", ValueKind::string, kCind},
    {OptionKind::letter, "w", ValueKind::number, kWidth},
    {OptionKind::letter, "o", ValueKind::file_name, kOutput},
};
constexpr ToolFrame kFrame{79, kOptions, 1};

// A decimal number: leading white space, one optional sign, the digits up to
// the first other character. Held modulo 65536 and read as signed 16 bits.
bool read_width(const char* p, std::int16_t& width) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  unsigned n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = (n * 10u + static_cast<unsigned>(*p - '0')) & 0xFFFFu;
  if (negative) n = (0u - n) & 0xFFFFu;
  width = static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
  return true;
}

// One byte's escape as the encoding loop uses it. `trigger` is what the
// loop adds to the column for its single test: the escape's length for
// ordinary bytes, and for the bytes that need more than a copy (newline;
// in continued output also carriage return and tab) a value that always
// fails the test and so takes them off the fast path.
struct Cell {
  char text[3];
  std::uint8_t length;
  std::int32_t trigger;
};
using CellTable = std::array<Cell, 256>;

constexpr std::int32_t kOffFastPath = 1 << 20;

constexpr CellTable build_cells(bool additional_escapes, bool continued) {
  const EscapeTable escapes = escape_table(additional_escapes, continued);
  CellTable cells{};
  for (std::size_t b = 0; b < 256; ++b) {
    const Escape& e = escapes[b];
    cells[b] = {{e.text[0], e.text[1], e.text[2]}, static_cast<std::uint8_t>(e.length), e.length};
  }
  cells['\n'].trigger = kOffFastPath;
  if (continued) {
    cells['\r'].trigger = kOffFastPath;
    cells['\t'].trigger = kOffFastPath;
  }
  return cells;
}

// Indexed by [additional escapes][continued output].
constexpr CellTable kCells[2][2] = {
    {build_cells(false, false), build_cells(false, true)},
    {build_cells(true, false), build_cells(true, true)},
};

// The most a line can hold, its line end and the slack of the fixed
// three-byte copy included. Every byte after the first on a line passed the
// fold test, so a line holds at most max(width, 1) escapes, their lengths
// add up to at most width + 7 (a tab may overshoot to its stop), and each
// may carry a two-byte "^R" that is not counted; the strings come on top.
std::size_t line_room(int width, std::string_view continuation, std::string_view indent) {
  const std::size_t w = width > 1 ? static_cast<std::size_t>(width) : 1;
  return indent.size() + 3 * w + continuation.size() + 16;
}

}  // namespace

const std::string_view kVizencUsage =
    "\n"
    "Displays INPUT-FILE with escapes for non-printable characters.\n"
    "NL characters are inserted to keep the max line length to WIDTH.\n"
    "Escapes:  ^N (real NL), ^R (CR), ^T (Tab), ^F (FF), and ^^ (real ^)\n"
    "\n"
    "Usage:  vizenc  INPUT-FILE  OPTIONS\n"
    "\n"
    "where OPTIONS include:\n"
    "\n"
    "-w ##             specifies maxinum line WIDTH, default is 79\n"
    "-o OUTPUT-FILE    default is standard output\n"
    "-gl               gatelink VIZ rules compatability, also use:\n"
    "                  additional escapes:  ^!, ^&, ^*, ^?, ^[, and ^]\n"
    "-nogl             do not use additional escapes, the default\n"
    "-cont             continued output, do not add ^N, instead add\n"
    "-cstr STRING      STRING to indicate line wraps to next line (dflt: ' \\')\n"
    "-cind STRING      preceed continued lines with STRING (default: '    ')\n"
    "\n"
    "    Options may be in any order and come before input file name.\n"
    "    If input file name is omitted, standard input is assumed.\n"
    "    The space after the -w or -o option is optional.\n"
    "\n";

ScanResult parse_vizenc_arguments(std::span<const char* const> args, EncodeSettings& settings) {
  ScanResult r = scan_arguments(args, kFrame, [&settings](int id, const char* value) {
    switch (id) {
      case kGl: settings.additional_escapes = true; break;
      case kNoGl: settings.additional_escapes = false; break;
      case kCont: settings.continued = true; break;
      case kCstr: settings.continuation = value; break;
      case kCind: settings.indent = value; break;
      case kWidth: return read_width(value, settings.width);
      case kOutput: settings.output_name = value; break;
      default: break;
    }
    return true;
  });
  settings.input_name = r.names[0];
  return r;
}

void encode_stream(InStream& in, OutStream& out, const EncodeSettings& settings) {
  const CellTable& cells = kCells[settings.additional_escapes][settings.continued];
  const bool continued = settings.continued;
  const std::string_view continuation = continued ? settings.continuation : std::string_view();
  const std::string_view indent = continued ? settings.indent : std::string_view();
  const int width = settings.width;

  const std::unique_ptr<char[]> line(new char[line_room(width, continuation, indent)]);
  std::size_t fill = 0;
  int column = 0;  // wide enough that a tab past the largest width cannot wrap it
  bool pending_cr = false;
  // The fast path's limit: the width, or while a carriage return is pending
  // one that every byte exceeds, so that the next byte carries the "^R".
  int limit = width;

  auto append = [&](std::string_view s) {
    std::memcpy(line.get() + fill, s.data(), s.size());
    fill += s.size();
  };
  // The line goes out whole, with its line end (text mode translates it).
  auto write_line = [&] {
    line[fill++] = '\n';
    out.write(line.get(), fill);
    fill = 0;
    column = 0;
  };
  auto fold = [&] {
    if (continued) {
      append(continuation);
      write_line();
      append(indent);
      column = static_cast<int>(indent.size());
    } else {
      write_line();
    }
  };

  for (;;) {
    const auto chunk = in.available();
    if (chunk.empty()) break;
    for (const unsigned char b : chunk) {
      const Cell& cell = cells[b];
      if (column + cell.trigger > limit) [[unlikely]] {
        // The fold test, always with the table length, even for the bytes
        // that are written otherwise.
        if (column + cell.length > width) fold();
        if (b == '\n') {
          pending_cr = false;
          limit = width;
          if (!continued) append("^N");
          write_line();
          continue;
        }
        if (continued && b == '\r') {
          pending_cr = true;
          limit = 0;
          continue;
        }
        if (continued && b == '\t') column = column / 8 * 8 + 7;
        if (pending_cr) {
          pending_cr = false;
          limit = width;
          append("^R");  // not counted in the column
        }
      }
      std::memcpy(line.get() + fill, cell.text, sizeof cell.text);
      fill += cell.length;
      column += cell.length;
    }
    in.consume(chunk.size());
  }
  if (fill != 0) write_line();
}

}  // namespace bytetools::viz
