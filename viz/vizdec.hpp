// vizdec: turns escaped text back into the bytes it stands for.
#pragma once

#include <span>

#include "cli.hpp"
#include "escape.hpp"
#include "messages.hpp"
#include "stream.hpp"

namespace bytetools::viz {

struct DecodeSettings {
  const char* input_name = nullptr;   // nullptr: standard input
  const char* output_name = nullptr;  // nullptr: standard output
};

// How vizdec opens its files: escaped text is read in text mode, named or
// not; a named output is binary.
inline constexpr IoRow kVizdecIo{{}, kCannotOpenInput, true, kCannotOpenOutput, true, Mode::text, Mode::binary};

// Prints nothing: on failure the result holds the message.
ScanResult parse_vizdec_arguments(std::span<const char* const> args, DecodeSettings& settings);

void decode_stream(InStream& in, OutStream& out, DecodeBlockFn block = decode_kernel().fn);

}  // namespace bytetools::viz
