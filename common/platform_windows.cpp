#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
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

// The most one _read or _write call is given: its count is an unsigned int
// and its result an int.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

unsigned call_size(std::size_t n) { return static_cast<unsigned>(n > kMaxCall ? kMaxCall : n); }

HANDLE open_for_identity(const char* name, DWORD flags = 0) {
  return CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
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
  if (fd == 2 && error_console != nullptr) return write_console(error_console, p, n);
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

namespace {

// A file opened while a standard stream has no descriptor would take that
// stream's number, and what the tool writes to the stream would land in it.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = above_standard_streams(_dup(fd));  // each _dup takes the lowest free number
  _close(fd);
  return moved;
}

}  // namespace

// Opened sharing deletion and renaming, so that a move can later go through
// this very handle.
int open_read(const char* name) {
  const HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
  if (opened < 0) {
    CloseHandle(h);
    return -1;
  }
  make_binary(opened);
  const int fd = above_standard_streams(opened);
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
  const std::wstring wide_name = wide(name);
  if (keep < 0) return above_standard_streams(_wopen(wide_name.c_str(), flags | _O_TRUNC, _S_IREAD | _S_IWRITE));
  // Opened first and emptied only once it is known to be another file.
  const int fd = above_standard_streams(_wopen(wide_name.c_str(), flags, _S_IREAD | _S_IWRITE));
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
  const bool same = same_id(handle_id(ha), handle_id(hb));
  CloseHandle(ha);
  CloseHandle(hb);
  return same;
}

namespace {

// Errors that say only that a rename through a handle is not there (an
// older system, a file system that lacks it): the move is then made by name.
bool no_handle_rename(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Renames the file open as held to the name to, replacing what bears it.
// ERROR_SUCCESS, or the error.
DWORD rename_handle(HANDLE held, const char* to) {
  const HANDLE mover =
      ReOpenFile(held, DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (mover == INVALID_HANDLE_VALUE) return GetLastError();
  const std::wstring name = wide(to);
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      const DWORD error = GetLastError();
      CloseHandle(mover);
      return error;
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n + 1);
  }
  const std::size_t bytes = full.size() * sizeof(wchar_t);
  std::vector<unsigned char> room(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, full.data(), bytes);
  const DWORD error =
      SetFileInformationByHandle(mover, FileRenameInfo, info, static_cast<DWORD>(room.size()))
          ? ERROR_SUCCESS
          : GetLastError();
  CloseHandle(mover);
  return error;
}

}  // namespace

// The rename goes through the open file, so that what takes the name `to`
// is the file that was read, whatever has been done to the names since.
namespace {

bool rename_open_file(int fd, const char* from, const char* to) {
  const HANDLE held = fd_handle(fd);
  const FileId id = handle_id(held);
  const HANDLE h = open_for_identity(from, FILE_FLAG_OPEN_REPARSE_POINT);
  const FileId now = handle_id(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!id.regular || !now.regular || !same_id(now, id)) return false;
  const DWORD error = rename_handle(held, to);
  if (error == ERROR_SUCCESS) return true;
  // Without a rename through the handle, the name is checked once more and
  // renamed.
  if (!no_handle_rename(error)) return false;
  const HANDLE again = open_for_identity(from, FILE_FLAG_OPEN_REPARSE_POINT);
  const FileId later = handle_id(again);
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  return later.regular && same_id(later, id) &&
         MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

// A rename through the handle is one step: it is made, or nothing changed.
MoveOutcome move_open_file(int fd, const char* from, const char* to, const FileId&) {
  MoveOutcome out;
  out.moved = rename_open_file(fd, from, to);
  return out;
}

// The rename through the handle has no steps for a test to break.
void set_move_seam(MoveSeam) {}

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
      return {true, 0};                                 // the null device and the like
    }
    default: return {false, 0};
  }
}

namespace {

struct GateState {
  SRWLOCK lock;
  CONDITION_VARIABLE cond;
};

}  // namespace

struct ThreadStart {
  static DWORD WINAPI run(LPVOID p) {
    const Thread& t = *static_cast<const Thread*>(p);
    t.fn_(t.arg_);
    return 0;
  }
};

bool Thread::start(void (*fn)(void*), void* arg, std::size_t stack_size) {
  fn_ = fn;
  arg_ = arg;
  const HANDLE h =
      CreateThread(nullptr, stack_size, &ThreadStart::run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == nullptr) return false;
  handle_ = reinterpret_cast<std::uintptr_t>(h);
  return true;
}

void Thread::join() {
  const auto h = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
}

void relax() { YieldProcessor(); }

unsigned processors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  const int n = __builtin_popcountll(static_cast<unsigned long long>(process));
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

// Windows pipes take their size when they are made.
void widen_pipe(int, std::size_t) {}

static_assert(sizeof(GateState) <= sizeof(Gate) && alignof(GateState) <= 16, "a gate's state fits in its field");

Gate::Gate() {
  auto* g = new (state_) GateState;
  InitializeSRWLock(&g->lock);
  InitializeConditionVariable(&g->cond);
}

// Neither a slim lock nor a condition variable holds anything to let go of.
Gate::~Gate() = default;

void Gate::lock() { AcquireSRWLockExclusive(&std::launder(reinterpret_cast<GateState*>(state_))->lock); }
void Gate::unlock() { ReleaseSRWLockExclusive(&std::launder(reinterpret_cast<GateState*>(state_))->lock); }

void Gate::wait() {
  auto* g = std::launder(reinterpret_cast<GateState*>(state_));
  SleepConditionVariableSRW(&g->cond, &g->lock, INFINITE, 0);
}

void Gate::wake() { WakeAllConditionVariable(&std::launder(reinterpret_cast<GateState*>(state_))->cond); }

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
