// The second pass of the two-pass encoders, written once over their
// instructions. The first pass leaves the escapes of a slice in a buffer,
// each character inside an escape marked by its high bit (escaped text is
// otherwise seven-bit) and each newline as "^N" and a bare LF; the second
// folds that text: a whole line at a time up to the next LF, or up to the
// width, backed off to the start of an escape the width would split.
//
// A kernel file defines BYTETOOLS_MARKED_TARGET, its instruction-set
// attribute, before it includes this. Its M has find_line_end(from, end), the
// first LF from `from` to end or end, and copy_clear(o, from, n), which
// copies n characters with their marks cleared and returns o + n, storing
// up to kReach - 1 bytes past them.
#pragma once

#if !defined(BYTETOOLS_MARKED_TARGET)
#error "a kernel file defines its attributes before the marked fold"
#endif

#include <cstddef>

#include "escape.hpp"

namespace bytetools::viz::marked {

// The widest the first pass makes a slice, and the reach of its stores and loads.
inline constexpr std::size_t kEscapedMost = kPlainSlice * kMaxEscape;
inline constexpr std::size_t kReach = 64;

// Folds the marked text from buf to end at the width, from the column the
// state holds. Needs a width of at least the longest escape. A call of its
// own: inlined into the kernel's function it ran slower.
template <class M>
BYTETOOLS_MARKED_TARGET unsigned char* fold_marked(const unsigned char* buf, const unsigned char* end, unsigned char* o,
                                                   PlainEncoder& state) {
  const LineEnd line_end = state.line_end;
  const std::size_t width = static_cast<std::size_t>(state.width);
  std::size_t column = static_cast<std::size_t>(state.column);
  const unsigned char* p = buf;
  const unsigned char* next = M::find_line_end(p, end);
  while (p < end) {
    if (next < p) next = M::find_line_end(p, end);
    const std::size_t room = width - column;
    const auto to_next = static_cast<std::size_t>(next - p);
    if (to_next <= room) {
      o = M::copy_clear(o, p, to_next);
      if (next == end) {
        column += to_next;
        break;
      }
      o = line_end.put(o);
      column = 0;
      p = next + 1;
      continue;
    }
    // The line is full before its end: the break goes before the escape at
    // the width, which is where a marked character belongs. A line always
    // begins with an escape, so the back-off stays on it.
    const unsigned char* cut = p + room;
    if (*cut & 0x80) cut -= (cut[-1] & 0x80) ? 2 : 1;
    o = M::copy_clear(o, p, static_cast<std::size_t>(cut - p));
    o = line_end.put(o);
    column = 0;
    p = cut;
  }
  state.column = static_cast<int>(column);
  return o;
}

}  // namespace bytetools::viz::marked
