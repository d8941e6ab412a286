// hexpeek: read_dump_number takes any text without a fault; dump_bytes with
// any settings, any input and any stream buffer sizes writes exactly what a
// plain byte-at-a-time rendering of the layouts writes, every line stays
// within its layout's width, and the hex values shown are the input bytes
// from the start offset to the end position.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dump.hpp"
#include "fuzz_io.hpp"
#include "hexpeek.hpp"
#include "reference_dump.hpp"

namespace {

using namespace bytetools;
using hexpeek::DumpSettings;

// The bytes whose hex values the dump lines show, in order. Every line must
// show its bytes at the columns of its own line start.
std::string shown_bytes(const std::string& dump, const DumpSettings& s) {
  const auto L = static_cast<std::size_t>(hexpeek::line_bytes(s.layout));
  std::string bytes;
  std::size_t at = 0;
  if (s.header) at = dump.find('\n') + 1;
  while (at < dump.size()) {
    const std::size_t nl = dump.find('\n', at);
    if (nl == std::string::npos) std::abort();  // every line ends
    const std::string line = dump.substr(at, nl - at);
    at = nl + 1;
    if (line.size() > hexpeek::max_text(s.layout)) std::abort();
    std::size_t i = line.find_first_not_of(' ');
    i = line.find(' ', i);  // the address field ends here
    if (i == std::string::npos) std::abort();
    for (std::size_t k = 0; k < L && i < line.size(); ++k) {
      if (k % 4 == 0) {
        if (line[i] != ' ') std::abort();
        ++i;
      }
      if (i >= line.size()) break;
      if (i + 2 > line.size()) std::abort();
      const std::string pair = line.substr(i, 2);
      i += 2;
      if (pair == "  ") continue;
      bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
  }
  return bytes;
}

// Start offsets and counts: mostly small, sometimes near 2^31 or 2^32 or
// the largest position, and sometimes anywhere in 64 bits.
std::int64_t pick_number(fuzz::Input& in) {
  const std::uint8_t kind = in.take();
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | in.take();
  switch (kind % 6) {
    case 0: return static_cast<std::int8_t>(v);
    case 1: return static_cast<std::int64_t>(v % 300);
    case 2: return static_cast<std::int64_t>(0x7fffffffu - v % 400);
    case 3: return static_cast<std::int64_t>(0xffffffffu - v % 400);
    case 4: return static_cast<std::int64_t>(0x7fffffffffffffffu - v % 400);
    default: return static_cast<std::int64_t>(v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)hexpeek::read_dump_number(text.c_str());
  }

  fuzz::Input in{data, size};
  const std::uint8_t flags = in.take();
  DumpSettings s = hexpeek::initial_settings("hexpeek");
  s.layout = hexpeek::kLayouts[flags % std::size(hexpeek::kLayouts)].layout;
  s.header = flags & 4;
  const bool text_input = flags & 16;
  const bool text_output = flags & 32;
  s.start = pick_number(in);
  s.count = (flags & 64) ? 0 : pick_number(in);
  const std::size_t in_buffer = 2 + in.take() % 64 * (in.take() % 8 + 1);
  const std::size_t out_buffer = 2 + in.take() % 64 * (in.take() % 8 + 1);

  const std::string raw(reinterpret_cast<const char*>(in.data), in.size);
  const std::string input = text_input ? test::text_mode_reference(raw) : raw;

  const int in_fd = fuzz::memory_file(raw.data(), raw.size());
  const int out_fd = fuzz::empty_memory_file();
  {
    InStream is(::dup(in_fd), text_input ? Mode::text : Mode::binary, in_buffer);
    OutStream os(::dup(out_fd), text_output ? Mode::text : Mode::binary, out_buffer);
    hexpeek::dump_bytes(is, os, s);
    if (!os.close()) std::abort();
  }
  std::string dump = fuzz::contents(out_fd);
  ::close(in_fd);
  ::close(out_fd);

  if (text_output) {
    // Line ends go out as CR LF; no other CR is ever written.
    std::string lf;
    for (std::size_t i = 0; i < dump.size(); ++i) {
      if (dump[i] == '\r') {
        if (i + 1 >= dump.size() || dump[i + 1] != '\n') std::abort();
        continue;
      }
      lf += dump[i];
    }
    dump = lf;
  }
  if (dump != test::reference_dump(input, s)) std::abort();

  const std::int64_t first = std::max<std::int64_t>(s.start, 0);
  const std::int64_t last = std::min<std::int64_t>(s.end(), static_cast<std::int64_t>(input.size()));
  const std::string slice =
      first < last ? input.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first)) : "";
  if (shown_bytes(dump, s) != slice) std::abort();
  return 0;
}
