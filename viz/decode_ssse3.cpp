// The reader with SSSE3: the word walk with SSSE3 instructions.
// The lanes come first: the word walk is written over them.
#include "lanes_ssse3.hpp"

#include "decode_words.hpp"

namespace bytetools::viz {

BYTETOOLS_TARGET(ssse3)
std::size_t decode_block_ssse3(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  return word_walk::decode_words<Ssse3Lanes>(text, out, produced);
}

}  // namespace bytetools::viz
