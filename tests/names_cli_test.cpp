// File names in any script, and command lines as Windows hands them over.
//
// The name rows run on every platform: on POSIX names are bytes and pass
// through untouched; the Windows programs, run under Wine, must open,
// create, report and move the same names through the wide calls. The raw
// rows start a Windows program through a launcher that hands it a command
// line byte for byte, so that the tools' own splitting rule is what counts.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_cases.hpp"
#include "golden.hpp"
#include "harness.hpp"

namespace bytetools::test {
namespace {

const std::string kJapanese = "日本語.txt";
const std::string kGreek = "Ελληνικά.txt";
const std::string kEmoji = "😀 face.viz";  // outside the BMP, with a blank

const std::string kHiLine = "     0 6869                                |hi              | 00000\r\n";
const std::string& kVizencUsage = golden::kVizencUsage;

using NameCase = ToolCase;

class FileNames : public testing::TestWithParam<NameCase> {};
TEST_P(FileNames, Case) { check_case(GetParam().tool, GetParam().c); }

INSTANTIATE_TEST_SUITE_P(
    AnyScript, FileNames,
    testing::Values(
        NameCase{"hexpeek", {.name = "HexpeekReads", .args = {kJapanese}, .files = {{kJapanese, "hi"}}, .out = kHiLine}},
        NameCase{"hexpeek",
                 {.name = "HexpeekWritesO",
                  .args = {"-o", kGreek, kJapanese},
                  .files = {{kJapanese, "hi"}},
                  .after = {{kGreek, kHiLine}}}},
        NameCase{"hexpeek",
                 {.name = "HexpeekWritesAttachedO",
                  .args = {"-o" + kEmoji, kJapanese},
                  .files = {{kJapanese, "hi"}},
                  .after = {{kEmoji, kHiLine}}}},
        NameCase{"hexpeek",
                 {.name = "HexpeekReportsInput",
                  .args = {"無い" + kEmoji},
                  .err = "Can't open input file 無い" + kEmoji + "\n",
                  .status = 1}},
        NameCase{"hexpeek",
                 {.name = "HexpeekReportsOutput",
                  .args = {"-o", "無い/" + kGreek, kJapanese},
                  .files = {{kJapanese, "hi"}},
                  .err = "Can't open 無い/" + kGreek + "\n",
                  .status = 1}},
        NameCase{"vizenc",
                 {.name = "VizencEncodes",
                  .args = {kJapanese, "-o", kEmoji},
                  .files = {{kJapanese, "hello\n"}},
                  .after = {{kEmoji, "hello^N\n"}}}},
        NameCase{"vizenc",
                 {.name = "VizencReportsInput",
                  .args = {kGreek},
                  .err = "Cannot open INPUT-FILE:  " + kGreek + "\n" + kVizencUsage,
                  .status = 1}},
        NameCase{"vizdec",
                 {.name = "VizdecDecodes",
                  .args = {"-o", kGreek, kEmoji},
                  .files = {{kEmoji, "hello^N\n"}},
                  .after = {{kGreek, "hello\n"}}}},
        NameCase{"bytematch",
                 {.name = "BytematchMoves",
                  .args = {"-mv", kJapanese, kEmoji},
                  .files = {{kJapanese, "same\n"}, {kEmoji, "same\n"}},
                  .after = {{kJapanese, std::nullopt}, {kEmoji, "same\n"}}}},
        NameCase{"bytematch",
                 {.name = "BytematchMovesOnlyOnMatch",
                  .args = {"-mv", kGreek, kEmoji},
                  .files = {{kGreek, "new\n"}, {kEmoji, "old\n"}},
                  .after = {{kGreek, "new\n"}, {kEmoji, "old\n"}}}},
        NameCase{"bytematch",
                 {.name = "BytematchReportsMissing",
                  .args = {kJapanese, kGreek},
                  .files = {{kJapanese, "x"}},
                  .err = "Cannot find " + kGreek + "\n",
                  .status = 1}},
        // Bytes that are no UTF-8 are names too where names are bytes.
        NameCase{"hexpeek",
                 {.name = "PosixBytesRead",
                  .args = {"\xff\xfe.bin"},
                  .files = {{"\xff\xfe.bin", "hi"}},
                  .out = kHiLine,
                  .native_only = true}},
        NameCase{"hexpeek",
                 {.name = "PosixBytesReported",
                  .args = {"\xff"},
                  .err = "Can't open input file \xff\n",
                  .status = 1,
                  .native_only = true}}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.c.name; });

// What a tool writes to standard error when that is a terminal (for the
// Windows programs under Wine, a console), with everything else left as is.
std::string stderr_at_terminal(const std::string& tool, const std::vector<std::string>& args, const std::string& cwd) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "(no pseudo-terminal)";
  const std::string slave_name = ::ptsname(master);
  const std::vector<std::string> argv = tool_command(tool, args);
  const pid_t pid = start_program({argv[0], argv}, cwd, [&] {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    const int null = ::open("/dev/null", O_RDWR);
    if (slave < 0 || null < 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(slave, 2);
  });
  // Read until the tool has ended and the terminal has stayed quiet a while
  // (a helper process of the runner may keep the terminal open longer).
  std::string seen;
  bool ended = false;
  for (int quiet = 0, round = 0; quiet < 5; ++round) {
    if (round == 600 && !ended) {  // a minute: the tool hangs
      ::kill(pid, SIGKILL);
      seen += "(killed)";
    }
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    if (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        seen.append(buf, static_cast<std::size_t>(n));
        continue;
      }
    }
    if (!ended) ended = program_status(pid, false).has_value();
    if (ended) ++quiet;
  }
  ::close(master);
  return seen;
}

// At a console the name shows as typed, not as its UTF-8 bytes read in the
// console's code page; at a POSIX terminal the bytes go out unchanged.
TEST(FileNamesAtATerminal, MessageShowsTheNameAsTyped) {
  TempDir dir;
  const std::string name = "無い " + kGreek;
  const std::string seen = stderr_at_terminal("hexpeek", {name}, dir.path());
  EXPECT_NE(seen.find("Can't open input file " + name), std::string::npos) << seen;
}

// ---- raw command lines, Windows programs only ----------------------------

const std::string kSuffix = env_or("BYTETOOLS_TOOL_SUFFIX", "");

// Skips on platforms that hand over a list; fails when the Windows
// programs came without their launcher.
void need_launcher() {
  if (!foreign_runner()) GTEST_SKIP() << "command lines are split by the platform here";
  const std::string launcher = tool_path("bytetools_launcher");
  struct stat st {};
  if (::stat(launcher.c_str(), &st) != 0) GTEST_FAIL() << "no launcher at " << launcher;
}

std::string to_hex(const std::string& bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The launcher's arguments that start program (a file beside it) with line.
std::vector<std::string> launch(const std::string& program, const std::string& line) {
  return {program + kSuffix, to_hex(line)};
}

// What the Windows entry makes of each line of the shared table.
TEST(RawCommandLine, ArgumentListsAsTheToolsReceiveThem) {
  need_launcher();
  if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) return;
  TempDir dir;
  for (const auto& c : kCommandLineCases) {
    if (c.line.empty()) continue;  // Windows then hands over the program's path
    const RunResult r = run_tool("bytetools_launcher", launch("bytetools_echo_args", c.line), dir.path());
    ASSERT_EQ(r.status, 0) << c.line << "\n" << r.err;
    std::vector<std::string> got;
    std::size_t at = 0;
    for (std::size_t eol; (eol = r.out.find('\n', at)) != std::string::npos; at = eol + 1) {
      got.push_back(from_hex(r.out.substr(at, eol - at)));
    }
    ASSERT_FALSE(got.empty()) << c.line;
    EXPECT_EQ(got.front(), c.program) << c.line;
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), c.args) << c.line;
  }
}

