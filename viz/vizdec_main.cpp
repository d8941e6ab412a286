#include "vizdec.hpp"
#include "messages.hpp"

using namespace bytetools;

int main(int argc, char** argv) {
  OutStream err(2, Mode::text, 4096);
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  if (args.empty()) {
    show(err, viz::kVizdecUsage);
    return 1;
  }
  viz::DecodeSettings settings;
  if (const ScanResult scan = viz::parse_vizdec_arguments(args, settings); !scan.ok) {
    show(err, scan.message);
    show(err, viz::kVizdecUsage);
    return 1;
  }

  const int in_fd = open_input(settings.input_name);
  if (in_fd < 0) {
    if (settings.input_name != nullptr) show(err, Message::format(viz::kCannotOpenInput, settings.input_name));
    show(err, viz::kVizdecUsage);
    return 1;
  }
  InStream in(in_fd, Mode::text);
  const int out_fd = open_output(settings.output_name, in_fd);
  if (out_fd < 0) {
    show(err, Message::format(viz::kCannotOpenOutput, settings.output_name));
    show(err, viz::kVizdecUsage);
    return 1;
  }
  OutStream out(out_fd, settings.output_name != nullptr ? Mode::binary : Mode::text);

  viz::decode_stream(in, out);

  const bool wrote = finish_output(out, settings.output_name, err);
  const bool read = finish_input(in, settings.input_name, err);
  return wrote && read ? 0 : 1;
}
