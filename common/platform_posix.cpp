#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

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

namespace {

// A file opened while a standard stream is closed would take that stream's
// number, and what the tool writes to the stream (its messages, its output)
// would land in the file, or reads of the stream would read it.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace

int open_read(const char* name) {
  const int fd = above_standard_streams(::open(name, O_RDONLY | O_CLOEXEC));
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
  if (keep < 0) return above_standard_streams(::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  // Opened first and emptied only once it is known to be another file, so
  // that no rename or link in between can slip the input in.
  const int fd = above_standard_streams(::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (fd < 0) return -1;
  struct stat out {
  }, in{};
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
  struct stat sa {
  }, sb{};
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && same_node(sa, sb);
}

namespace {

// Gives the open file fd a further name in the folder dir: through its
// entry in /proc, or straight from the descriptor where the system allows
// that. 0, or the error.
int link_descriptor(int fd, int dir, const char* name) {
#if defined(__linux__)
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  return ::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
#else
  (void)fd, (void)dir, (void)name;
  return ENOSYS;
#endif
}

// Errors that say only that a file cannot be named through its descriptor
// here (no /proc, links held back for files of other owners, a file system
// without hard links): the move is then made by name.
bool no_link_here(int error) {
  return error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL ||
         error == EMLINK;
}

// Whether the name, not followed through a link, is the open file.
bool names(const char* name, const struct stat& held) {
  struct stat st {};
  return ::lstat(name, &st) == 0 && same_node(st, held);
}

}  // namespace

bool move_open_file(int fd, const char* from, const char* to) {
  struct stat held {};
  if (fd < 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || !names(from, held)) return false;
  const std::string_view target(to);
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string_view::npos ? "."
      : slash == 0                    ? "/"
                                      : std::string(target.substr(0, slash));
  const std::string base(slash == std::string_view::npos ? target : target.substr(slash + 1));
  if (base.empty()) return false;
#if defined(O_PATH)
  constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;  // a folder one may write and not list
#else
  constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int dir = ::open(folder.c_str(), kFolder);
  if (dir < 0) return false;
  // The file read takes a temporary name beside the target through its
  // descriptor, and that name replaces the target in one step: whatever
  // happens to the names meanwhile, the target becomes the file compared.
  char temporary[64];
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::snprintf(temporary, sizeof temporary, ".bytetools-move-%ld-%d", static_cast<long>(::getpid()), attempt);
    error = link_descriptor(fd, dir, temporary);
  }
  if (error != 0) {
    ::close(dir);
    // Without a way to name the file through its descriptor, the name is
    // checked once more and renamed.
    return no_link_here(error) && names(from, held) && std::rename(from, to) == 0;
  }
  const bool moved = ::renameat(dir, temporary, dir, base.c_str()) == 0;
  // After a failed rename, or one onto a name of this very file (which
  // changes nothing), the temporary name is still there.
  struct stat left {};
  if (::fstatat(dir, temporary, &left, AT_SYMLINK_NOFOLLOW) == 0 && same_node(left, held)) {
    ::unlinkat(dir, temporary, 0);
  }
  ::close(dir);
  if (!moved) return false;
  // The first name goes only while it leads to the file moved; a file put
  // in its place since stays. A first name that cannot be removed (its
  // folder cannot be written) leaves the move undone: false.
  if (names(from, held) && ::unlink(from) != 0 && errno != ENOENT) return false;
  return true;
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

namespace {

struct GateState {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};

}  // namespace

struct ThreadStart {
  static void* run(void* p) {
    const Thread& t = *static_cast<const Thread*>(p);
    t.fn_(t.arg_);
    return nullptr;
  }
};

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "a thread handle fits in a word");

bool Thread::start(void (*fn)(void*), void* arg, std::size_t stack_size) {
  fn_ = fn;
  arg_ = arg;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // A stack below the system's least would be refused; the least then does.
  if (pthread_attr_setstacksize(&attr, stack_size) != 0) pthread_attr_setstacksize(&attr, PTHREAD_STACK_MIN);
  pthread_t t{};
  const bool ok = pthread_create(&t, &attr, &ThreadStart::run, this) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  std::memcpy(&handle_, &t, sizeof t);
  return true;
}

void Thread::join() {
  pthread_t t{};
  std::memcpy(&t, &handle_, sizeof t);
  pthread_join(t, nullptr);
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

unsigned processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
  }
#endif
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

void widen_pipe(int fd, std::size_t n) {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now >= 0 && static_cast<std::size_t>(now) < n) ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(n));
#else
  (void)fd, (void)n;
#endif
}

static_assert(sizeof(GateState) <= sizeof(Gate) && alignof(GateState) <= 16, "a gate's state fits in its field");

Gate::Gate() {
  auto* g = new (state_) GateState;
  pthread_mutex_init(&g->mutex, nullptr);
  pthread_cond_init(&g->cond, nullptr);
}

Gate::~Gate() {
  auto* g = std::launder(reinterpret_cast<GateState*>(state_));
  pthread_cond_destroy(&g->cond);
  pthread_mutex_destroy(&g->mutex);
}

void Gate::lock() { pthread_mutex_lock(&std::launder(reinterpret_cast<GateState*>(state_))->mutex); }
void Gate::unlock() { pthread_mutex_unlock(&std::launder(reinterpret_cast<GateState*>(state_))->mutex); }

void Gate::wait() {
  auto* g = std::launder(reinterpret_cast<GateState*>(state_));
  pthread_cond_wait(&g->cond, &g->mutex);
}

void Gate::wake() { pthread_cond_broadcast(&std::launder(reinterpret_cast<GateState*>(state_))->cond); }

}  // namespace bytetools::platform

namespace bytetools {

ToolArguments tool_arguments(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  return {program, {argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0}};
}

}  // namespace bytetools
