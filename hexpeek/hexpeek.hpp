// hexpeek (also invoked as ebcpeek): shows the bytes of a file as lines of
// hex values with their addresses, and in the default layout also as ASCII
// or EBCDIC characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cli.hpp"
#include "layouts.hpp"
#include "messages.hpp"
#include "stream.hpp"

namespace bytetools::hexpeek {

// Without -n the dump never shows the byte at this position or any later one.
inline constexpr std::int64_t kDefaultEnd = 9999999;

// The invocation name, lowercased and without a three-letter extension.
// A file name cannot be longer than 255 bytes, so the field never cuts a
// name the program was really started by.
struct ProgramName {
  std::array<char, 256> text{};
  std::size_t size = 0;
  std::string_view view() const { return {text.data(), size}; }
};

struct DumpSettings {
  ProgramName program_name;
  const char* input_name = nullptr;   // nullptr: standard input
  const char* output_name = nullptr;  // nullptr: standard output
  std::int64_t start = 0;
  std::int64_t count = 0;         // 0: no count given
  Layout layout = Layout::ascii;  // the character set is part of it
  bool header = false;
  bool debug_stdin = false;

  // The position at which the dump stops: start + count, wrapping in 64 bits,
  // or kDefaultEnd when no count (or a count of 0) was given.
  std::int64_t end() const {
    if (count == 0) return kDefaultEnd;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(count));
  }
};

// The name under which the program runs, from the path it was started by:
// the part after the last "/" or "\", cut before a dot that has exactly
// three characters behind it, with A-Z lowercased.
ProgramName program_name_from_path(std::string_view path);

// The settings before any argument is read: the name from the path, and
// EBCDIC characters exactly when that name is "ebcpeek".
DumpSettings initial_settings(std::string_view program_path);

// The number syntax of -s, -n and -b: "x##" or "?x##" (any first
// character) is hex, anything else decimal; leading white space and a sign
// are allowed, reading stops at the first non-digit, and the value wraps
// modulo 2^64 before it is taken as signed. Empty when no digit was read.
std::optional<std::int64_t> read_dump_number(const char* text);

// Scans the arguments (without the program's own path) into settings that
// arrive filled by initial_settings. Prints nothing; on failure the result
// holds the message, to be followed by the usage screen.
ScanResult parse_hexpeek_arguments(std::span<const char* const> args, DumpSettings& settings);

inline Usage usage_for(const DumpSettings& s) { return {kUsageHead, s.program_name.view(), kUsageTail}; }

// How hexpeek opens its files: a named input is binary; the output is a
// text-mode stream even when it is named.
inline constexpr IoRow kHexpeekIo{{}, kCannotOpenInput, false, kCannotOpenOutput, false, Mode::binary, Mode::text};

}  // namespace bytetools::hexpeek
