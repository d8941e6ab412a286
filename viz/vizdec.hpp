// vizdec: turns escaped text back into the bytes it stands for.
#pragma once

#include <span>

#include "cli.hpp"
#include "stream.hpp"

namespace bytetools::viz {

struct DecodeSettings {
  const char* input_name = nullptr;   // nullptr: standard input
  const char* output_name = nullptr;  // nullptr: standard output
};

extern const std::string_view kVizdecUsage;

// Scans vizdec's arguments. On failure the result holds the message.
ScanResult parse_vizdec_arguments(std::span<const char* const> args, DecodeSettings& settings);

// Decodes the whole input into the output.
void decode_stream(InStream& in, OutStream& out);

}  // namespace bytetools::viz
