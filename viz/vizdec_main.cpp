/*
 * Runs vizdec: parses the arguments, opens the streams, decodes, then finishes output and input.
 */
#include "vizdec.hpp"

using namespace bytetools;

int main(int argc, char** argv) {
  OutStream err(2, Mode::text, 4096);
  const Usage usage{viz::kVizdecUsage};
  const std::span<const char* const> args = arguments(argc, argv);
  if (args.empty()) {
    show(err, usage);
    return kFailure;
  }
  viz::DecodeSettings settings;
  if (const ScanResult scan = viz::parse_vizdec_arguments(args, settings); !scan.ok) {
    return refuse(err, scan.message, usage);
  }
  Streams s;
  const char* const inputs[] = {settings.input_name};
  if (!open_streams(viz::kVizdecIo, inputs, settings.output_name, usage, err, s)) return kFailure;

  viz::decode_stream(*s.in[0], *s.out);

  // Both results are taken before they are combined, so a failed write cannot keep the input from
  // being finished and its error from counting.
  const bool wrote = finish_output(*s.out, settings.output_name, err);
  const bool read = finish_input(*s.in[0], settings.input_name, err);
  return wrote && read ? kSuccess : kFailure;
}
