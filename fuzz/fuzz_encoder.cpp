// Encoder: in the plain layout, any bytes at any 16-bit width, with or
// without the additional escapes, through stream buffers of any size (the
// full-size output buffer takes the lines straight), give exactly what the
// byte-at-a-time rules give and decode back exactly, from a width of 3 on
// with no line longer than the width; in continued output nothing faults and
// no line's column runs past the bound the folding rules give.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "escape.hpp"
#include "fuzz_io.hpp"
#include "reference_encode.hpp"
#include "vizenc.hpp"

namespace {

using namespace bytetools;

// Input buffers from one byte to the full size; output buffers too small
// and large enough to format into.
constexpr std::size_t kInBuffers[] = {1, 64, 4097, kStreamBufferSize};
constexpr std::size_t kOutBuffers[] = {64, kStreamBufferSize};

std::string encode(const std::uint8_t* data, std::size_t size, const viz::EncodeSettings& s, std::size_t in_buffer,
                   std::size_t out_buffer) {
  const int in_fd = fuzz::memory_file(data, size);
  const int out_fd = fuzz::empty_memory_file();
  {
    InStream in(::dup(in_fd), Mode::binary, in_buffer);
    OutStream out(::dup(out_fd), Mode::binary, out_buffer);
    viz::encode_stream(in, out, s);
    if (!out.close()) std::abort();
  }
  std::string text = fuzz::contents(out_fd);
  ::close(in_fd);
  ::close(out_fd);
  return text;
}

void check_plain(const std::string& text, const std::uint8_t* data, std::size_t size, int width, bool gl) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (text != test::reference_encode(input, width, gl)) std::abort();
  std::vector<unsigned char> back(text.size());
  viz::Decoder d;
  const std::size_t n = d.decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), back.data());
  if (n != size || !std::equal(back.begin(), back.begin() + static_cast<long>(n), data)) std::abort();
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    // Below a width of 3 an escape stands alone on a line longer than the width.
    if (width >= 3 && nl - start > static_cast<std::size_t>(width)) std::abort();
  }
  if (start != text.size()) std::abort();  // the text ends with a line end
}

// Continuation and indent strings hold control characters that escaped text
// never has, so the parts of a line can be told apart.
void check_continued(const std::string& text, int width, const std::string& cont, const std::string& indent) {
  const int bound = std::max(width, static_cast<int>(indent.size()) + 3) + 8;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = text.substr(start, nl - start);
    int column = 0;
    if (line.compare(0, indent.size(), indent) == 0 && start != 0 && !indent.empty()) {
      line.erase(0, indent.size());
      column = static_cast<int>(indent.size());
    }
    if (line.size() >= cont.size() && !cont.empty() &&
        line.compare(line.size() - cont.size(), cont.size(), cont) == 0) {
      line.erase(line.size() - cont.size());
    }
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\t') {
        column = column / 8 * 8 + 8;
        ++i;
      } else if (line[i] == '^' && i + 1 < line.size() && line[i + 1] == 'R') {
        i += 2;  // a pending carriage return is not counted
      } else if (line[i] == '^') {
        const char x = i + 1 < line.size() ? line[i + 1] : 0;
        const std::size_t n = (x >= '0' && x <= '9') || (x >= 'a' && x <= 'f') ? 3 : 2;
        column += static_cast<int>(n);
        i += n;
      } else {
        ++column;
        ++i;
      }
    }
    if (column > bound) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input{data, size};
  const std::uint8_t flags = input.take();
  const std::uint8_t buffers = input.take();
  const unsigned width_high = input.take();
  const auto width = static_cast<std::int16_t>(static_cast<std::uint16_t>(width_high << 8 | input.take()));
  const std::size_t in_buffer = kInBuffers[buffers % 4];
  const std::size_t out_buffer = kOutBuffers[(buffers >> 2) % 2];
  viz::EncodeSettings s;
  s.width = width;
  s.additional_escapes = flags & 1;
  s.continued = flags & 2;
  if (!s.continued) {
    check_plain(
        encode(input.data, input.size, s, in_buffer, out_buffer), input.data, input.size, width, s.additional_escapes);
    return 0;
  }
  const std::string cont = std::string("\x01") + std::string(flags >> 5, '-');
  const std::string indent = (flags & 4) ? std::string() : std::string("\x02") + std::string((flags >> 3) & 3, ' ');
  s.continuation = cont;
  s.indent = indent;
  check_continued(encode(input.data, input.size, s, in_buffer, out_buffer), width, cont, indent);
  return 0;
}
