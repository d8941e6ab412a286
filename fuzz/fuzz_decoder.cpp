// Any text decodes without a fault, whatever the buffer edges, and never
// yields more bytes than it has characters.
#include <cstdlib>
#include <vector>

#include "escape.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;
  std::vector<unsigned char> whole(size), parts(size);
  bytetools::viz::Decoder a, b;
  const std::size_t n = a.decode(data, size, whole.data());
  std::size_t m = b.decode(data, split, parts.data());
  m += b.decode(data + split, size - split, parts.data() + m);
  if (n > size || n != m || !std::equal(whole.begin(), whole.begin() + static_cast<long>(n), parts.begin())) {
    std::abort();
  }
  return 0;
}
