// The plain layout with NEON: the group walk with NEON instructions.
// The lanes come first: the group walk is written over them.
#include "lanes_neon.hpp"

#include "plain_groups.hpp"

namespace bytetools::viz {

BYTETOOLS_NEON_TARGET
unsigned char* encode_plain_neon(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  return group_walk::encode_plain<NeonLanes>(in, out, state);
}

}  // namespace bytetools::viz
