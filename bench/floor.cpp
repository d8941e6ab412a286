// The floor of a filter: the least work any program that reads the given
// inputs and writes the given number of bytes has to do. It reads each input
// in 128 KiB blocks and, as it goes, writes its share of the output from one
// buffer in 128 KiB writes, so that the output keeps pace with the input as a
// filter's does.
//
//     floor [-s OFFSET] [-n COUNT] OUTPUT-SIZE INPUT...
//
// writes OUTPUT-SIZE bytes to standard output. With -s it reads each input
// from OFFSET on (after a seek), with -n at most COUNT bytes of each, for the
// commands that read only part of their input. The bytes written are all
// 'x'; only their number matters.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform.hpp"

namespace {

constexpr std::size_t kBlock = 128 * 1024;

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t offset = 0;
  std::uint64_t count = UINT64_MAX;
  int arg = 1;
  for (; arg + 1 < argc && (std::strcmp(argv[arg], "-s") == 0 || std::strcmp(argv[arg], "-n") == 0); arg += 2) {
    (argv[arg][1] == 's' ? offset : count) = std::strtoull(argv[arg + 1], nullptr, 0);
  }
  if (arg >= argc) {
    std::fputs("usage: floor [-s OFFSET] [-n COUNT] OUTPUT-SIZE INPUT...\n", stderr);
    return 2;
  }
  const std::uint64_t out_size = std::strtoull(argv[arg], nullptr, 10);
  struct Input {
    int fd;
    std::uint64_t left;
  };
  std::vector<Input> inputs;
  std::uint64_t in_size = 0;
  for (int i = arg + 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || (offset > 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)) {
      std::perror(argv[i]);
      return 2;
    }
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t rest = file_size > offset ? file_size - offset : 0;
    const std::uint64_t left = rest < count ? rest : count;
    inputs.push_back({fd, left});
    in_size += left;
  }

  static unsigned char in[kBlock];
  static unsigned char out[kBlock];
  std::memset(out, 'x', sizeof out);
  std::uint64_t read_so_far = 0;
  std::uint64_t written = 0;
  // The output due once `read_so_far` input bytes are in, written in whole
  // blocks except at the very end.
  auto catch_up = [&](bool last) {
    const std::uint64_t due =
        last || in_size == 0 ? out_size
                             : static_cast<std::uint64_t>(static_cast<long double>(out_size) * read_so_far / in_size);
    while (written < due && (last || due - written >= kBlock)) {
      const std::size_t n = due - written < kBlock ? static_cast<std::size_t>(due - written) : kBlock;
      if (!bytetools::platform::write_all(1, out, n)) return false;
      written += n;
    }
    return true;
  };

  // Two inputs are read block by block in turn, as a comparer reads them.
  bool any = !inputs.empty();
  while (any) {
    any = false;
    for (Input& input : inputs) {
      if (input.fd < 0) continue;
      const std::size_t want = input.left < kBlock ? static_cast<std::size_t>(input.left) : kBlock;
      const ssize_t r = want > 0 ? ::read(input.fd, in, want) : 0;
      if (r <= 0) {
        ::close(input.fd);
        input.fd = -1;
        continue;
      }
      any = true;
      input.left -= static_cast<std::uint64_t>(r);
      read_so_far += static_cast<std::uint64_t>(r);
    }
    if (!catch_up(false)) return 1;
  }
  return catch_up(true) ? 0 : 1;
}
