#include "vizdec.hpp"

#include "pump.hpp"

namespace bytetools::viz {
namespace {

enum OptionId { kOutput };

constexpr Option kOptions[] = {
    {OptionKind::letter, "o", ValueKind::file_name, kOutput},
};
constexpr ToolFrame kFrame{79, kOptions, NameSlots::one};

// Every character yields at most one byte.
constexpr Slicing kSlicing{32 * 1024, 1, 0};

}  // namespace

ScanResult parse_vizdec_arguments(std::span<const char* const> args, DecodeSettings& settings) {
  // With -o the only option, the id needs no test.
  ScanResult r = scan_arguments(args, kFrame, [&settings](int, const char* value) {
    settings.output_name = value;
    return true;
  });
  settings.input_name = r.names[0];
  return r;
}

void decode_stream(InStream& in, OutStream& out, DecodeBlockFn block) {
  Decoder decoder(block);
  // decode yields a byte count, while pump takes the end of the output.
  pump(in, out, kSlicing, [&decoder](std::span<const unsigned char> slice, unsigned char* room) {
    return room + decoder.decode(slice.data(), slice.size(), room);
  });
}

}  // namespace bytetools::viz
