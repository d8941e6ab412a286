#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

// The runner of a cross build's tools when none is given: the emulator the
// tests themselves run under.
#if !defined(BYTETOOLS_DEFAULT_RUNNER)
#define BYTETOOLS_DEFAULT_RUNNER ""
// Defined only together with the default runner: a build that sets BYTETOOLS_DEFAULT_RUNNER must
// set this one too, or its uses below do not compile.
#define BYTETOOLS_DEFAULT_RUNNER_ARGV0 ""
#endif

namespace bytetools::test {
namespace fs = std::filesystem;

namespace {

// Repeats the write from where the last one stopped, since one call may take only part of the
// data. The caller must have SIGPIPE ignored or blocked, or a reader that has gone ends the test
// process before the error return is reached.
void write_all_fd(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // the reader went away early; what it read is what counts
    }
    done += static_cast<std::size_t>(w);
  }
}

// The runner's words: a command with its arguments, split at blanks.
std::vector<std::string> runner_words() {
  std::vector<std::string> words;
  std::istringstream runner(env_or("BYTETOOLS_RUNNER", BYTETOOLS_DEFAULT_RUNNER));
  for (std::string w; runner >> w;) words.push_back(w);
  return words;
}

}  // namespace

// An empty variable counts as unset, so setting BYTETOOLS_RUNNER to "" still gives the built-in
// runner. A single blank does get through, and runner_words makes an empty list of it, meaning no
// runner.
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

// With the folder /b, the tool hexpeek and the suffix .exe this gives /b/hexpeek.exe. The folder
// should be absolute, because start_program changes directory before it executes the file.
std::string tool_path(const std::string& tool) {
  return env_or("BYTETOOLS_TOOL_DIR", BYTETOOLS_BUILD_BIN) + "/" + tool + env_or("BYTETOOLS_TOOL_SUFFIX", "");
}

