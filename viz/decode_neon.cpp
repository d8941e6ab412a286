// The reader with NEON: the word walk with NEON instructions.
// The lanes come first: the word walk is written over them.
#include "lanes_neon.hpp"

#include "decode_words.hpp"

namespace bytetools::viz {

// Its lookup, in both forms, gives 0 for an index from 16 on.
template <>
inline constexpr bool word_walk::kLookupZeroesOutside<NeonLanes> = true;

BYTETOOLS_NEON_TARGET
std::size_t decode_block_neon(std::span<const unsigned char> text, unsigned char* out, std::size_t& produced) {
  return word_walk::decode_words<NeonLanes>(text, out, produced);
}

}  // namespace bytetools::viz
