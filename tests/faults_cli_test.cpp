// The programs under hostile conditions: a closed standard input, inputs
// that are directories, FIFOs or unreadable files, and files that shrink or
// grow while they are being read. None of them may crash, hang or lose
// output, and every failure must show in the exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden.hpp"
#include "harness.hpp"

namespace bytetools::test {
namespace {

const std::string& kVizencUsage = golden::kVizencUsage;
const std::string& kVizdecUsage = golden::kVizdecUsage;

using FaultCase = ToolCase;

class FaultsCli : public testing::TestWithParam<FaultCase> {};
TEST_P(FaultsCli, Case) { check_case(GetParam().tool, GetParam().c); }

// With standard input closed, the first file a program opens gets its
// descriptor; a named input must still be read, and kept open, as any other.
INSTANTIATE_TEST_SUITE_P(
    ClosedStdin, FaultsCli,
    testing::Values(
        FaultCase{"vizenc",
                  {.name = "VizencNamedInput",
                   .args = {"t", "-o", "out"},
                   .in = Stdin::closed(),
                   .files = {{"t", "ab"}},
                   .after = {{"out", "ab\n"}}}},
        FaultCase{"vizdec",
                  {.name = "VizdecNamedInput",
                   .args = {"t", "-o", "out"},
                   .in = Stdin::closed(),
                   .files = {{"t", "^41b"}},
                   .after = {{"out", "Ab"}}}},
        FaultCase{"hexpeek",
                  {.name = "HexpeekNamedInput",
                   .args = {"f"},
                   .in = Stdin::closed(),
                   .files = {{"f", "ABC"}},
                   .out = "     0 414243                              |ABC             | 00000\r\n"}},
        FaultCase{"bytematch",
                  {.name = "BytematchBothNamed",
                   .args = {"-v", "a", "b"},
                   .in = Stdin::closed(),
                   .files = {{"a", "abc"}, {"b", "abc"}},
                   .out = "Match---:               a = b (3 chars)\r\n"}},
        FaultCase{"bytematch",
                  {.name = "BytematchMoveOnMatch",
                   .args = {"-mv", "a", "b"},
                   .in = Stdin::closed(),
                   .files = {{"a", "new"}, {"b", "new"}},
                   .after = {{"a", std::nullopt}, {"b", "new"}}}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.c.name; });

// A closed standard stream keeps its number free: no file a program opens
// takes it. A closed standard error drops the messages (here the read error
// of a folder as standard input) instead of writing them into the output
// file, and a closed standard output fails its writes.
INSTANTIATE_TEST_SUITE_P(
    ClosedStreams, FaultsCli,
    testing::Values(
        FaultCase{"vizdec",
                  {.name = "VizdecMessageWithStderrClosed",
                   .args = {"-o", "out"},
                   .in = Stdin::from_folder("folder"),
                   .files = {{"folder/f", ""}},
                   .stderr_closed = true,
                   .status = 1,
                   .after = {{"out", ""}}}},
        FaultCase{"hexpeek",
                  {.name = "HexpeekMessageWithStderrClosed",
                   .args = {"-o", "out"},
                   .in = Stdin::from_folder("folder"),
                   .files = {{"folder/f", ""}},
                   .stderr_closed = true,
                   .status = 1,
                   .after = {{"out", ""}}}},
        FaultCase{"vizenc",
                  {.name = "VizencMessageWithStderrClosed",
                   .args = {"-o", "out", "t"},
                   .files = {{"t", "ab"}},
                   .stderr_closed = true,
                   .after = {{"out", "ab\n"}}}},
        FaultCase{"vizenc",
                  {.name = "VizencStdoutClosed",
                   .args = {"t"},
                   .files = {{"t", "ab"}},
                   .stdout_as = Redirect::closed,
                   .err = "Error writing standard output\n",
                   .status = 1,
                   .after = {{"t", "ab"}}}},
        FaultCase{"bytematch",
                  {.name = "BytematchStdoutClosed",
                   .args = {"-v", "a", "b"},
                   .files = {{"a", "abc"}, {"b", "abc"}},
                   .stdout_as = Redirect::closed,
                   .err = "Error writing standard output\n",
                   .status = 1}},
        FaultCase{"hexpeek",
                  {.name = "HexpeekAllStreamsClosed",
                   .args = {"-o", "out", "f"},
                   .in = Stdin::closed(),
                   .files = {{"f", "ABC"}},
                   .stdout_as = Redirect::closed,
                   .stderr_closed = true,
                   .after = {{"out", "     0 414243                              |ABC             | 00000\r\n"}}}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.c.name; });

// A file without read permission: it exists, and cannot be opened.
// Permissions do not hold back root, so the test cannot run as root.
TEST(FaultsUnreadable, EachToolReportsTheOpenFailure) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const struct {
    std::string tool;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"vizenc", {"f", "-o", "out"}, "Cannot open INPUT-FILE:  f\n" + kVizencUsage},
      {"vizdec", {"f", "-o", "out"}, "Cannot open INPUT-FILE:  f\n" + kVizdecUsage},
      {"hexpeek", {"f", "-o", "out"}, "Can't open input file f\n"},
      {"bytematch", {"-mv", "f", "g"}, "Cannot open f\n"},
      {"bytematch", {"-mv", "g", "f"}, "Cannot open f\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("f", "abc");
    dir.write("g", "abc");
    ASSERT_EQ(::chmod((dir / "f").c_str(), 0200), 0);
    const RunResult r = run_tool(c.tool, c.args, dir.path());
    EXPECT_EQ(r.err, crlf(c.err)) << c.tool;
    EXPECT_EQ(r.out, "") << c.tool;
    EXPECT_EQ(r.status, 1) << c.tool;
    EXPECT_FALSE(dir.read("out").has_value()) << c.tool << ": the output must not be created";
    EXPECT_EQ(dir.read("g"), "abc") << c.tool;
    ::chmod((dir / "f").c_str(), 0600);
    EXPECT_EQ(dir.read("f"), "abc") << c.tool;
  }
}

// ---- FIFOs --------------------------------------------------------------

// More than a pipe holds, with every kind of byte, so that the programs read
// a FIFO over many short reads.
std::string fifo_content(int salt) {
  std::string s;
  for (int i = 0; i < 200000; ++i) s += static_cast<char>((i * 7 + salt) % 251 == 0 ? '\n' : (i * 13 + salt) % 256);
  return s;
}

// A FIFO given by name is read like a regular file holding the same bytes.
// Windows has no such FIFOs; through the runner the file tools still read
// them, but bytematch's existence test does not find them.
TEST(FaultsFifo, NamedFifoReadsLikeAFile) {
  const std::string a = fifo_content(0);
  std::string b = a;
  b[150000] = 'x';
  const struct {
    std::string tool;
    std::vector<std::string> args;
  } cases[] = {
      {"vizenc", {"in"}},
      {"vizenc", {"-cont", "in", "-o", "out"}},
      {"vizdec", {"in"}},
      {"hexpeek", {"-s", "5", "-e", "in"}},
      {"hexpeek", {"-xx", "-o", "out", "in"}},
      {"bytematch", {"-v", "in", "second"}},
      {"bytematch", {"-V", "second", "in"}},
  };
  for (const auto& c : cases) {
    if (c.tool == "bytematch" && foreign_runner()) continue;
    TempDir as_file, as_fifo;
    as_file.write("in", a);
    as_file.write("second", b);
    const RunResult expected = run_tool(c.tool, c.args, as_file.path());
    RunResult got;
    {
      FifoWriter in(as_fifo / "in", a);
      // bytematch opens FILE1 before FILE2; both may be FIFOs.
      FifoWriter second(as_fifo / "second", b);
      got = run_tool(c.tool, c.args, as_fifo.path());
    }
    const std::string what = c.tool + " " + c.args[0];
    EXPECT_EQ(got.status, expected.status) << what;
    EXPECT_EQ(got.out, expected.out) << what;
    EXPECT_EQ(got.err, expected.err) << what;
    EXPECT_EQ(as_fifo.read("out"), as_file.read("out")) << what;
  }
}

// ---- files that change while they are read --------------------------------

// Lines of text, mostly plain characters, so that each tool's output grows
// steadily with its input.
std::string text_of(std::size_t size) {
  std::string s;
  s.reserve(size);
  for (std::size_t i = 0; s.size() < size; ++i) {
    s += "line " + std::to_string(i) + " of the file that changes while it is read ^\n";
  }
  s.resize(size);
  return s;
}

void resize(const std::string& path, off_t size) { ASSERT_EQ(::truncate(path.c_str(), size), 0); }

void append(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

// Runs a tool whose standard output goes to a pipe that is not read until
// the first output has arrived: the program has then opened its input, and
// it can have read no more of it than its buffers and the pipe take (well
// below a megabyte). Then `change` runs, and the output is read to its end.
RunResult run_with_change(const std::string& tool, const std::vector<std::string>& args, const TempDir& dir,
                          const std::function<void()>& change) {
  return run_tool(tool, args, dir.path(), {.after_first_output = change});
}

constexpr off_t kMiB = 1 << 20;

// ---- files past 4 GiB, and dated after 2038 ------------------------------

// Runs a tool with standard input from the file stdin_name (or /dev/null
// when empty) and standard output into a pipe of which at most `limit`
// bytes are read before it is closed: a program with more to write then
// ends on SIGPIPE, so a file of any size costs no more than its beginning.
RunResult run_for_head(const std::string& tool, const std::vector<std::string>& args, const std::string& stdin_name,
                       const TempDir& dir, std::size_t limit) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string err_path = dir / "stderr";
  const std::vector<std::string> argv = tool_command(tool, args);
  const pid_t pid = start_program({argv[0], argv}, dir.path(), [&] {
    const int in = ::open(stdin_name.empty() ? "/dev/null" : stdin_name.c_str(), O_RDONLY);
    const int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(e, 2);
    ::close(out[0]);
    ::close(out[1]);
  });
  ::close(out[1]);
  RunResult r;
  char buf[65536];
  while (r.out.size() < limit) {
    const ssize_t n = ::read(out[0], buf, std::min(sizeof buf, limit - r.out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  r.status = *program_status(pid);
  r.err = read_file(err_path);
  return r;
}

// Each tool on the file f, named or as standard input ("<").
struct OnFile {
  std::string tool;
  std::vector<std::string> args;
  bool from_stdin;
  bool unix_only = false;  // names /dev/stdout, which Windows programs lack
};
const OnFile kOnFile[] = {
    {"vizenc", {"f"}, false},
    {"vizenc", {}, true},
    {"vizdec", {"f"}, false},
    {"vizdec", {"-o", "/dev/stdout"}, true, true},  // standard input needs -o
    {"hexpeek", {"-n", "16", "f"}, false},
    {"hexpeek", {"-n", "16"}, true},
    {"bytematch", {"-v", "f", "g"}, false},
};

// Positions, sizes and times of 64 bits on every system, 32-bit ones
// included: a file of 5 GiB opens and reads like a short one of zeros, by
// name and as standard input. The shared beginning of the output is
// compared; the comparison of two such files to their end is bytematch's.
TEST(FaultsFileLimits, FilePast4GiBOpensLikeAShortOne) {
  TempDir small, large;
  for (const auto& [dir, size] : {std::pair{&small, 4 * kMiB}, std::pair{&large, off_t{5} << 30}}) {
    dir->write("f", "");
    resize(*dir / "f", size);
  }
  for (const auto& c : kOnFile) {
    if (c.tool == "bytematch" || (c.unix_only && foreign_runner())) continue;
    const std::string what = c.tool + (c.from_stdin ? " <f" : " f");
    const RunResult expected = run_for_head(c.tool, c.args, c.from_stdin ? "f" : "", small, 64 * 1024);
    const RunResult got = run_for_head(c.tool, c.args, c.from_stdin ? "f" : "", large, 64 * 1024);
    EXPECT_EQ(got.err, expected.err) << what;
    EXPECT_EQ(got.status, expected.status) << what;
    EXPECT_TRUE(got.out == expected.out) << what;
    EXPECT_GT(got.out.size(), 64u) << what;
  }
}

// A file last changed in 2040 reads like one changed today.
TEST(FaultsFileLimits, FileDatedAfter2038ReadsLikeAnyOther) {
  TempDir today, later;
  for (const TempDir* dir : {&today, &later}) {
    dir->write("f", "text\n\x01\xff");
    dir->write("g", "text\n\x01\xff");
  }
  const struct timespec in_2040[2] = {{2208988800, 0}, {2208988800, 0}};
  for (const char* name : {"f", "g"}) ASSERT_EQ(::utimensat(AT_FDCWD, (later / name).c_str(), in_2040, 0), 0);
  struct stat st {};
  ASSERT_EQ(::stat((later / "f").c_str(), &st), 0);
  if (st.st_mtime != 2208988800) GTEST_SKIP() << "the file system here keeps no date past 2038";
  for (const auto& c : kOnFile) {
    if (c.unix_only && foreign_runner()) continue;
    const std::string what = c.tool + (c.from_stdin ? " <f" : " f");
    const RunResult expected = run_for_head(c.tool, c.args, c.from_stdin ? "f" : "", today, 1 << 20);
    const RunResult got = run_for_head(c.tool, c.args, c.from_stdin ? "f" : "", later, 1 << 20);
    EXPECT_EQ(got.err, expected.err) << what;
    EXPECT_EQ(got.status, expected.status) << what;
    EXPECT_EQ(got.out, expected.out) << what;
    EXPECT_EQ(expected.status, 0) << what;
  }
}

// A file cut short, or made longer, after the program has opened it and
// before it has read that far: the program ends where the file then ends,
// exactly as if the file had always had that length.
TEST(FaultsChangingFile, ReadToWhereTheFileEnds) {
  const std::string original = text_of(8 * kMiB);
  const std::string more = text_of(kMiB);
  const struct {
    std::string tool;
    std::vector<std::string> args;
    bool shrink;  // cut to half, else append a mebibyte
  } cases[] = {
      {"vizenc", {"in"}, true},  {"vizenc", {"-cont", "in"}, false}, {"vizdec", {"in"}, true},
      {"hexpeek", {"in"}, true}, {"hexpeek", {"-xx", "in"}, false},
  };
  for (const auto& c : cases) {
    const std::string final_content = c.shrink ? original.substr(0, 4 * kMiB) : original + more;
    TempDir changing, settled;
    changing.write("in", original);
    settled.write("in", final_content);
    const RunResult expected = run_tool(c.tool, c.args, settled.path());
    const RunResult got = run_with_change(c.tool, c.args, changing, [&] {
      if (c.shrink) {
        resize(changing / "in", 4 * kMiB);
      } else {
        append(changing / "in", more);
      }
    });
    const std::string what = c.tool + (c.shrink ? " shrink" : " grow");
    EXPECT_EQ(got.status, expected.status) << what;
    EXPECT_EQ(got.err, expected.err) << what;
    EXPECT_EQ(got.out.size(), expected.out.size()) << what;
    EXPECT_TRUE(got.out == expected.out) << what;
  }
}

// bytematch opens FILE1 before FILE2. With FILE2 a FIFO, FILE1 is open once
// the FIFO's writer gets through, and the comparison cannot have read more
// of FILE1 than one buffer before the FIFO delivers its first bytes.
TEST(FaultsChangingFile, BytematchComparesWhatTheFileHolds) {
  if (foreign_runner()) GTEST_SKIP() << "bytematch does not find a FIFO through the runner";
  const std::string original = text_of(8 * kMiB);
  const std::string more = text_of(kMiB);
  // FILE1 cut to half while FILE2 keeps the whole: a length difference at
  // the cut, with the newlines of the half.
  {
    TempDir dir;
    dir.write("a", original);
    RunResult r;
    {
      FifoWriter b(dir / "b", original, [&] { resize(dir / "a", 4 * kMiB); });
      r = run_tool("bytematch", {"a", "b"}, dir.path());
    }
    const std::string half = original.substr(0, 4 * kMiB);
    const auto lines = std::count(half.begin(), half.end(), '\n');
    EXPECT_EQ(r.out, "STOP, File a ends after 4194304 characters (" + std::to_string(lines) +
                         " lines)\r\n      File b is LONGER\r\n");
    EXPECT_EQ(r.status, 1);
  }
  // FILE1 grown to what FILE2 holds: the two match over the whole length.
  {
    TempDir dir;
    dir.write("a", original);
    RunResult r;
    {
      FifoWriter b(dir / "b", original + more, [&] { append(dir / "a", more); });
      r = run_tool("bytematch", {"-v", "a", "b"}, dir.path());
    }
    EXPECT_EQ(r.out, "Match---:               a = b (" + std::to_string(original.size() + more.size()) + " chars)\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
}  // namespace bytetools::test
