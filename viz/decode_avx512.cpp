// The reader with AVX-512 and its byte compress: a word of 64 positions in
// one register, classified as by the word walk; the token starts come from
// the word's masks, and one compress packs their bytes to the output, word
// by word, without a second pass.
// The lanes come first: the word walk is written over them.
#include "lanes_avx512.hpp"

#include "decode_words.hpp"

namespace bytetools::viz {

// Every word that has two characters after it; shorter texts go to the
// scalar kernel.
BYTETOOLS_TARGET(avx512)
std::size_t decode_block_avx512(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  using namespace word_walk;
  if (text.size() < kMinBlock) return decode_block_scalar(text, out, produced);
  const __m512i letters = Avx512Lanes::table16(kNamed.letters);
  const __m512i flips = Avx512Lanes::table16(kNamed.flips);
  const std::size_t words_end = text.size() - kMinBlock;
  unsigned char* o = out + produced;
  unsigned carry = 0;  // positions at the start of the word taken by the escape before
  std::size_t j = 0;
  for (; j <= words_end; j += kWordBits) {
    const WordMeaning<Avx512Lanes> m = classify_word<Avx512Lanes>(text.data() + j, letters, flips);
    o = m.value.compress(o, token_starts(m.carets, m.hex_after, carry) & ~m.line_ends);
  }
  produced = static_cast<std::size_t>(o - out);
  return j + carry;
}

}  // namespace bytetools::viz
