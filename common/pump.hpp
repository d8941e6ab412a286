// The loop every one-input engine runs: the input a slice at a time to a
// kernel, which writes into room the output stream reserves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "stream.hpp"

namespace bytetools {

struct Slicing {
  std::size_t max_slice;      // the most input bytes one call takes
  std::size_t room_per_byte;  // the most output bytes an input byte makes
  std::size_t slack;          // and the overshoot of the kernel's stores
  Room kind = Room::data;     // lines: the kernel writes the stream's line ends

  constexpr std::size_t room(std::size_t n) const { return n * room_per_byte + slack; }
};

// Calls kernel(slice, room) for each slice; it returns the end of what it
// wrote into room. A failed write ends the work: nothing more is read.
template <class Kernel>
void pump(InStream& in, OutStream& out, const Slicing& s, Kernel&& kernel) {
  while (!out.failed()) {
    const std::span<const unsigned char> chunk = in.available();
    if (chunk.empty()) break;
    const std::size_t n = std::min(chunk.size(), s.max_slice);
    unsigned char* const room = out.reserve(s.room(n), s.kind);
    out.commit(static_cast<std::size_t>(kernel(chunk.first(n), room) - room));
    in.consume(n);
  }
}

}  // namespace bytetools
