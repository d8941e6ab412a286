// The reader with AVX2: the word walk with AVX2 instructions, a word of 64
// positions in two registers.
// The lanes come first: the word walk is written over them.
#include "lanes_avx2.hpp"

#include "decode_words.hpp"

namespace bytetools::viz {

BYTETOOLS_TARGET(avx2)
std::size_t decode_block_avx2(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  return word_walk::decode_words<Avx2Lanes>(text, out, produced);
}

}  // namespace bytetools::viz
