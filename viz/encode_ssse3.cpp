// The plain layout with SSSE3: the group walk with SSSE3 instructions.
// The lanes come first: the group walk is written over them.
#include "lanes_ssse3.hpp"

#include "plain_groups.hpp"

namespace bytetools::viz {

BYTETOOLS_TARGET(ssse3)
unsigned char* encode_plain_ssse3(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  return group_walk::encode_plain<Ssse3Lanes>(in, out, state);
}

}  // namespace bytetools::viz
