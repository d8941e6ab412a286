// Encoder: in the plain layout, any bytes at any width from 3 to 32767, with
// or without the additional escapes, decode back exactly and no line is
// longer than the width; in continued output nothing faults and no line's
// column runs past the bound the folding rules give.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "escape.hpp"
#include "fuzz_io.hpp"
#include "vizenc.hpp"

namespace {

using namespace bytetools;

std::string encode(const std::uint8_t* data, std::size_t size, const viz::EncodeSettings& s) {
  const int in_fd = fuzz::memory_file(data, size);
  const int out_fd = fuzz::empty_memory_file();
  {
    InStream in(::dup(in_fd), Mode::binary, 64);
    OutStream out(::dup(out_fd), Mode::binary, 64);
    viz::encode_stream(in, out, s);
    if (!out.close()) std::abort();
  }
  std::string text = fuzz::contents(out_fd);
  ::close(in_fd);
  ::close(out_fd);
  return text;
}

void check_plain(const std::string& text, const std::uint8_t* data, std::size_t size, int width) {
  std::vector<unsigned char> back(text.size());
  viz::Decoder d;
  const std::size_t n = d.decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), back.data());
  if (n != size || !std::equal(back.begin(), back.begin() + static_cast<long>(n), data)) std::abort();
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    if (nl - start > static_cast<std::size_t>(width)) std::abort();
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
    if (line.size() >= cont.size() && !cont.empty() && line.compare(line.size() - cont.size(), cont.size(), cont) == 0) {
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
  const int width = 3 + ((input.take() << 8 | input.take()) % 32765);
  viz::EncodeSettings s;
  s.width = static_cast<std::int16_t>(width);
  s.additional_escapes = flags & 1;
  s.continued = flags & 2;
  if (!s.continued) {
    check_plain(encode(input.data, input.size, s), input.data, input.size, width);
    return 0;
  }
  const std::string cont = std::string("\x01") + std::string(flags >> 5, '-');
  const std::string indent = (flags & 4) ? std::string() : std::string("\x02") + std::string((flags >> 3) & 3, ' ');
  s.continuation = cont;
  s.indent = indent;
  check_continued(encode(input.data, input.size, s), width, cont, indent);
  return 0;
}
