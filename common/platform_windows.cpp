#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform.hpp"

namespace bytetools::platform {
namespace {

// The stream layer does every translation itself; the C runtime must pass
// the bytes through untouched.
void make_binary(int fd) {
  if (fd >= 0) _setmode(fd, _O_BINARY);
}

struct BinaryStandardStreams {
  BinaryStandardStreams() {
    make_binary(0);
    make_binary(1);
    make_binary(2);
  }
} const binary_standard_streams;

// The most one _read or _write call is given: its count is an unsigned int
// and its result an int.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

unsigned call_size(std::size_t n) { return static_cast<unsigned>(n > kMaxCall ? kMaxCall : n); }

HANDLE open_for_identity(const char* name) {
  return CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

long read_fd(int fd, void* buf, std::size_t n) {
  const unsigned chunk = call_size(n);
  for (;;) {
    const int r = _read(fd, buf, chunk);
    if (r >= 0) return r;
    if (errno != EINTR) return -1;
  }
}

bool write_all(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    const unsigned chunk = call_size(n);
    const int w = _write(fd, p, chunk);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool close_fd(int fd) { return _close(fd) == 0; }

int open_read(const char* name) {
  const int fd = _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return -1;
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
    _close(fd);
    return -1;
  }
  return fd;
}

int open_write(const char* name) {
  return _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

// One file is one volume and one file index, whatever the spelling of its
// names (case, "." parts, links).
bool same_file(const char* a, const char* b) {
  HANDLE ha = open_for_identity(a);
  if (ha == INVALID_HANDLE_VALUE) return false;
  HANDLE hb = open_for_identity(b);
  if (hb == INVALID_HANDLE_VALUE) {
    CloseHandle(ha);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  const bool same = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
                    ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
                    ia.nFileIndexLow == ib.nFileIndexLow;
  CloseHandle(ha);
  CloseHandle(hb);
  return same;
}

bool replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

StdinPosition stdin_position() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return {false, 0};
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
      LARGE_INTEGER zero{}, at{};
      if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return {false, 0};
      return {true, static_cast<std::int64_t>(at.QuadPart)};
    }
    case FILE_TYPE_PIPE: return {true, 0};
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      if (GetConsoleMode(h, &mode)) return {false, 0};  // an interactive console
      return {true, 0};                                // the null device and the like
    }
    default: return {false, 0};
  }
}

}  // namespace bytetools::platform
