// The command-line frame the tools share: the argument scan, the shared
// messages, the usage screen, and opening and closing of the streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "stream.hpp"

namespace bytetools {

namespace msg {
inline constexpr char kArgumentTooLong[] = "Argument %d is too long.\n";
inline constexpr char kInvalidOption[] = "Invalid option:  %s\n";
inline constexpr char kNoFileName[] = "No file name specified after -%c option.\n";
inline constexpr char kNoNumber[] = "No number specified after -%c option.\n";
inline constexpr char kBadNumber[] = "Bad number after -%c option.\n";
inline constexpr char kNoString[] = "No STRING after %s option.\n";
inline constexpr char kErrorReading[] = "Error reading %s\n";
inline constexpr char kErrorWriting[] = "Error writing %s\n";
inline constexpr char kStandardInput[] = "standard input";
inline constexpr char kStandardOutput[] = "standard output";
}  // namespace msg

enum class OptionKind {
  word,         // the whole argument must equal the name ("-gl")
  word_string,  // a word whose value is always the next argument ("-cstr")
  letter,       // the letter after "-" selects it; the rest, or else the next argument, is the value
  letter_flag,  // the letter after "-" selects it; the rest is ignored
};

enum class ValueKind { none, file_name, number, string };

struct OptionSpec {
  OptionKind kind;
  std::string_view name;  // the whole option for words, the single letter for letters
  ValueKind value;
  int id;
};

struct ToolFrame {
  std::size_t max_argument_length;
  std::span<const OptionSpec> options;
  int name_slots;  // 1 or 2
};

// One formatted message line, held in a fixed field.
struct Message {
  std::array<char, 256> text{};
  std::size_t size = 0;

  template <class... Args>
  static Message format(const char* fmt, Args... args) {
    Message m;
    const int n = std::snprintf(m.text.data(), m.text.size(), fmt, args...);
    m.size = n < 0 ? 0 : (static_cast<std::size_t>(n) < m.text.size() ? static_cast<std::size_t>(n) : m.text.size() - 1);
    return m;
  }
  std::string_view view() const { return {text.data(), size}; }
};

struct ScanResult {
  bool ok = true;
  Message message;                            // the first error, when !ok
  std::array<const char*, 2> names{};         // file-name slots, nullptr while empty
};

// Scans the arguments (argv without the program name) from left to right.
// `on_option(id, value)` is called for every option in order; value is
// nullptr for options without one. It returns false when a number value is
// not a number by the tool's syntax. The first error ends the scan.
template <class Handler>
ScanResult scan_arguments(std::span<const char* const> args, const ToolFrame& frame, Handler&& on_option) {
  ScanResult result;
  auto fail = [&result](Message m) {
    result.ok = false;
    result.message = m;
    return result;
  };
  const std::size_t count = args.size();
  for (std::size_t i = 0; i < count; ++i) {
    const char* arg = args[i];
    const int index = static_cast<int>(i + 1);
    const std::size_t len = std::strlen(arg);
    if (len > frame.max_argument_length) return fail(Message::format(msg::kArgumentTooLong, index));
    if (arg[0] != '-') {
      int slot = 0;
      while (slot < frame.name_slots && result.names[static_cast<std::size_t>(slot)] != nullptr) ++slot;
      if (slot == frame.name_slots) return fail(Message::format(msg::kInvalidOption, arg));
      result.names[static_cast<std::size_t>(slot)] = arg;
      continue;
    }
    const std::string_view whole(arg, len);
    const OptionSpec* match = nullptr;
    for (const OptionSpec& o : frame.options) {
      const bool fits = (o.kind == OptionKind::word || o.kind == OptionKind::word_string)
                            ? whole == o.name
                            : len >= 2 && arg[1] == o.name[0];
      if (fits) {
        match = &o;
        break;
      }
    }
    if (match == nullptr) return fail(Message::format(msg::kInvalidOption, arg));

    const char* value = nullptr;
    if (match->kind == OptionKind::letter && len > 2) {
      value = arg + 2;
    } else if (match->kind == OptionKind::letter || match->kind == OptionKind::word_string) {
      if (i + 1 == count) {
        switch (match->value) {
          case ValueKind::number: return fail(Message::format(msg::kNoNumber, arg[1]));
          case ValueKind::string: return fail(Message::format(msg::kNoString, arg));
          default: return fail(Message::format(msg::kNoFileName, arg[1]));
        }
      }
      ++i;
      if (std::strlen(args[i]) > frame.max_argument_length) {
        return fail(Message::format(msg::kArgumentTooLong, static_cast<int>(i + 1)));
      }
      value = args[i];
    }
    if (!on_option(match->id, value)) return fail(Message::format(msg::kBadNumber, arg[1]));
  }
  return result;
}

// Writes a message or a whole usage screen to the error stream at once.
void show(OutStream& err, std::string_view text);
void show(OutStream& err, const Message& m);

// Standard-input test: true when standard input may be read (its position
// is known and 0).
bool stdin_readable();

// The input of a tool: the named file, or without a name standard input
// when the standard-input test allows it. -1 when neither can be had.
int open_input(const char* name);
// The output of a tool: the named file created or emptied, or without a
// name standard output. -1 when the file cannot be opened, and when the
// name is the very file open as the input (named or standard input), which
// is then left as it is.
int open_output(const char* name, int input_fd);

// Closes a named output, or flushes standard output, and reports a failed
// write as "Error writing NAME". Returns true when every write went out.
bool finish_output(OutStream& out, const char* name, OutStream& err);

// Reports a read error of the input as "Error reading NAME" when there was
// one. Returns true when the input was read without error.
bool finish_input(InStream& in, const char* name, OutStream& err);

}  // namespace bytetools
