// vizenc: writes any file as escaped text, folding lines at a width, or with
// -cont as a layout for reading (real line ends and tabs, marked wraps).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "cli.hpp"
#include "escape.hpp"
#include "messages.hpp"
#include "stream.hpp"

namespace bytetools::viz {

struct EncodeSettings {
  std::int16_t width = 79;                // compared as a signed number: below zero breaks before every byte
  bool additional_escapes = false;        // -gl: escape "!&*?[]" as well
  bool continued = false;                 // -cont
  std::string_view continuation = " \\";  // ends a wrapped line in continued output (its line end follows)
  std::string_view indent = "    ";       // begins the line after a wrap in continued output
  const char* input_name = nullptr;       // nullptr: standard input
  const char* output_name = nullptr;      // nullptr: standard output
};

// How vizenc opens its files: a named input and a named output are binary.
inline constexpr IoRow kVizencIo{{}, kCannotOpenInput, true, kCannotOpenOutput, true, Mode::binary, Mode::binary};

// Prints nothing: on failure the result holds the message.
ScanResult parse_vizenc_arguments(std::span<const char* const> args, EncodeSettings& settings);

// Encodes the whole input into the output, the last partial line included.
// The plain layout is written by the kernel given, by default the one chosen
// at start-up.
void encode_stream(InStream& in, OutStream& out, const EncodeSettings& settings,
                   EncodePlainFn plain = plain_kernel().fn);

}  // namespace bytetools::viz
