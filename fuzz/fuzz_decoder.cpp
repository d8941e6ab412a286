// The decoder, fed any text cut at up to three points, yields exactly what
// the plain reading rules give for the whole text.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "escape.hpp"
#include "fuzz_io.hpp"
#include "reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bytetools::fuzz::Input input{data, size};
  const std::uint8_t control = input.take();
  std::size_t cuts[3] = {};
  const int n_cuts = control % 4;
  for (int i = 0; i < n_cuts; ++i) {
    const std::size_t high = input.take();
    cuts[i] = high << 8 | input.take();
  }
  // The text is what follows the control bytes; the cuts fall within it.
  for (int i = 0; i < n_cuts; ++i) cuts[i] %= input.size + 1;
  std::sort(cuts, cuts + n_cuts);
  const std::string text(reinterpret_cast<const char*>(input.data), input.size);

  std::vector<unsigned char> out(text.size());
  bytetools::viz::Decoder decoder;
  std::size_t n = 0;
  std::size_t from = 0;
  for (int i = 0; i <= n_cuts; ++i) {
    const std::size_t to = i < n_cuts ? cuts[i] : text.size();
    n += decoder.decode(input.data + from, to - from, out.data() + n);
    from = to;
  }
  const std::string expected = bytetools::test::reference_decode(text);
  if (std::string(out.begin(), out.begin() + static_cast<long>(n)) != expected) std::abort();
  return 0;
}
