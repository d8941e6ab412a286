#include "vizenc.hpp"

#include <string>

#include "number.hpp"
#include "pump.hpp"

namespace bytetools::viz {
namespace {

enum OptionId { kGl, kNoGl, kCont, kCstr, kCind, kWidth, kOutput };

constexpr Option kOptions[] = {
    {OptionKind::word, "-gl", ValueKind::none, kGl},
    {OptionKind::word, "-nogl", ValueKind::none, kNoGl},
    {OptionKind::word, "-cont", ValueKind::none, kCont},
    {OptionKind::word_string, "-cstr", ValueKind::string, kCstr},
    {OptionKind::word_string, "-cind", ValueKind::string, kCind},
    {OptionKind::letter, "w", ValueKind::number, kWidth},
    {OptionKind::letter, "o", ValueKind::file_name, kOutput},
};
constexpr ToolFrame kFrame{79, kOptions, NameSlots::one};

// A decimal number, held modulo 65536 and read as signed 16 bits.
constexpr NumberRules kWidthRules{false, 16};

// Continued output reserves about this much room per slice.
constexpr std::size_t kContinuedRoom = 32 * 1024;

// A string as line room holds it: each LF in it the stream's line end.
std::string with_line_ends(std::string_view s, LineEnd line_end) {
  std::string r;
  for (const char c : s) {
    // With a two-byte line end, the three characters of "a\nb" become four bytes.
    if (c == '\n') {
      r.append(reinterpret_cast<const char*>(line_end.bytes), line_end.size);
    } else {
      r += c;
    }
  }
  return r;
}

}  // namespace

ScanResult parse_vizenc_arguments(std::span<const char* const> args, EncodeSettings& settings) {
  ScanResult r = scan_arguments(args, kFrame, [&settings](int id, const char* value) {
    switch (id) {
      case kGl: settings.additional_escapes = true; break;
      case kNoGl: settings.additional_escapes = false; break;
      case kCont: settings.continued = true; break;
      case kCstr: settings.continuation = value; break;
      case kCind: settings.indent = value; break;
      case kWidth: {
        // 70000 becomes 4464 and 40000 becomes -25536, both accepted. Text that gives no number
        // leaves the width as it was and returns false.
        const std::optional<std::int64_t> width = read_number(value, kWidthRules);
        if (width) settings.width = static_cast<std::int16_t>(*width);
        return width.has_value();
      }
      case kOutput: settings.output_name = value; break;
      default: break;
    }
    return true;
  });
  settings.input_name = r.names[0];
  return r;
}

void encode_stream(InStream& in, OutStream& out, const EncodeSettings& settings, EncodePlainFn plain) {
  if (settings.continued) {
    const LineEnd line_end = out.line_end();
    const std::string continuation = with_line_ends(settings.continuation, line_end);
    const std::string indent = with_line_ends(settings.indent, line_end);
    ContinuedEncoder state{
        settings.width, settings.additional_escapes, continuation, indent, static_cast<int>(settings.indent.size()),
        line_end};
    const std::size_t per_byte = continued_room_per_byte(state);
    pump(in, out, {std::max<std::size_t>(1, kContinuedRoom / per_byte), per_byte, 0, Room::lines},
         [&state](std::span<const unsigned char> slice, unsigned char* room) {
           return encode_continued(slice, room, state);
         });
    unsigned char* const room = out.reserve(kMaxLineEnd, Room::lines);
    out.commit(static_cast<std::size_t>(finish_continued(room, state) - room));
    return;
  }
  PlainEncoder state{settings.width, settings.additional_escapes, 0, out.line_end()};
  // The plain kernels write the stream's line ends into line room.
  const Slicing slicing{kPlainSlice, plain_per_byte(state.line_end.size), kPlainSlack, Room::lines};
  pump(in, out, slicing, [&state, plain](std::span<const unsigned char> slice, unsigned char* room) {
    return plain(slice, room, state);
  });
  unsigned char* const room = out.reserve(kMaxLineEnd, Room::lines);
  out.commit(static_cast<std::size_t>(finish_plain(room, state) - room));
}

}  // namespace bytetools::viz
