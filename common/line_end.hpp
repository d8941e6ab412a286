// The line end an output stream writes, which the line-writing kernels
// store themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bytetools {

// What a line end is on an output stream: CR LF in text mode, LF in binary mode.
struct LineEnd {
  unsigned char bytes[2];
  std::uint8_t size;
  // Writes the line end at d (two bytes are always stored) and returns its end.
  unsigned char* put(unsigned char* d) const {
    d[0] = bytes[0];
    d[1] = bytes[1];
    return d + size;
  }
};
inline constexpr std::size_t kMaxLineEnd = 2;

}  // namespace bytetools
