// The command-line frame the tools share: the argument scan, the shared
// messages, the usage screen, the exit statuses, and opening and closing of
// the streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "command_line.hpp"
#include "messages.hpp"
#include "platform.hpp"
#include "stream.hpp"

#if defined(__GNUC__)
#define BYTETOOLS_PRINTF(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#else
#define BYTETOOLS_PRINTF(format_index, first_argument)
#endif

namespace bytetools {

// Exit statuses: the work was done, or an error or the usage screen ended the run.
enum ExitStatus : int { kSuccess = 0, kFailure = 1 };

enum class OptionKind {
  word,         // the whole argument must equal the name ("-gl")
  word_string,  // a word whose value is always the next argument ("-cstr")
  letter,       // the letter after "-" selects it; the rest, or else the next argument, is the value
  letter_flag,  // the letter after "-" selects it; the rest is ignored
};

enum class ValueKind { none, file_name, number, string };

struct Option {
  OptionKind kind;
  std::string_view name;  // the whole option for words, the single letter for letters
  ValueKind value;
  int id;
};

// How many file names a tool takes: INPUT-FILE, or FILE1 and FILE2.
enum class NameSlots : std::size_t { one = 1, two = 2 };
inline constexpr std::size_t kMaxNameSlots = 2;

struct ToolFrame {
  std::size_t max_argument_length;
  std::span<const Option> options;
  NameSlots name_slots;
};

// One formatted message line, held in a fixed field.
struct Message {
  std::array<char, 256> text{};
  std::size_t size = 0;

  static Message format(const char* fmt, ...) BYTETOOLS_PRINTF(1, 2);
  std::string_view view() const { return {text.data(), size}; }
};

struct ScanResult {
  bool ok = true;
  Message message;                                 // the first error, when !ok
  std::array<const char*, kMaxNameSlots> names{};  // file-name slots, nullptr while empty
};

// The arguments after the program's own path, as the platform hands them
// over (on Windows, split from the command line by the tools' own rule).
inline std::span<const char* const> arguments(int argc, char** argv) { return tool_arguments(argc, argv).list; }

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
      const auto slots = static_cast<std::size_t>(frame.name_slots);
      std::size_t slot = 0;
      while (slot < slots && result.names[slot] != nullptr) ++slot;
      if (slot == slots) return fail(Message::format(msg::kInvalidOption, arg));
      result.names[slot] = arg;
      continue;
    }
    const std::string_view whole(arg, len);
    const Option* match = nullptr;
    for (const Option& o : frame.options) {
      const bool fits =
          (o.kind == OptionKind::word || o.kind == OptionKind::word_string)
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

// A usage screen: a text, or two halves with the program's name between them.
struct Usage {
  std::string_view head;
  std::string_view name = {};
  std::string_view tail = {};
};

// Writes a message or a whole usage screen to the error stream at once.
void show(OutStream& err, std::string_view text);
void show(OutStream& err, const Message& m);
void show(OutStream& err, const Usage& usage);

// A command-line error: its message, then the usage screen. Returns the status.
int refuse(OutStream& err, const Message& m, const Usage& usage);

// Standard-input test: true when standard input may be read (its position
// is known and 0).
bool stdin_readable();

// A message that names a file: checked when compiled to hold one "%s" and
// no other conversion.
struct NameFormat {
  constexpr NameFormat() = default;  // no message
  consteval NameFormat(const char* f) : text(f) {
    int names = 0;
    for (const char* p = f; *p != '\0'; ++p) {
      if (*p != '%') continue;
      if (p[1] != 's') throw "a name format holds only %s";
      ++names;
      ++p;
    }
    if (names != 1) throw "a name format holds one %s";
  }
  const char* text = nullptr;
};

// How a tool opens its files. A missing name means the standard stream,
// which is always in text mode; standard input must pass the standard-input
// test, or the usage screen alone ends the run.
struct IoRow {
  NameFormat cannot_find;  // when given, every input must exist before any is opened
  NameFormat cannot_open_input;
  bool usage_after_input;  // the usage screen follows the input's message
  NameFormat cannot_open_output;
  bool usage_after_output;
  Mode named_input;
  Mode named_output;
};

struct Streams {
  std::array<std::optional<InStream>, kMaxNameSlots> in;
  std::optional<OutStream> out;
};

// Opens the inputs in order, then the output. On a failure writes the row's
// messages and returns false; the output is then never created. An output
// that is the very file open as the input cannot be opened, and the input
// is left as it is; so it is with standard output (see below).
bool open_streams(const IoRow& row, std::span<const char* const> inputs, const char* output, const Usage& usage,
                  OutStream& err, Streams& streams);

// Whether two identities are those of one file: both known, with the same
// file number on the same device. File numbers are the device's own, so
// files on two file systems may have the same one.
bool same_identity(const platform::FileId& a, const platform::FileId& b);

// Standard output that is a regular file open as one of the inputs (by any
// name, or as standard input) cannot be written: the tool would read back
// what it writes, or write over what it has still to read. Writes the row's
// message for an output that cannot be opened, with "standard output" as
// the name, and returns false then; terminals, pipes, devices and every
// other file pass.
bool check_standard_output(const IoRow& row, std::span<const int> inputs, const Usage& usage, OutStream& err);

// Closes a named output, or flushes standard output, and reports a failed
// write as "Error writing NAME". Returns true when every write went out.
bool finish_output(OutStream& out, const char* name, OutStream& err);

// Reports a read error of the input as "Error reading NAME" when there was
// one. Returns true when the input was read without error.
bool report_input(const InStream& in, const char* name, OutStream& err);

// The same, after closing the input.
bool finish_input(InStream& in, const char* name, OutStream& err);

}  // namespace bytetools
