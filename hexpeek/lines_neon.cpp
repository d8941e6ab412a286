// Whole dump lines with NEON: the line pieces over the NEON lanes, the hex
// digits of 16 bytes at a time by table lookup, the ASCII column by
// compares, and on aarch64 the EBCDIC column by lookups in the whole
// 256-byte display table, 64 entries a register set (ARMv7 looks up 32
// entries at most at a time: its EBCDIC column is the scalar one).
// The lanes come first: the line pieces are written over them.
#include "lanes_neon.hpp"

#include "line_lanes.hpp"

namespace bytetools::hexpeek {

BYTETOOLS_NEON_TARGET
unsigned char* format_lines_neon(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return format_lines_with<LanePieces<NeonLanes>>(layout, d, b, n, a, line_end);
}

}  // namespace bytetools::hexpeek
