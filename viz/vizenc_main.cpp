/*
 * Runs vizenc: parses, opens, encodes, finishes. An empty command line goes to the parser like any
 * other, with no test of its own.
 */
#include "vizenc.hpp"

using namespace bytetools;

int main(int argc, char** argv) {
  OutStream err(2, Mode::text, 4096);
  const Usage usage{viz::kVizencUsage};
  viz::EncodeSettings settings;
  if (const ScanResult scan = viz::parse_vizenc_arguments(arguments(argc, argv), settings); !scan.ok) {
    return refuse(err, scan.message, usage);
  }
  Streams s;
  const char* const inputs[] = {settings.input_name};
  if (!open_streams(viz::kVizencIo, inputs, settings.output_name, usage, err, s)) return kFailure;

  viz::encode_stream(*s.in[0], *s.out, settings);

  // Output and input are both finished before either result decides the exit code.
  const bool wrote = finish_output(*s.out, settings.output_name, err);
  const bool read = finish_input(*s.in[0], settings.input_name, err);
  return wrote && read ? kSuccess : kFailure;
}