struct RawCase {
  std::string name;
  std::string program;  // the file started
  std::string line;     // the whole command line it is handed
  CliCase c;            // files and expectations; its args are ignored
};
void PrintTo(const RawCase& r, std::ostream* os) { *os << r.name; }

class RawCommandLineCli : public testing::TestWithParam<RawCase> {};
TEST_P(RawCommandLineCli, Case) {
  need_launcher();
  if (HasFatalFailure() || IsSkipped()) return;
  CliCase c = GetParam().c;
  c.args = launch(GetParam().program, GetParam().line);
  check_case("bytetools_launcher", c);
}

const std::string kEbcdicAbcLine = "     0 c1c2c3                              |ABC             | 00000\r\n";

INSTANTIATE_TEST_SUITE_P(
    Tools, RawCommandLineCli,
    testing::Values(
        RawCase{"QuotesOnlyBeginAndEnd", "hexpeek", R"(hexpeek "a""b")", {.files = {{"ab", "hi"}}, .out = kHiLine}},
        RawCase{"NoWildcard",
                "hexpeek",
                "hexpeek *.txt",
                {.files = {{"a.txt", "hi"}}, .err = "Can't open input file *.txt\n", .status = 1}},
        RawCase{"BackslashesBeforeAQuote",
                "hexpeek",
                R"(hexpeek "a b"\\\"c)",
                {.err = "Can't open input file a b\\\"c\n", .status = 1}},
        RawCase{"CarriageReturnEndsTheLine", "hexpeek", "hexpeek h\rjunk", {.files = {{"h", "hi"}}, .out = kHiLine}},
        RawCase{"QuotedProgramNameWithABlank",
                "hexpeek",
                R"("C:\some dir\EBCPEEK.EXE" e)",
                {.files = {{"e", "\xc1\xc2\xc3"}}, .out = kEbcdicAbcLine}},
        RawCase{"ArgumentsRightAfterAQuotedProgramName",
                "hexpeek",
                R"("hexpeek"h)",
                {.files = {{"h", "hi"}}, .out = kHiLine}},
        RawCase{"QuotedNamesWithBlanks",
                "vizenc",
                "vizenc -o\"Ελληνικά 😀.viz\" \"日本 語.txt\"",
                {.files = {{"日本 語.txt", "hello\n"}}, .after = {{"Ελληνικά 😀.viz", "hello^N\n"}}}},
        RawCase{"MoveBetweenQuotedNames",
                "bytematch",
                "bytematch -mv \"日本 語.txt\" \"😀 Ελ.txt\"",
                {.files = {{"日本 語.txt", "same"}, {"😀 Ελ.txt", "same"}},
                 .after = {{"日本 語.txt", std::nullopt}, {"😀 Ελ.txt", "same"}}}}),
    [](const testing::TestParamInfo<RawCase>& info) { return info.param.name; });

}  // namespace
}  // namespace bytetools::test
