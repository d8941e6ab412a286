#include "vizdec.hpp"

#include <algorithm>
#include <memory>

#include "escape.hpp"

namespace bytetools::viz {
namespace {

constexpr OptionSpec kOptions[] = {
    {OptionKind::letter, "o", ValueKind::file_name, 0},
};
constexpr ToolFrame kFrame{79, kOptions, 1};

}  // namespace

const std::string_view kVizdecUsage =
    "\n"
    "Takes a file produced by VIZENC or VIZENCODE which contains escapes\n"
    "for non-printable characters, and turns it back into a binary file.\n"
    "\n"
    "Usage:  vizdec  INPUT-FILE  OPTION\n"
    "\n"
    "where the only OPTION is:\n"
    "\n"
    "-o OUTPUT-FILE    default is standard output (be sure to use this\n"
    "                  option with binary files to avoid extra ^R chars)\n"
    "\n"
    "    The option can come before input file name.  If the input file name\n"
    "    is omitted, standard input is assumed; however, -o is then required.\n"
    "\n";

ScanResult parse_vizdec_arguments(std::span<const char* const> args, DecodeSettings& settings) {
  ScanResult r = scan_arguments(args, kFrame, [&settings](int, const char* value) {
    settings.output_name = value;
    return true;
  });
  settings.input_name = r.names[0];
  return r;
}

void decode_stream(InStream& in, OutStream& out) {
  constexpr std::size_t kSlice = 32 * 1024;
  static_assert(kSlice <= kStreamBufferSize);
  Decoder decoder;
  std::unique_ptr<unsigned char[]> scratch;
  // A failed write ends the work: nothing more is read or decoded.
  while (!out.failed()) {
    const auto chunk = in.available();
    if (chunk.empty()) break;
    const std::size_t n = std::min(chunk.size(), kSlice);
    // Straight into the output buffer when no translation applies and it can hold a slice.
    if (out.mode() == Mode::binary && out.max_reserve() >= kSlice) {
      unsigned char* dst = out.reserve(n);
      out.commit(decoder.decode(chunk.data(), n, dst));
    } else {
      if (!scratch) scratch.reset(new unsigned char[kSlice]);
      out.write(scratch.get(), decoder.decode(chunk.data(), n, scratch.get()));
    }
    in.consume(n);
  }
}

}  // namespace bytetools::viz
