#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "command_line.hpp"
#include "platform.hpp"

namespace bytetools::platform {

long read_fd(int fd, void* buf, std::size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) return -1;
  }
}

bool write_all(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool close_fd(int fd) { return ::close(fd) == 0 || errno == EINTR; }

int open_read(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace {

bool same_node(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int open_write(const char* name, int keep) {
  if (keep < 0) return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Opened first and emptied only once it is known to be another file, so
  // that no rename or link in between can slip the input in.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat out {}, in {};
  bool ok = ::fstat(fd, &out) == 0;
  if (ok && S_ISREG(out.st_mode)) {
    ok = !(::fstat(keep, &in) == 0 && same_node(in, out)) && ::ftruncate(fd, 0) == 0;
  }
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool seek_forward(int fd, std::uint64_t n) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return false;
  if (n > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return ::lseek(fd, static_cast<off_t>(n), SEEK_CUR) >= 0;
}

FileId file_id(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return {true, S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool exists(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0;
}

bool same_file(const char* a, const char* b) {
  struct stat sa {}, sb {};
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && same_node(sa, sb);
}

bool replace_file(const char* from, const char* to, const FileId& expected) {
  struct stat st {};
  if (!expected.known || ::lstat(from, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_dev) != expected.device ||
      static_cast<std::uint64_t>(st.st_ino) != expected.index) {
    return false;
  }
  return std::rename(from, to) == 0;
}

StdinPosition stdin_position() {
  struct stat st {};
  if (::fstat(0, &st) != 0) return {false, 0};
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return {true, 0};
  if (::isatty(0)) return {false, 0};
  const off_t at = ::lseek(0, 0, SEEK_CUR);
  if (at < 0) return {false, 0};
  return {true, static_cast<std::int64_t>(at)};
}

}  // namespace bytetools::platform

namespace bytetools {

ToolArguments tool_arguments(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  return {program, {argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0}};
}

}  // namespace bytetools
