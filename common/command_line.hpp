// How the argument list reaches a tool. Where the system hands over a list
// (POSIX), it is used as it is and names stay bytes. Where it hands over one
// command line (Windows), the line is taken as UTF-16, turned into UTF-8 and
// split by the tools' own rule, so that every name reaches the tool whole.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bytetools {

// Splits the argument part of a command line. Blanks and tabs separate
// arguments. A double quote begins or ends a quoted stretch, in which blanks
// and tabs belong to the argument, and is itself dropped. Backslashes pass
// unchanged except directly before a double quote: 2n of them give n
// backslashes and the quote then begins or ends a quoted stretch; 2n+1 give
// n backslashes and a literal quote. The line ends at the first CR or NUL.
// No wildcard is expanded. An argument that is only quotes ("") is empty.
std::vector<std::string> split_arguments(std::string_view line);

struct SplitCommandLine {
  std::string program;
  std::vector<std::string> arguments;
};

// Splits a whole command line as Windows hands it to a program: first the
// program's own name (up to the next quote when it begins with one, else up
// to the first blank or tab), then the arguments after it.
SplitCommandLine split_command_line(std::string_view line);

// UTF-16 to UTF-8 and back. A surrogate without its partner, which a
// Windows name may hold, becomes a three-byte sequence of its own and comes
// back as the same unit, so every name survives the round trip. Bytes that
// are no UTF-8 at all come back as U+FFFD.
std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);

// The program's own name and the argument list of a tool, for its entry.
// On POSIX these are argv as given; on Windows the process's command line
// split as above (argc and argv are then not looked at). The strings live
// until the process ends.
struct ToolArguments {
  const char* program;
  std::span<const char* const> list;
};
ToolArguments tool_arguments(int argc, char** argv);

}  // namespace bytetools
