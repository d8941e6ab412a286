// The reader's word walk with SSSE3 instructions, for the SSSE3 kernel, for
// the gather of the AVX2 one (the gather needs pshufb), and for the token
// starts of the AVX2 and AVX-512 ones.
#pragma once

// The lanes come first: the word walk is written over them.
#include "lanes_ssse3.hpp"

#include "decode_words.hpp"

namespace bytetools::viz::word_walk {

BYTETOOLS_TARGET_INLINE(ssse3)
unsigned gather(const unsigned char* value, const Words& w, std::size_t count, unsigned char* out,
                std::size_t& produced) {
  return gather<Ssse3Lanes>(value, w, count, out, produced);
}

}  // namespace bytetools::viz::word_walk
