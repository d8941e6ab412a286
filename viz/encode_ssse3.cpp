// The plain layout with SSSE3.
#include "encode_groups_ssse3.hpp"

namespace bytetools::viz {

BYTETOOLS_TARGET("ssse3")
unsigned char* encode_plain_ssse3(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  return group_walk::encode_plain(in, out, state);
}

}  // namespace bytetools::viz
