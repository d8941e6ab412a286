/*
 * Splits a command line into program name and arguments, and converts text between UTF-16 and
 * UTF-8. split_command_line takes the name off the front and passes the remainder to
 * split_arguments, which expects no program name. Both cut the line at its end mark first, so
 * either can be called alone. The converters report no errors: what they cannot pair or decode
 * still yields output.
 */
#include "command_line.hpp"

namespace bytetools {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The part of a command line before its first CR or NUL.
std::string_view up_to_end_mark(std::string_view line) {
  // The length 2 is needed: built from the bare literal, the view would stop at the NUL and look
  // for CR alone.
  const std::size_t end = line.find_first_of(std::string_view("\r\0", 2));
  return end == std::string_view::npos ? line : line.substr(0, end);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::vector<std::string> split_arguments(std::string_view line) {
  line = up_to_end_mark(line);
  std::vector<std::string> arguments;
  const std::size_t n = line.size();
  std::size_t i = 0;
  for (;;) {
    while (i < n && is_blank(line[i])) ++i;
    if (i == n) break;
    std::string argument;
    bool quoted = false;
    // A quote that is never closed keeps blanks in the argument up to the end of the line.
    while (i < n && (quoted || !is_blank(line[i]))) {
      if (line[i] == '\\') {
        const std::size_t run_start = i;
        while (i < n && line[i] == '\\') ++i;
        const std::size_t run = i - run_start;
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash and leave the quote for the next pass.
        if (i < n && line[i] == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 0) continue;  // the quote begins or ends a stretch
          argument += '"';
          ++i;
        } else {
          argument.append(run, '\\');
        }
      } else if (line[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        argument += line[i++];
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

SplitCommandLine split_command_line(std::string_view line) {
  line = up_to_end_mark(line);
  SplitCommandLine result;
  std::size_t rest = 0;
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    result.program = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    // No blank is required after the closing quote: "a"b gives program a and argument b.
    rest = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    // A line that starts with a blank gives an empty program name, and its first word becomes an
    // argument.
    rest = line.find_first_of(" \t");
    if (rest == std::string_view::npos) rest = line.size();
    result.program = line.substr(0, rest);
  }
  result.arguments = split_arguments(line.substr(rest));
  return result;
}

std::string to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    // The length a lead byte announces, and the least value that needs it.
    std::size_t length = 0;
    char32_t least = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      least = 0x80;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      least = 0x800;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      least = 0x10000;
      c = lead & 0x07;
    }
    std::size_t k = 1;
    while (length > 0 && k < length && i + k < n && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      ++k;
    }
    // The least value rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogate values
    // are let through on purpose, since to_utf8 writes lone ones this way.
    if (length == 0 || k < length || c < least || c > 0x10FFFF) {
      out += u'\uFFFD';
      // Only the lead byte is skipped, so a good character after a broken sequence survives: E2 82
      // 41 gives two U+FFFD and then A.
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

}  // namespace bytetools
