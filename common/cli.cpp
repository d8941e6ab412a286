#include "cli.hpp"

#include "platform.hpp"

namespace bytetools {

void show(OutStream& err, std::string_view text) {
  err.write(text);
  err.flush();
}

void show(OutStream& err, const Message& m) { show(err, m.view()); }

bool stdin_readable() {
  const platform::StdinPosition at = platform::stdin_position();
  return at.known && at.offset == 0;
}

int open_input(const char* name) {
  if (name != nullptr) return platform::open_read(name);
  return stdin_readable() ? 0 : -1;
}

int open_output(const char* name, int input_fd) {
  return name != nullptr ? platform::open_write(name, input_fd) : 1;
}

bool finish_output(OutStream& out, const char* name, OutStream& err) {
  if (out.close()) return true;
  show(err, Message::format(msg::kErrorWriting, name != nullptr ? name : msg::kStandardOutput));
  return false;
}

bool finish_input(InStream& in, const char* name, OutStream& err) {
  const bool ok = !in.failed();
  in.close();
  if (!ok) show(err, Message::format(msg::kErrorReading, name != nullptr ? name : msg::kStandardInput));
  return ok;
}

}  // namespace bytetools
