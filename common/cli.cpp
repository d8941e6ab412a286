/*
 * Opens a tool's streams, checks them against each other, and turns failures into messages and a
 * false result or failure status. open_streams goes through the inputs before it touches the
 * output, so a bad input leaves the output uncreated. A null name means the standard stream, both
 * when opening and in the messages. When the work is done, finish_output and finish_input close
 * the streams and report errors met on the way.
 */
#include "cli.hpp"

#include <cstdarg>
#include <cstdio>

#include "platform.hpp"

namespace bytetools {

Message Message::format(const char* fmt, ...) {
  Message m;
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(m.text.data(), m.text.size(), fmt, args);
  va_end(args);
  const auto fits = static_cast<std::size_t>(n < 0 ? 0 : n);
  // vsnprintf returns the length the whole text would have had, so a message of 300 characters is
  // cut to 255, leaving the last place for the NUL. A formatting error gives an empty message.
  m.size = fits < m.text.size() ? fits : m.text.size() - 1;
  return m;
}

void show(OutStream& err, std::string_view text) {
  err.write(text);
  err.flush();
}

void show(OutStream& err, const Message& m) { show(err, m.view()); }

// Only the last part goes through show, whose flush sends out all three; it is called even when
// the tail is empty.
void show(OutStream& err, const Usage& usage) {
  err.write(usage.head);
  err.write(usage.name);
  show(err, usage.tail);
}

int refuse(OutStream& err, const Message& m, const Usage& usage) {
  show(err, m);
  show(err, usage);
  return kFailure;
}

bool stdin_readable() {
  const platform::StdinPosition at = platform::stdin_position();
  return at.known && at.offset == 0;
}

namespace {

// Returns false in every case, so that a caller can report and leave in one statement.
bool fail_open(OutStream& err, NameFormat format, const char* name, bool with_usage, const Usage& usage) {
  show(err, Message::format(format.text, name));
  if (with_usage) show(err, usage);
  return false;
}

}  // namespace

// An unknown identity equals nothing, not even another unknown one.
bool same_identity(const platform::FileId& a, const platform::FileId& b) {
  return a.known && b.known && a.device == b.device && a.index == b.index;
}

bool check_standard_output(const IoRow& row, std::span<const int> inputs, const Usage& usage, OutStream& err) {
  const platform::FileId out = platform::file_id(1);
  if (!out.known || !out.regular) return true;
  for (const int fd : inputs) {
    if (same_identity(platform::file_id(fd), out)) {
      return fail_open(err, row.cannot_open_output, msg::kStandardOutput, row.usage_after_output, usage);
    }
  }
  return true;
}

bool open_streams(const IoRow& row, std::span<const char* const> inputs, const char* output, const Usage& usage,
                  OutStream& err, Streams& streams) {
  // All names are tested before the first is opened; a row without this message skips the test.
  if (row.cannot_find.text != nullptr) {
    for (const char* name : inputs) {
      if (!platform::exists(name)) return fail_open(err, row.cannot_find, name, row.usage_after_input, usage);
    }
  }
  // There may be at most kMaxNameSlots inputs, as this array and streams.in have no more places.
  std::array<int, kMaxNameSlots> input_fds{};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const char* name = inputs[i];
    if (name == nullptr) {
      if (!stdin_readable()) {
        show(err, usage);
        return false;
      }
      streams.in[i].emplace(0, Mode::text);
      input_fds[i] = 0;
      continue;
    }
    input_fds[i] = platform::open_read(name);
    if (input_fds[i] < 0) return fail_open(err, row.cannot_open_input, name, row.usage_after_input, usage);
    streams.in[i].emplace(input_fds[i], row.named_input);
  }
  const std::span<const int> opened(input_fds.data(), inputs.size());
  if (output == nullptr) {
    // The check compares open descriptors, so it has to come after the loop has opened every
    // input.
    if (!check_standard_output(row, opened, usage, err)) return false;
    streams.out.emplace(1, Mode::text);
    return true;
  }
  // A name that is the input itself, through any link or spelling, is not
  // opened: the input is left as it is.
  const int fd = platform::open_write(output, opened.empty() ? -1 : opened.back());
  if (fd < 0) return fail_open(err, row.cannot_open_output, output, row.usage_after_output, usage);
  streams.out.emplace(fd, row.named_output);
  return true;
}

bool finish_output(OutStream& out, const char* name, OutStream& err) {
  // The result of close decides, since buffered output may fail only when it is finally written.
  if (out.close()) return true;
  show(err, Message::format(msg::kErrorWriting, name != nullptr ? name : msg::kStandardOutput));
  return false;
}

bool report_input(const InStream& in, const char* name, OutStream& err) {
  if (!in.failed()) return true;
  show(err, Message::format(msg::kErrorReading, name != nullptr ? name : msg::kStandardInput));
  return false;
}

bool finish_input(InStream& in, const char* name, OutStream& err) {
  in.close();
  return report_input(in, name, err);
}

}  // namespace bytetools
