#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

HANDLE open_for_identity(const char* name, DWORD flags = 0) {
  return CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The volume and file number of an open handle; regular: a disk file that
// is no folder and no link. The newer query comes first: it also answers
// for handles that the older one refuses (such as a standard input handed
// over from a POSIX host under an emulator).
FileId handle_id(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};
  FileId id;
  DWORD attributes = 0;
  FILE_ID_INFO file{};
  FILE_BASIC_INFO basic{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandleEx(h, FileIdInfo, &file, sizeof file) &&
      GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, file.FileId.Identifier, 8);
    std::memcpy(&high, file.FileId.Identifier + 8, 8);
    id = {true, false, file.VolumeSerialNumber, low ^ high};
    attributes = basic.FileAttributes;
  } else if (GetFileInformationByHandle(h, &info)) {
    id = {true, false, info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    attributes = info.dwFileAttributes;
  } else {
    return {};
  }
  const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  id.regular = GetFileType(h) == FILE_TYPE_DISK && (attributes & not_plain) == 0;
  return id;
}

HANDLE fd_handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool same_id(const FileId& a, const FileId& b) {
  return a.known && b.known && a.device == b.device && a.index == b.index;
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

int open_write(const char* name, int keep) {
  const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT;
  if (keep < 0) return _open(name, flags | _O_TRUNC, _S_IREAD | _S_IWRITE);
  // Opened first and emptied only once it is known to be another file.
  const int fd = _open(name, flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) return -1;
  const HANDLE h = fd_handle(fd);
  if (GetFileType(h) == FILE_TYPE_DISK && (same_id(handle_id(h), file_id(keep)) || _chsize_s(fd, 0) != 0)) {
    _close(fd);
    return -1;
  }
  return fd;
}

bool seek_forward(int fd, std::uint64_t n) {
  if (GetFileType(fd_handle(fd)) != FILE_TYPE_DISK || n > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return _lseeki64(fd, static_cast<__int64>(n), SEEK_CUR) >= 0;
}

FileId file_id(int fd) { return handle_id(fd_handle(fd)); }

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
  const bool same = same_id(handle_id(ha), handle_id(hb));
  CloseHandle(ha);
  CloseHandle(hb);
  return same;
}

// The name is looked at without following a link; between that look and
// the move there is no way to hold the file by its name here.
bool replace_file(const char* from, const char* to, const FileId& expected) {
  const HANDLE h = open_for_identity(from, FILE_FLAG_OPEN_REPARSE_POINT);
  const FileId now = handle_id(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!now.regular || !same_id(now, expected)) return false;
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
