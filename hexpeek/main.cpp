#include "command_line.hpp"
#include "dump.hpp"
#include "hexpeek.hpp"
#include "one_input.hpp"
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

// That line goes to standard output before anything is opened, so standard
// output is checked against standard input first; a failed write of the
// line ends the run, as any failed write does.
bool debug_stdin(const hexpeek::DumpSettings& settings, const Usage& usage, OutStream& err) {
  if (settings.input_name != nullptr || !settings.debug_stdin) return true;
  constexpr int kStandardInput[] = {0};
  return check_standard_output(hexpeek::kHexpeekIo, kStandardInput, usage, err) && show_stdin_position(err);
}

constexpr OneInputTool<hexpeek::DumpSettings> kHexpeek{
    hexpeek::kHexpeekIo, hexpeek::parse_hexpeek_arguments,
    [](InStream& in, OutStream& out, const hexpeek::DumpSettings& settings) { hexpeek::dump_bytes(in, out, settings); },
    false, debug_stdin};

}  // namespace

int main(int argc, char** argv) {
  const hexpeek::DumpSettings settings = hexpeek::initial_settings(tool_arguments(argc, argv).program);
  return run_one_input_tool(arguments(argc, argv), settings, hexpeek::usage_for(settings), kHexpeek);
}
