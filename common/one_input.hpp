// The run of a tool that reads one input and writes one output, the same
// steps for each: scan, open, run the driver, close, return the status.
#pragma once

#include <span>

#include "cli.hpp"

namespace bytetools {

// What a one-input tool brings to the run. Its settings name the input and
// the output (`input_name`, `output_name`; nullptr for the standard stream).
template <class Settings>
struct OneInputTool {
  const IoRow& io;
  ScanResult (*parse)(std::span<const char* const> args, Settings& settings);
  void (*run)(InStream& in, OutStream& out, const Settings& settings);
  // Called with no argument at all, the tool shows its usage screen alone.
  bool usage_when_bare = false;
  // A step after the scan and before anything is opened; false ends the run.
  bool (*before_open)(const Settings& settings, const Usage& usage, OutStream& err) = nullptr;
};

// Runs the tool on the arguments (without the program's own path), from
// settings as they stand before the scan; returns the exit status.
template <class Settings>
int run_one_input_tool(std::span<const char* const> args, Settings settings, const Usage& usage,
                       const OneInputTool<Settings>& tool) {
  OutStream err(2, Mode::text, 4096);
  if (tool.usage_when_bare && args.empty()) {
    show(err, usage);
    return kFailure;
  }
  if (const ScanResult scan = tool.parse(args, settings); !scan.ok) return refuse(err, scan.message, usage);
  if (tool.before_open != nullptr && !tool.before_open(settings, usage, err)) return kFailure;
  Streams s;
  const char* const inputs[] = {settings.input_name};
  if (!open_streams(tool.io, inputs, settings.output_name, usage, err, s)) return kFailure;

  tool.run(*s.in[0], *s.out, settings);

  const bool wrote = finish_output(*s.out, settings.output_name, err);
  const bool read = finish_input(*s.in[0], settings.input_name, err);
  return wrote && read ? kSuccess : kFailure;
}

}  // namespace bytetools
