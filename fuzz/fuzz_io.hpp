// In-memory files for the fuzz targets: the stream layer works on file
// descriptors, so inputs and outputs live in anonymous memory files.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace bytetools::fuzz {

inline int memory_file(const void* data, std::size_t n) {
  const int fd = memfd_create("fuzz", 0);
  if (fd < 0) std::abort();
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) std::abort();
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

inline int empty_memory_file() { return memory_file(nullptr, 0); }

inline std::string contents(int fd) {
  std::string s;
  ::lseek(fd, 0, SEEK_SET);
  char buf[65536];
  for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(r));
  return s;
}

// Splits the fuzzer's bytes into a few leading control bytes and the rest.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t take() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace bytetools::fuzz
