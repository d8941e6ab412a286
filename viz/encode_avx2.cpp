// The plain layout with AVX2: the SSSE3 groups in the shorter encoding with three operands.
#include "encode_groups_ssse3.hpp"

namespace bytetools::viz {

BYTETOOLS_TARGET("avx2")
unsigned char* encode_plain_avx2(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  return group_walk::encode_plain(in, out, state);
}

}  // namespace bytetools::viz
