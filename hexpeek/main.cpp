#include "hexpeek.hpp"
#include "platform.hpp"

using namespace bytetools;

int main(int argc, char** argv) {
  OutStream err(2, Mode::text, 4096);
  hexpeek::DumpSettings settings = hexpeek::initial_settings(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  if (const ScanResult scan = hexpeek::parse_dump_arguments(args, settings); !scan.ok) {
    show(err, scan.message);
    hexpeek::show_usage(err, settings.program_name.view());
    return 1;
  }

  int in_fd = 0;
  if (settings.input_name != nullptr) {
    in_fd = platform::open_read(settings.input_name);
    if (in_fd < 0) {
      show(err, Message::format("Can't open input file %s\n", settings.input_name));
      return 1;
    }
  } else {
    const platform::StdinPosition at = platform::stdin_position();
    if (at.known && settings.debug_stdin) {
      // The whole 64-bit position, also where long has 32 bits.
      OutStream debug(1, Mode::text, 64);
      const Message line = Message::format("STDINTST = %08llx\n", static_cast<unsigned long long>(at.offset));
      debug.write(line.view());
      if (!finish_output(debug, nullptr, err)) return 1;
    }
    if (!at.known || at.offset != 0) {
      hexpeek::show_usage(err, settings.program_name.view());
      return 1;
    }
  }
  // A named file is dumped byte for byte; standard input is read in text mode.
  InStream in(in_fd, settings.input_name != nullptr ? Mode::binary : Mode::text);

  const int out_fd = open_output(settings.output_name, in_fd);
  if (out_fd < 0) {
    show(err, Message::format("Can't open %s\n", settings.output_name));
    return 1;
  }
  OutStream out(out_fd, Mode::text);

  hexpeek::dump_bytes(in, out, settings);

  const bool wrote = finish_output(out, settings.output_name, err);
  const bool read = finish_input(in, settings.input_name, err);
  return wrote && read ? 0 : 1;
}
