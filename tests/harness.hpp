// Runs the built programs as a user would, and checks what they leave.
//
// The programs are found in BYTETOOLS_TOOL_DIR (default: the build folder),
// with BYTETOOLS_TOOL_SUFFIX appended to their names (".exe" for a Windows
// build) and started through BYTETOOLS_RUNNER when it is set: a command with
// its arguments, split at blanks (e.g. "wine", "qemu-x86_64 -cpu qemu64").
// BYTETOOLS_RUNNER_ARGV0 names the runner's option that hands the program
// the argv[0] given after it (qemu-user's "-0"); without it, tests of the
// invocation name are skipped under a runner. A cross build's test program,
// itself run under an emulator, starts its tools through that emulator
// unless BYTETOOLS_RUNNER says otherwise.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bytetools::test {

struct Stdin {
  enum class Kind { null_device, file, pipe, closed, write_only, terminal, folder_file };
  Kind kind = Kind::null_device;
  std::string data;
  std::int64_t offset = 0;  // file only: where the read position stands at start
  std::size_t split = 0;    // pipe only: bytes the program has read before the rest is written

  static Stdin none() { return {}; }
  static Stdin file(std::string d, std::int64_t at = 0) { return {Kind::file, std::move(d), at}; }
  static Stdin pipe(std::string d) { return {Kind::pipe, std::move(d), 0}; }
  // A pipe whose first read ends after the first `at` bytes: the rest comes
  // once the program has taken them.
  static Stdin pipe_split(std::string d, std::size_t at) { return {Kind::pipe, std::move(d), 0, at}; }
  static Stdin closed() { return {Kind::closed, {}, 0}; }
  // A file opened for writing only: it has a position, but every read fails.
  static Stdin write_only() { return {Kind::write_only, {}, 0}; }
  // A terminal (the far side of a pseudo-terminal), as at an interactive prompt.
  static Stdin terminal() { return {Kind::terminal, {}, 0}; }
  // A file of the working folder (such as one the program also names), from its start.
  static Stdin from_folder(std::string name) { return {Kind::folder_file, std::move(name), 0}; }
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  long peak_memory_kb = 0;  // of the process started; through a runner, the runner's
};

// True when the programs are another system's, run through a runner (a
// Windows build under wine, its names ending in .exe), where a few platform
// cases cannot be expressed.
bool foreign_runner();

// True when the programs run through any runner (wine, qemu-user): the peak
// memory measured is then the runner's.
bool through_runner();

// The value of an environment variable, or fallback when it is unset or empty.
std::string env_or(const char* name, const std::string& fallback);

// Where the program of tool is (a file of BYTETOOLS_TOOL_DIR, with its suffix).
std::string tool_path(const std::string& tool);

// The command that starts tool with args: the runner when there is one, the
// program, the arguments.
std::vector<std::string> tool_command(const std::string& tool, const std::vector<std::string>& args);

// A command; the file to execute need not be its argv[0].
struct Command {
  std::string file;
  std::vector<std::string> argv;
};

// How long a program started may take to get going, and a FIFO's writer to
// end once it is released; past that the test fails instead of waiting.
inline constexpr int kStartSeconds = 60;

// Starts command in cwd. In the child, after the change of folder and
// before the program is executed, child_setup puts the standard streams in
// place; SIGPIPE is then back at its default. Returns once the child runs
// the program (or has ended); one that does not within kStartSeconds is
// killed, and std::runtime_error thrown.
pid_t start_program(const Command& command, const std::string& cwd, const std::function<void()>& child_setup);

// The exit status of a started program, or 128 + the signal that ended it;
// nullopt when it is still running and wait is false.
std::optional<int> program_status(pid_t pid, bool wait = true, long* peak_memory_kb = nullptr);

// True when the program can be handed an argv[0] of the test's choosing.
bool argv0_choosable();

// The command that starts tool with args, the program seeing argv0 as the
// name it was invoked by.
Command tool_command_named(const std::string& tool, const std::string& argv0, const std::vector<std::string>& args);

// A fresh, empty working folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& parent);  // made in that folder
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file, making the folders on its way.
  void write(const std::string& name, const std::string& content) const;
  // The content of a regular file (through links); nullopt for anything else.
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::string path_;
};

// How standard output is opened when it goes to a named file: for writing
// (as "> F" without emptying it), for appending (">> F"), for reading and
// writing ("1<> F"), or not at all (">&-", a closed standard output).
enum class Redirect { write, append, read_write, closed };

struct RunOptions {
  Stdin in = Stdin::none();
  // Standard output goes there (such as /dev/full) instead of being captured.
  std::string stdout_path = {};
  Redirect stdout_as = Redirect::write;
  bool stderr_closed = false;
  // The path the program is told it was started by (see argv0_choosable).
  std::optional<std::string> argv0 = std::nullopt;
  // Standard output comes through a pipe that is not read until the first
  // output has arrived; this runs then, before the rest is read.
  std::function<void()> after_first_output = {};
};

// Runs tool (vizenc, vizdec, hexpeek, ebcpeek, bytematch) in cwd, and
// reports its status, output, error text and peak memory.
RunResult run_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& cwd,
                   const RunOptions& options = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// LF to CR LF, as text-mode output writes it.
std::string crlf(const std::string& s);

// A named FIFO with a writer thread: once a reader opens it, the writer runs
// `opened` (if any), writes the data and closes its end. The destructor
// releases a writer whose FIFO was never opened, or whose reader stopped
// reading.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string data, std::function<void()> opened = {});
  ~FifoWriter();
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  std::string path_;
  int folder_ = -1;   // the FIFO's folder
  std::string name_;  // the FIFO's name in it
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A file that is more than its bytes, made in the folder after the plain files.
struct Node {
  enum class Kind {
    symlink,    // text: the link's target
    hard_link,  // text: the existing file it is a second name of
    fifo,       // text: what a writer feeds it once the program opens it
    sparse,     // a hole of `size` bytes with text written at offset `at`; where the
                // folder's file system refuses the size, a link to one in /dev/shm
  };
  Kind kind;
  std::string name;
  std::string text;
  std::int64_t at = 0;
  std::int64_t size = 0;
};

// One row of a command-line test table.
struct CliCase {
  std::string name;
  std::vector<std::string> args;
  Stdin in;
  std::vector<std::pair<std::string, std::string>> files;  // made in the folder first
  std::vector<Node> nodes;                                 // made after the files
  std::string out;                                         // expected standard output, to the byte
  std::string stdout_to;                                   // send standard output there instead
  Redirect stdout_as = Redirect::write;                    // and open it so
  std::string err;                                         // expected standard error, LF line ends
  bool stderr_closed = false;                              // standard error closed (err then stays empty)
  int status = 0;
  // Files expected afterwards: content, or nullopt for a file that must not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> after;
  bool native_only = false;  // cannot be expressed through a foreign runner
  // Names afterwards and the names whose file (device and number, not
  // followed through a link) each must be, as it was before the run.
  std::vector<std::pair<std::string, std::string>> same_node_as = {};
  // The folder holds afterwards no name but those of files, nodes and
  // after (and the folders on their way).
  bool only_named = false;
};

inline void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

// A row for a table that mixes tools.
struct ToolCase {
  std::string tool;
  CliCase c;
};
inline void PrintTo(const ToolCase& t, std::ostream* os) { *os << t.c.name; }

// Runs one row and checks every expectation with gtest assertions.
void check_case(const std::string& tool, const CliCase& c);

}  // namespace bytetools::test
