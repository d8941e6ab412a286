// The reader with SSSE3: 64 positions at a time, token starts from bit masks.
#include "decode_words_ssse3.hpp"

namespace bytetools::viz {

BYTETOOLS_TARGET(ssse3)
std::size_t decode_block_ssse3(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  return word_walk::decode_words<Ssse3Lanes>(text, out, produced);
}

}  // namespace bytetools::viz
