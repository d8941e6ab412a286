/*
 * Turns the program's path and arguments into the settings that dump_bytes follows.
 * initial_settings has to run first: the path picks the starting layout, and the argument scan
 * then overwrites only the fields its options name, plus the input name. The scan matches against
 * kOptions and passes each option's id and value to a callback that writes straight into the
 * settings.
 */
#include "hexpeek.hpp"

#include "number.hpp"

namespace bytetools::hexpeek {
namespace {

enum OptionId { kOutput, kStart, kCount, kHexHex, kHexDecimal, kDebugStdin, kHeader, kEbcdic, kAscii };

// Tried in this order; the first that fits applies.
constexpr Option kOptions[] = {
    {OptionKind::letter, "o", ValueKind::file_name, kOutput}, {OptionKind::letter, "s", ValueKind::number, kStart},
    {OptionKind::letter, "n", ValueKind::number, kCount},     {OptionKind::letter, "b", ValueKind::number, kCount},
    {OptionKind::word, "-xx", ValueKind::none, kHexHex},      {OptionKind::word, "-x", ValueKind::none, kHexDecimal},
    {OptionKind::word, "-xd", ValueKind::none, kHexDecimal},  {OptionKind::word, "-dbg1", ValueKind::none, kDebugStdin},
    {OptionKind::letter_flag, "h", ValueKind::none, kHeader}, {OptionKind::letter_flag, "e", ValueKind::none, kEbcdic},
    {OptionKind::letter_flag, "a", ValueKind::none, kAscii},
};
constexpr ToolFrame kFrame{80, kOptions, NameSlots::one};

// "x##" or "?x##" is hex; the value wraps modulo 2^64.
constexpr NumberRules kDumpNumberRules{true, 64};

// -x, -e and -a change only a layout that still has its characters.
void change_character_layout(DumpSettings& s, Layout l) {
  // Once the character column is gone these options do nothing: "-x -e" stays hex_decimal, while
  // "-e -x" goes from ebcdic to hex_decimal.
  if (has_column(s.layout)) s.layout = l;
}

}  // namespace

ProgramName program_name_from_path(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "hexpeek.exe" has its dot at index 11 - 4 = 7 and becomes "hexpeek"; "hexpeek.so" stays whole,
  // and a bare ".exe" becomes empty.
  if (name.size() >= 4 && name[name.size() - 4] == '.') name.remove_suffix(4);
  ProgramName result;
  result.size = name.size() < result.text.size() ? name.size() : result.text.size();
  for (std::size_t i = 0; i < result.size; ++i) {
    const char c = name[i];
    result.text[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

DumpSettings initial_settings(std::string_view program_path) {
  DumpSettings s;
  s.program_name = program_name_from_path(program_path);
  // The name is already lowercased and cut, so "EBCPEEK.EXE" matches too.
  s.layout = s.program_name.view() == "ebcpeek" ? Layout::ebcdic : Layout::ascii;
  return s;
}

std::optional<std::int64_t> read_dump_number(const char* text) { return read_number(text, kDumpNumberRules); }

ScanResult parse_hexpeek_arguments(std::span<const char* const> args, DumpSettings& settings) {
  ScanResult r = scan_arguments(args, kFrame, [&settings](int id, const char* value) {
    switch (id) {
      case kOutput: settings.output_name = value; break;
      case kStart:
      case kCount: {
        // Without a digit the callback returns false and the field keeps its earlier value. -n and
        // -b write the same field, so a repeat overwrites it.
        const std::optional<std::int64_t> n = read_dump_number(value);
        if (!n) return false;
        (id == kStart ? settings.start : settings.count) = *n;
        break;
      }
      // Unlike the other layout options, this one applies from any layout, even after -x.
      case kHexHex: settings.layout = Layout::hex_hex; break;
      case kHexDecimal: change_character_layout(settings, Layout::hex_decimal); break;
      case kEbcdic: change_character_layout(settings, Layout::ebcdic); break;
      case kAscii: change_character_layout(settings, Layout::ascii); break;
      case kDebugStdin: settings.debug_stdin = true; break;
      case kHeader: settings.header = true; break;
      default: break;
    }
    return true;
  });
  // Set even when the scan failed, so callers must check the result before using the settings.
  settings.input_name = r.names[0];
  return r;
}

}  // namespace bytetools::hexpeek
