#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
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

FileId id_of(const struct stat& st) {
  return {true, S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_file(const struct stat& st, const FileId& id) {
  return static_cast<std::uint64_t>(st.st_dev) == id.device && static_cast<std::uint64_t>(st.st_ino) == id.index;
}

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
  return id_of(st);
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

#if defined(__linux__)
constexpr unsigned kNoReplace = RENAME_NOREPLACE;
constexpr unsigned kExchange = RENAME_EXCHANGE;
int rename_names(int from_dir, const char* from, int to_dir, const char* to, unsigned how) {
  return ::renameat2(from_dir, from, to_dir, to, how);
}
#else
// Without a rename that neither replaces nor exchanges, every move is refused.
constexpr unsigned kNoReplace = 1;
constexpr unsigned kExchange = 2;
int rename_names(int, const char*, int, const char*, unsigned) {
  errno = EINVAL;
  return -1;
}
#endif

MoveSeam move_seam = nullptr;

int seam(MoveStep step) { return move_seam != nullptr ? move_seam(step) : 0; }

// The signals by which a user ends a run: held back while the names change,
// so that the move is always completed or undone before the run ends.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

class HeldSignals {
 public:
  HeldSignals() {
    const sigset_t held = stop_signals();
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_{};
};

// A name as the user gave it: its folder, held open, and the last part.
class Place {
 public:
  explicit Place(const char* path) {
    const std::string_view whole(path);
    const std::size_t slash = whole.rfind('/');
    folder_ = slash == std::string_view::npos ? "" : slash == 0 ? "/" : std::string(whole.substr(0, slash));
    base_ = std::string(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
#if defined(O_PATH)
    constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;  // a folder one may write and not list
#else
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    if (!base_.empty()) dir_ = ::open(folder_.empty() ? "." : folder_.c_str(), kFolder);
  }
  ~Place() {
    if (dir_ >= 0) ::close(dir_);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  bool open() const { return dir_ >= 0; }
  int dir() const { return dir_; }
  const char* base() const { return base_.c_str(); }
  // How another name in the same folder is written for the user.
  std::string shown(const char* name) const {
    if (folder_.empty()) return name;
    return folder_ + (folder_.back() == '/' ? "" : "/") + name;
  }
  // Whether the name in the folder, not followed through a link, is the file.
  bool names(const char* name, const struct stat& file) const {
    struct stat st {};
    return ::fstatat(dir_, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && same_node(st, file);
  }
  bool names(const struct stat& file) const { return names(base(), file); }
  // Whether the name is the file of that identity; any file, when it is not known.
  bool holds(const char* name, const FileId& id) const {
    struct stat st {};
    return !id.known || (::fstatat(dir_, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && is_file(st, id));
  }
  // Whether one who is not root may take from the folder a name of the file:
  // in a sticky folder only the owner of the file or of the folder may.
  bool may_remove(const struct stat& file) const {
    struct stat st {};
    if (::fstat(dir_, &st) != 0) return false;
    const uid_t me = ::geteuid();
    return (st.st_mode & S_ISVTX) == 0 || me == 0 || me == file.st_uid || me == st.st_uid;
  }

 private:
  std::string folder_;
  std::string base_;
  int dir_ = -1;
};

// A private name in a folder, for a file on its way: ".bytetools-move-PID-N".
struct PrivateName {
  char text[64];
  void make(int attempt) {
    std::snprintf(text, sizeof text, ".bytetools-move-%ld-%d", static_cast<long>(::getpid()), attempt);
  }
};
constexpr int kPrivateNameTries = 100;

// Takes the name away from what it names, to a private name in the same
// folder, replacing nothing. False, with errno set, when it cannot.
bool rename_aside(const Place& at, const char* name, PrivateName& aside) {
  for (int attempt = 0; attempt < kPrivateNameTries; ++attempt) {
    aside.make(attempt);
    if (rename_names(at.dir(), name, at.dir(), aside.text, kNoReplace) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Gives back a name taken aside; where someone has put another file at the
// name meanwhile, tells where the one taken aside is kept.
void put_back(const Place& at, const PrivateName& aside, std::string& kept) {
  if (rename_names(at.dir(), aside.text, at.dir(), at.base(), kNoReplace) != 0) kept = at.shown(aside.text);
}

// Takes the name `from` from the compared file. True when it no longer
// names the compared file, as it was taken or as someone else took it;
// a file someone else put there keeps the name.
bool take_first_name(const Place& from, const struct stat& held, MoveOutcome& out) {
  if (const int error = seam(MoveStep::remove_from); error != 0) {
    errno = error;
    return false;
  }
  PrivateName aside{};
  if (!rename_aside(from, from.base(), aside)) return errno == ENOENT;
  if (!from.names(aside.text, held)) {
    put_back(from, aside, out.other_kept);
    return true;
  }
  if (::unlinkat(from.dir(), aside.text, 0) == 0) return true;
  put_back(from, aside, out.from_kept);
  return false;
}

// Exchanges a private name with `to` until the private name holds the
// compared file again, so that it can go: where someone exchanges `to`
// with other names meanwhile, it may take more than one round. False when
// the file never came back.
bool take_back(const Place& at, const char* name, const Place& to, const struct stat& held) {
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    if (rename_names(at.dir(), name, to.dir(), to.base(), kExchange) != 0) return false;
    if (at.names(name, held)) return true;
  }
  return false;
}

// The move through a second name of the open file, made beside `to` as
// `temporary`: the temporary name and `to` are exchanged, so that `to`
// names the compared file and the temporary name the file it replaced
// until the first name is gone; when it cannot go, they are exchanged back.
MoveOutcome move_linked(const struct stat& held, const FileId& replaced, const Place& from, const Place& to,
                        const PrivateName& temporary) {
  MoveOutcome out;
  bool replaced_one = true;
  int error = seam(MoveStep::linked);
  if (error == 0 && rename_names(to.dir(), temporary.text, to.dir(), to.base(), kExchange) != 0) {
    error = errno;
    if (error == ENOENT && rename_names(to.dir(), temporary.text, to.dir(), to.base(), kNoReplace) == 0) {
      replaced_one = false;
      error = 0;
    }
  }
  if (error != 0) {
    // The temporary name is the compared file's, which `from` still names.
    if (to.names(temporary.text, held)) ::unlinkat(to.dir(), temporary.text, 0);
    return out;
  }
  // The temporary name now holds what bore `to`: the file compared there,
  // or one someone put in its place since, which must not be lost.
  if ((!replaced_one || to.holds(temporary.text, replaced)) && take_first_name(from, held, out)) {
    out.moved = true;
    if (replaced_one && ::unlinkat(to.dir(), temporary.text, 0) != 0) out.to_kept = to.shown(temporary.text);
    return out;
  }
  // Undone: `to` names what it named before, and the compared file loses
  // the second name it was given.
  if (replaced_one) {
    if (seam(MoveStep::undo) == 0 && take_back(to, temporary.text, to, held)) {
      ::unlinkat(to.dir(), temporary.text, 0);
    } else {
      out.to_replaced = true;
      out.to_kept = to.shown(temporary.text);
    }
    return out;
  }
  PrivateName aside{};
  if (!rename_aside(to, to.base(), aside)) {
    out.to_replaced = true;
    return out;
  }
  if (!to.names(aside.text, held) || ::unlinkat(to.dir(), aside.text, 0) != 0) out.other_kept = to.shown(aside.text);
  return out;
}

// The move by name, where the file cannot be named through its descriptor:
// the first name is taken aside to a private name, checked to be the
// compared file, exchanged with `to`, and both checked again; on any
// mismatch or failure every step is undone.
MoveOutcome move_by_name(const struct stat& held, const FileId& replaced, const Place& from, const Place& to) {
  MoveOutcome out;
  PrivateName aside{};
  if (const int error = seam(MoveStep::remove_from); error != 0 || !rename_aside(from, from.base(), aside)) {
    return out;
  }
  if (!from.names(aside.text, held)) {
    put_back(from, aside, out.other_kept);
    return out;
  }
  bool replaced_one = true;
  if (rename_names(from.dir(), aside.text, to.dir(), to.base(), kExchange) != 0) {
    if (errno != ENOENT || rename_names(from.dir(), aside.text, to.dir(), to.base(), kNoReplace) != 0) {
      put_back(from, aside, out.from_kept);
      return out;
    }
    replaced_one = false;
  }
  if (to.names(held) && (!replaced_one || from.holds(aside.text, replaced))) {
    out.moved = true;
    if (replaced_one && ::unlinkat(from.dir(), aside.text, 0) != 0) out.to_kept = from.shown(aside.text);
    return out;
  }
  // The private name was not the compared file by the time it moved, or
  // `to` no longer named the file compared there: all back.
  const bool undone =
      seam(MoveStep::undo) == 0 &&
      (replaced_one ? take_back(from, aside.text, to, held)
                    : rename_names(to.dir(), to.base(), from.dir(), aside.text, kNoReplace) == 0);
  if (!undone) {
    out.to_replaced = true;
    if (replaced_one) out.to_kept = from.shown(aside.text);
    return out;
  }
  put_back(from, aside, from.names(aside.text, held) ? out.from_kept : out.other_kept);
  return out;
}

// What bears the name now, when it is the file `read` or a link that leads
// to it; not known when `read` is not. False when the name leads elsewhere.
bool still_named(const Place& at, const FileId& read, FileId& id) {
  if (!read.known) return true;
  struct stat name {};
  if (::fstatat(at.dir(), at.base(), &name, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!is_file(name, read)) {
    struct stat led {};
    if (!S_ISLNK(name.st_mode) || ::fstatat(at.dir(), at.base(), &led, 0) != 0 || !is_file(led, read)) return false;
  }
  id = id_of(name);
  return true;
}

}  // namespace

void set_move_seam(MoveSeam s) { move_seam = s; }

MoveOutcome move_open_file(int fd, const char* from, const char* to, const FileId& read_as_to) {
  struct stat held {};
  if (fd < 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return {};
  const Place first(from);
  const Place second(to);
  FileId replaced;
  if (!first.open() || !second.open() || !first.names(held) || !still_named(second, read_as_to, replaced)) return {};
  const HeldSignals hold;
  // A second name beside `to`, made through the open file, is the file
  // compared whatever happens to the names meanwhile. Where the name could
  // not be taken again (a sticky folder of another owner), none is made.
  if (second.may_remove(held)) {
    PrivateName temporary{};
    int error = EEXIST;
    for (int attempt = 0; attempt < kPrivateNameTries && error == EEXIST; ++attempt) {
      temporary.make(attempt);
      error = link_descriptor(fd, second.dir(), temporary.text);
    }
    if (error == 0) return move_linked(held, replaced, first, second, temporary);
    if (!no_link_here(error)) return {};
  }
  return move_by_name(held, replaced, first, second);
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
  // The new thread takes none of the signals a user ends the run with: they
  // reach the main thread, which holds them back while it moves a file.
  // SIGPIPE stays open here, as it is raised in the thread whose write failed.
  const sigset_t stop = stop_signals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stop, &before);
  pthread_t t{};
  const bool ok = pthread_create(&t, &attr, &ThreadStart::run, this) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
