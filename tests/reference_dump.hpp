// The dump of the hexpeek layouts, one byte and one formatted number at a
// time, for the tests and the fuzzer to hold the fast dump against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "hexpeek.hpp"
#include "reference.hpp"

namespace bytetools::test {

// The dump, one byte and one printf at a time. input holds the
// bytes of the file from origin on; the dump must not start before origin.
inline std::string reference_dump(const std::string& input, const hexpeek::DumpSettings& s, std::int64_t origin = 0) {
  const bool characters = s.layout == hexpeek::Layout::ascii || s.layout == hexpeek::Layout::ebcdic;
  const bool decimal_addresses = s.layout != hexpeek::Layout::hex_hex;
  const int L = characters ? 16 : 32;
  const std::int64_t end = s.end();
  std::string out;
  char buf[64];
  auto address = [&](std::int64_t at) {
    std::snprintf(buf, sizeof buf, decimal_addresses ? "%6lld" : "%06llx", static_cast<long long>(at));
    out += buf;
  };
  std::string column;
  bool open = false;
  auto end_line = [&](std::int64_t line_start) {
    if (characters) {
      column.resize(16, ' ');
      std::snprintf(buf, sizeof buf, "%05llx", static_cast<unsigned long long>(line_start));
      out += " |" + column + "| " + buf;
    }
    out += '\n';
    open = false;
  };
  if (s.header) {
    out += std::string(!decimal_addresses ? hexpeek::kHeaderHexHex
                       : characters       ? hexpeek::kHeaderCharacters
                                          : hexpeek::kHeaderHexDecimal);
    out += '\n';
  }
  std::int64_t p = s.start > 0 ? s.start : 0;
  // The next input byte.
  auto next = static_cast<std::size_t>(std::min<std::int64_t>(p - origin, static_cast<std::int64_t>(input.size())));
  if (p % L != 0) {
    address(p - p % L);
    for (int k = 0; k < p % L; ++k) out += k % 4 == 0 ? "   " : "  ";
    column.assign(static_cast<std::size_t>(p % L), ' ');
    open = true;
  }
  bool separator = false;
  for (;;) {
    separator = false;
    if (next == input.size()) break;
    const auto c = static_cast<unsigned char>(input[next++]);
    if (p % L == 0) {
      if (open) end_line(p - L);
      if (p >= end) break;
      address(p);
      out += ' ';
      column.clear();
      open = true;
    } else if (p % 4 == 0) {
      out += ' ';
      separator = true;
    }
    if (p >= end) break;
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
    column += !characters                           ? ' '
              : s.layout == hexpeek::Layout::ebcdic ? hexpeek::ebcdic_display_table[c]
              : c >= 0x20 && c <= 0x7e              ? static_cast<char>(c)
                                                    : '.';
    ++p;
  }
  if (open) {
    if (characters) {
      for (std::int64_t i = p % L; i < L && p % L != 0; ++i) {
        out += i % 4 == 0 && !(separator && i == p % L) ? "   " : "  ";
      }
      end_line(p % L == 0 ? p - L : p - p % L);
    } else {
      end_line(0);
    }
  }
  return out;
}

}  // namespace bytetools::test
