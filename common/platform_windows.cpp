#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "platform.hpp"

// The tools read the command line themselves; the C runtime, which still
// takes its own copy apart before main, expands no wildcards in it either.
extern "C" {
int _dowildcard = 0;
}

namespace bytetools::platform {
namespace {

// Names are UTF-8 inside the tools and UTF-16 at every call that takes one.
std::wstring wide(const char* name) {
  const std::u16string units = to_utf16(name);
  return std::wstring(units.begin(), units.end());
}

// Standard error, when it is a console, shows text in any script: the UTF-8
// goes out as UTF-16 through the console's own call. Anywhere else, and on
// every other stream, the bytes go out as they are.
HANDLE error_console = nullptr;

HANDLE console_of(DWORD standard_handle) {
  const HANDLE h = GetStdHandle(standard_handle);
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

// How much of text ends on a whole UTF-8 sequence; a sequence cut short by
// the end of a buffer waits for the rest.
std::size_t whole_sequences(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(text[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

bool write_console(HANDLE console, const unsigned char* p, std::size_t n) {
  static std::string held;
  held.append(reinterpret_cast<const char*>(p), n);
  const std::size_t whole = whole_sequences(held);
  const std::u16string units = to_utf16(std::string_view(held).substr(0, whole));
  held.erase(0, whole);
  const std::wstring text(units.begin(), units.end());
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t left = text.size() - done;
    DWORD wrote = 0;
    if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(left < 8192 ? left : 8192), &wrote, nullptr) ||
        wrote == 0) {
      return false;
    }
    done += wrote;
  }
  return true;
}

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
    error_console = console_of(STD_ERROR_HANDLE);
  }
} const binary_standard_streams;

HANDLE open_for_identity(const char* name) {
  return CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

long read_fd(int fd, void* buf, std::size_t n) {
  const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
  for (;;) {
    const int r = _read(fd, buf, chunk);
    if (r >= 0) return r;
    if (errno != EINTR) return -1;
  }
}

bool write_all(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(buf);
  if (fd == 2 && error_console != nullptr) return write_console(error_console, p, n);
  while (n > 0) {
    const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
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
  const int fd = _wopen(wide(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return -1;
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
    _close(fd);
    return -1;
  }
  return fd;
}

int open_write(const char* name) {
  return _wopen(wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool exists(const char* name) { return GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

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
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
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

namespace bytetools {

// The arguments come from the command line as the process received it,
// not from the C runtime's argv, which has lost every character outside the
// ANSI code page and was split by another rule.
ToolArguments tool_arguments(int, char**) {
  // Split once, in place; every later call hands out the same strings.
  struct Taken {
    SplitCommandLine line;
    std::vector<const char*> list;
    Taken() {
      std::u16string units;
      for (const wchar_t* w = GetCommandLineW(); *w != L'\0'; ++w) units += static_cast<char16_t>(*w);
      line = split_command_line(to_utf8(units));
      for (const std::string& argument : line.arguments) list.push_back(argument.c_str());
    }
  };
  static const Taken taken;
  return {taken.line.program.c_str(), taken.list};
}

}  // namespace bytetools
