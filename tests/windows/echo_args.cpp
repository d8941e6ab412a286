// Writes the program's own name and the argument list exactly as a tool
// receives them, one to a line, each byte as two hex digits.
#include <string>
#include <string_view>

#include "command_line.hpp"
#include "platform.hpp"

namespace {

void append_hex(std::string& out, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  out += '\n';
}

}  // namespace

int main(int argc, char** argv) {
  const bytetools::ToolArguments arguments = bytetools::tool_arguments(argc, argv);
  std::string out;
  append_hex(out, arguments.program);
  for (const char* argument : arguments.list) append_hex(out, argument);
  return bytetools::platform::write_all(1, out.data(), out.size()) ? 0 : 1;
}
