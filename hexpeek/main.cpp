#include "command_line.hpp"
#include "dump.hpp"
#include "hexpeek.hpp"
#include "platform.hpp"

using namespace bytetools;

namespace {

// -dbg1: where standard input stands, before the standard-input test.
bool show_stdin_position(OutStream& err) {
  const platform::StdinPosition at = platform::stdin_position();
  if (!at.known) return true;
  OutStream debug(1, Mode::text, 64);
  debug.write(Message::format(hexpeek::kStdinPosition, static_cast<unsigned long long>(at.offset)).view());
  return finish_output(debug, nullptr, err);
}

}  // namespace

int main(int argc, char** argv) {
  OutStream err(2, Mode::text, 4096);
  hexpeek::DumpSettings settings = hexpeek::initial_settings(tool_arguments(argc, argv).program);
  const Usage usage = hexpeek::usage_for(settings);
  if (const ScanResult scan = hexpeek::parse_dump_arguments(arguments(argc, argv), settings); !scan.ok) {
    return refuse(err, scan.message, usage);
  }
  // That line goes to standard output before anything is opened, so
  // standard output is checked against standard input first; a failed write
  // of the line ends the run, as any failed write does.
  if (settings.input_name == nullptr && settings.debug_stdin) {
    constexpr int kStandardInput[] = {0};
    if (!check_standard_output(hexpeek::kHexpeekIo, kStandardInput, usage, err) || !show_stdin_position(err)) {
      return kFailure;
    }
  }
  Streams s;
  const char* const inputs[] = {settings.input_name};
  if (!open_streams(hexpeek::kHexpeekIo, inputs, settings.output_name, usage, err, s)) return kFailure;

  hexpeek::dump_bytes(*s.in[0], *s.out, settings);

  const bool wrote = finish_output(*s.out, settings.output_name, err);
  const bool read = finish_input(*s.in[0], settings.input_name, err);
  return wrote && read ? kSuccess : kFailure;
}
