// Whole dump lines with SSE2: the line pieces over the SSE2 lanes, the hex
// digits of 16 bytes at a time by compares, and the ASCII column by
// compares.
// The lanes come first: the line pieces are written over them.
#include "lanes_sse2.hpp"

#include "line_lanes.hpp"

namespace bytetools::hexpeek {

BYTETOOLS_TARGET(sse2)
unsigned char* format_lines_sse2(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n, LineAddress& a,
                                 LineEnd line_end) {
  return format_lines_with<LanePieces<Sse2Lanes>>(layout, d, b, n, a, line_end);
}

}  // namespace bytetools::hexpeek