pid_t start_program(const Command& command, const std::string& cwd, const std::function<void()>& child_setup) {
  std::vector<std::string> argv_s = command.argv;
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child holds the write end of this pipe until it executes the
  // program (or ends), so that a child stuck before that shows.
  int started[2] = {-1, -1};
  if (::pipe2(started, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(started[0]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    child_setup();
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(command.file.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(started[1]);
  // Under qemu-user a child forked while another thread of the test is in
  // the emulator's path lookup (which holds a lock across the call) waits
  // for that lock for ever. It is ended, and the test fails, rather than
  // wait for it.
  pollfd exec_or_end{started[0], POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&exec_or_end, 1, kStartSeconds * 1000)) < 0 && errno == EINTR) {
  }
  ::close(started[0]);
  if (ready == 0) {
    ::kill(pid, SIGKILL);
    program_status(pid);
    throw std::runtime_error("the program was not started within " + std::to_string(kStartSeconds) +
                             " s: the forked test process is stuck before it could run " + command.file);
  }
  return pid;
}

// Returns nothing while the program still runs and wait is false, or when wait4 fails. A program
// ended by a signal gives 128 plus its number, so signal 11 becomes 139.
std::optional<int> program_status(pid_t pid, bool wait, long* peak_memory_kb) {
  int wstatus = 0;
  struct rusage usage {};
  pid_t got = 0;
  while ((got = ::wait4(pid, &wstatus, wait ? 0 : WNOHANG, &usage)) < 0 && errno == EINTR) {
  }
  if (got != pid) return std::nullopt;
  if (peak_memory_kb != nullptr) *peak_memory_kb = usage.ru_maxrss;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::vector<std::string> tool_command(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> argv = runner_words();
  argv.push_back(tool_path(tool));
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool through_runner() { return !runner_words().empty(); }

// Both conditions count: a runner for tools without the .exe suffix still runs the native_only
// cases.
bool foreign_runner() { return through_runner() && env_or("BYTETOOLS_TOOL_SUFFIX", "") == ".exe"; }

bool argv0_choosable() {
  return !through_runner() || !env_or("BYTETOOLS_RUNNER_ARGV0", BYTETOOLS_DEFAULT_RUNNER_ARGV0).empty();
}

// Without a runner, file is what gets executed and argv[0] is free to differ from it. With the
// runner emu and the option -0, the name x gives: emu -0 x, then the tool's path and arguments.
// Ask argv0_choosable first, since a runner without such an option would be handed an empty word.
Command tool_command_named(const std::string& tool, const std::string& argv0, const std::vector<std::string>& args) {
  Command c;
  c.argv = runner_words();
  if (c.argv.empty()) {
    c.file = tool_path(tool);
    c.argv.push_back(argv0);
  } else {
    c.file = c.argv[0];
    c.argv.push_back(env_or("BYTETOOLS_RUNNER_ARGV0", BYTETOOLS_DEFAULT_RUNNER_ARGV0));
    c.argv.push_back(argv0);
    c.argv.push_back(tool_path(tool));
  }
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  return c;
}

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  // mkdtemp replaces the six X characters in place, so base holds the real name afterwards.
  std::string base = (fs::path(parent) / "bytetools-XXXXXX").string();
  if (::mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = base;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders a test made read-only must become writable again to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The rights are added before increment steps into the folder, which it could not list without
    // them.
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  const fs::path parent = fs::path(*this / name).parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  write_file(*this / name, content);
}

// A missing file gives nullopt and an empty one gives "", so a case can tell "not created" from
// "created empty". Other kinds, such as a fifo, give nullopt without being opened, which could
// block.
std::optional<std::string> TempDir::read(const std::string& name) const {
  if (!fs::is_regular_file(*this / name)) return std::nullopt;
  return read_file(*this / name);
}

FifoWriter::FifoWriter(std::string path, std::string data, std::function<void()> opened) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  // The writer opens the FIFO by its name in its folder, never by a whole
  // path: under qemu-user a path is looked up under a lock of the
  // emulator's, and a test process forked meanwhile would wait for that
  // lock for ever.
  const fs::path p(path_);
  folder_ = ::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) throw std::runtime_error("cannot open the folder of " + path_);
  name_ = p.filename().string();
  thread_ = std::thread([this, data = std::move(data), opened = std::move(opened)] {
    // A reader that goes away early shows as EPIPE, not as a signal.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    int fd = -1;
    while ((fd = ::openat(folder_, name_.c_str(), O_WRONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd < 0) {
      done_ = true;
      return;
    }
    if (opened) opened();
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    done_ = true;
  });
}

FifoWriter::~FifoWriter() {
  // A reader held open here releases the writer wherever it is, in its
  // open or in a write to a full FIFO, and takes what it still writes;
  // the writer then ends by itself.
  const int fd = ::openat(folder_, name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
  char buf[65536];
  while (!done_ && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    ::poll(&readable, 1, 10);
    while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
    }
  }
  if (fd >= 0) ::close(fd);
  if (!done_) {
    // The thread cannot be joined, nor left running with this object gone.
    ADD_FAILURE() << "the writer of the FIFO " << path_ << " did not end within " << kStartSeconds << " s";
    std::abort();
  }
  thread_.join();
  ::close(folder_);
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A fixture that is not there as written fails the test with the reason,
// rather than showing later as a fault of the tool that was to read it.
void write_file(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
  // caught by the check below.
  f.close();
  if (!f) throw std::runtime_error("cannot write the test file " + path + ": " + std::strerror(errno));
}

std::string crlf(const std::string& s) {
  std::string r;
  r.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

namespace {

// Standard input of the child as the options ask for it, on descriptor 0.
void child_stdin(const Stdin& in, const std::string& in_path, const int pipe_fds[2], const std::string& pty_name) {
  int in_fd = -1;
  switch (in.kind) {
    case Stdin::Kind::null_device: in_fd = ::open("/dev/null", O_RDONLY); break;
    case Stdin::Kind::file:
      in_fd = ::open(in_path.c_str(), O_RDONLY);
      // The offset belongs to the open file and survives dup2: with the data "ABC" and offset 1,
      // the tool's first read begins at "B".
      if (in.offset != 0) ::lseek(in_fd, static_cast<off_t>(in.offset), SEEK_SET);
      break;
    case Stdin::Kind::pipe:
      // The child's own copy of the write end must go, or its standard input would never end.
      in_fd = pipe_fds[0];
      ::close(pipe_fds[1]);
      break;
    case Stdin::Kind::closed: break;
    case Stdin::Kind::write_only: in_fd = ::open(in_path.c_str(), O_WRONLY | O_CREAT, 0644); break;
    case Stdin::Kind::terminal: in_fd = ::open(pty_name.c_str(), O_RDWR | O_NOCTTY); break;
    case Stdin::Kind::folder_file: in_fd = ::open(in.data.c_str(), O_RDONLY); break;
  }
  if (in_fd >= 0) {
    ::dup2(in_fd, 0);
    // The descriptor may already be 0, in which case closing it would take away the input just set
    // up.
    if (in_fd != 0) ::close(in_fd);
  } else {
    ::close(0);
  }
}

// Reads the pipe to its end; calls first (when given) once a byte has come.
std::string collect(int fd, const std::function<void()>& first) {
  std::string out;
  char buf[65536];
  ssize_t n = 0;
  if (first) {
    // A blocking read returns as soon as there is some output.
    n = ::read(fd, buf, 1);
    if (n != 1) ADD_FAILURE() << "the program ended before any output";
    if (n == 1) out.append(buf, 1);
    first();
  }
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

RunResult run_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& cwd,
                   const RunOptions& options) {
  const Stdin& in = options.in;
  TempDir io;
  // Standard output goes through a pipe only when a callback waits for the first output. Otherwise
  // it goes to a file, so a tool cannot block on a full pipe while the parent is still feeding its
  // input.
  const bool piped = static_cast<bool>(options.after_first_output);
  const std::string out_path = options.stdout_path.empty() ? io / "stdout" : options.stdout_path;
  const std::string err_path = io / "stderr";
  const std::string in_path = io / "stdin";
  if (in.kind == Stdin::Kind::file) write_file(in_path, in.data);

  Command command{"", tool_command(tool, args)};
  command.file = command.argv[0];
  if (options.argv0) command = tool_command_named(tool, *options.argv0, args);

  int pipe_fds[2] = {-1, -1};
  if (in.kind == Stdin::Kind::pipe && ::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  int out_pipe[2] = {-1, -1};
  if (piped && ::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  int pty = -1;
  std::string pty_name;
  if (in.kind == Stdin::Kind::terminal) {
    pty = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (pty < 0 || ::grantpt(pty) != 0 || ::unlockpt(pty) != 0) throw std::runtime_error("no pseudo-terminal");
    pty_name = ::ptsname(pty);
  }

  const pid_t pid = start_program(command, cwd, [&] {
    child_stdin(in, in_path, pipe_fds, pty_name);
    // A named output is not truncated here, so a case where it is also the input leaves its
    // content for the tool to find.
    int flags = O_WRONLY | O_CREAT | (options.stdout_path.empty() ? O_TRUNC : 0);
    if (options.stdout_as == Redirect::append) flags = O_WRONLY | O_CREAT | O_APPEND;
    if (options.stdout_as == Redirect::read_write) flags = O_RDWR | O_CREAT;
    // With standard input closed, the next open takes descriptor 0; closing o and e after dup2
    // frees it again.
    const int o = piped ? out_pipe[1] : ::open(out_path.c_str(), flags, 0644);
    const int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::close(o);
    ::close(e);
    // Closed only now, since a free descriptor 1 could be taken by one of the opens above.
    if (options.stdout_as == Redirect::closed) ::close(1);
    if (options.stderr_closed) ::close(2);
    if (piped) ::close(out_pipe[0]);
  });
  if (in.kind == Stdin::Kind::pipe) {
    ::close(pipe_fds[0]);
    const auto old = ::signal(SIGPIPE, SIG_IGN);
    if (in.split > 0) {
      // One write of the first part, and the rest only once the program has
      // taken it all: its first read then ends where the part ends.
      write_all_fd(pipe_fds[1], in.data.substr(0, in.split));
      // FIONREAD tells how many bytes are still unread. The wait ends when none are left, when the
      // program has ended, or after 10000 rounds of about 1 ms, roughly ten seconds. WNOWAIT
      // leaves the ended child for program_status to collect.
      for (int waited = 0, queued = 1; queued > 0 && waited < 10000; ++waited) {
        siginfo_t ended{};  // looked at, not reaped
        if (::ioctl(pipe_fds[1], FIONREAD, &queued) != 0 ||
            (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             ended.si_pid == pid)) {
          break;
        }
        if (queued > 0) ::usleep(1000);
      }
    }
    // split must not exceed the data's length, or substr throws; 0 sends everything in this one
    // call.
    write_all_fd(pipe_fds[1], in.data.substr(in.split));
    ::close(pipe_fds[1]);
    ::signal(SIGPIPE, old);
  }
  RunResult r;
  if (piped) {
    ::close(out_pipe[1]);
    r.out = collect(out_pipe[0], options.after_first_output);
    ::close(out_pipe[0]);
  }
  // Waiting comes after the output pipe is drained, because a program blocked on a full pipe would
  // never end.
  r.status = *program_status(pid, true, &r.peak_memory_kb);
  if (pty >= 0) ::close(pty);
  // With a named output path r.out stays empty; what was written there is checked through the
  // case's after list.
  if (!piped && options.stdout_path.empty()) r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

namespace {

bool make_sparse(const std::string& path, const Node& n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // ftruncate sets the size without writing the gap, then the text is placed at n.at. A short
  // write counts as failure too.
  const bool made = ::ftruncate(fd, n.size) == 0 &&
                    ::pwrite(fd, n.text.data(), n.text.size(), n.at) == static_cast<ssize_t>(n.text.size());
  ::close(fd);
  return made;
}

}  // namespace

void check_case(const std::string& tool, const CliCase& c) {
  if (c.native_only && foreign_runner()) GTEST_SKIP() << "not expressible through the runner";
  std::unique_ptr<TempDir> elsewhere;  // sparse files too large for the folder's file system
  TempDir dir;
  for (const auto& [name, content] : c.files) dir.write(name, content);
  std::vector<std::unique_ptr<FifoWriter>> writers;
  for (const Node& n : c.nodes) {
    const std::string path = dir / n.name;
    switch (n.kind) {
      case Node::Kind::symlink: ASSERT_EQ(::symlink(n.text.c_str(), path.c_str()), 0) << n.name; break;
      case Node::Kind::hard_link: ASSERT_EQ(::link((dir / n.text).c_str(), path.c_str()), 0) << n.name; break;
      case Node::Kind::fifo: writers.push_back(std::make_unique<FifoWriter>(path, n.text)); break;
      case Node::Kind::sparse: {
        if (make_sparse(path, n)) break;
        ::unlink(path.c_str());
        struct stat shm {};
        if (::stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || ::access("/dev/shm", W_OK) != 0) {
          GTEST_SKIP() << "no sparse file of " << n.size << " bytes here";
        }
        if (!elsewhere) elsewhere = std::make_unique<TempDir>("/dev/shm");
        const std::string there = *elsewhere / n.name;
        if (!make_sparse(there, n)) GTEST_SKIP() << "no sparse file of " << n.size << " bytes here";
        ASSERT_EQ(::symlink(there.c_str(), path.c_str()), 0) << n.name;
        break;
      }
    }
  }
  std::vector<std::pair<dev_t, ino_t>> nodes_before;
  for (const auto& [after, before] : c.same_node_as) {
    struct stat st {};
    ASSERT_EQ(::lstat((dir / before).c_str(), &st), 0) << before;
    nodes_before.emplace_back(st.st_dev, st.st_ino);
  }
  const RunResult r =
      run_tool(tool, c.args, dir.path(),
               {.in = c.in, .stdout_path = c.stdout_to, .stdout_as = c.stdout_as, .stderr_closed = c.stderr_closed});
  writers.clear();
  for (std::size_t i = 0; i < c.same_node_as.size(); ++i) {
    struct stat st {};
    const auto& [after, before] = c.same_node_as[i];
    EXPECT_TRUE(::lstat((dir / after).c_str(), &st) == 0 && st.st_dev == nodes_before[i].first &&
                st.st_ino == nodes_before[i].second)
        << after << " is not the file " << before << " was";
  }
  if (c.only_named) {
    std::set<std::string> named;
    const auto add = [&named](std::string name) {
      for (; !name.empty(); name = fs::path(name).parent_path().string()) named.insert(name);
    };
    for (const auto& f : c.files) add(f.first);
    for (const Node& n : c.nodes) add(n.name);
    for (const auto& [name, content] : c.after) {
      if (content) add(name);
    }
    for (const auto& [name, content] : c.after) {
      if (!content) named.erase(name);
    }
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      const std::string name = fs::relative(e.path(), dir.path()).string();
      EXPECT_TRUE(named.count(name) == 1) << "a name that should not be there: " << name;
    }
  }
  EXPECT_EQ(r.out, c.out) << "standard output";
  EXPECT_EQ(r.err, crlf(c.err)) << "standard error";
  EXPECT_EQ(r.status, c.status) << "exit status";
  for (const auto& [name, content] : c.after) {
    EXPECT_EQ(dir.read(name), content) << "file " << name;
  }
}

}  // namespace bytetools::test
