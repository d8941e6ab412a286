// bytematch through the built program: the reports, the exit statuses, the
// messages and checks before comparing, the move on match, positions past
// 32 bits, and agreement with the system's cmp on random file pairs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bytematch.hpp"
#include "golden.hpp"
#include "harness.hpp"
#include "platform.hpp"
#include "stream.hpp"

namespace bytetools::test {
namespace {

const std::string& kUsage = golden::kBytematchUsage;

// Expected on stderr when fewer than two names remain after the options. It starts with an empty
// line and ends in the usage text, while a run with no arguments at all expects the usage text
// alone. It is built from kUsage, so it must stay below it: variables in one file are initialized
// in the order they are written.
const std::string kNoFiles = "\nFILES not specified.\n" + kUsage;
// Stands above listed pairs only. A -V run over equal files expects the Match line and no header,
// so the header depends on there being a pair to list.
const std::string kHeader = "Differ--:               a - b\r\n";
const std::string kMatchAB3 = "Match---:               a = b (3 chars)\r\n";

// The report for one file ending where the other goes on. `chars` is the length of the shorter
// file and `lines` counts newlines of FILE1 within that length, not lines begun. For "x\ny\nz\n"
// against "x\ny" the call is stop("b", 3, 1, "a"): three bytes compared, one newline among them,
// although FILE1 holds three in all.
std::string stop(const std::string& shorter, std::int64_t chars, std::int64_t lines, const std::string& longer) {
  return "STOP, File " + shorter + " ends after " + std::to_string(chars) + " characters (" + std::to_string(lines) +
         " lines)\r\n      File " + longer + " is LONGER\r\n";
}

// Takes the bytes as numbers, so a content may hold 0x00. A plain string literal turned into a
// std::string would end at the first zero byte.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// A listing of n unequal pairs, 'a' against 'b' at every position.
std::string long_listing(int n) {
  std::string s = kHeader;
  // The longest line an int can give is 26 characters, ten digits plus 16 of fixed text, so 64
  // leaves ample room.
  char line[64];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(line, sizeof line, "%8d:  61 a - 62 b\r\n", i);
    s += line;
  }
  return s;
}

// Every byte value, over more than a pipe holds.
const std::string kHundredThousand = [] {
  std::string s(100000, '\0');
  // 131 is odd, so any 256 positions within one block run through all 256 values. Adding i / 256
  // shifts each block by one against the block before: position 0 holds 0 and position 256 holds
  // 1. A block read twice or left out therefore shows as a difference, which a plain repeating
  // pattern would hide.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + i / 256) % 256);
  return s;
}();

// The two sides of the limit on argument length: 79 characters are accepted as a file name, 80 are
// refused as too long. The rows for the limit use both, so a changed limit means changing both
// lengths.
const std::string k79(79, 'n');
const std::string k80(80, 'n');
const std::string kManyLines = std::string(70000, '\n');

// One test body serves the four tables below, each row being one case. The fields of a row must
// stay in the order CliCase declares them, as C++ demands of designated initializers: files before
// nodes, then err, status, after and native_only. The lambda closing each table turns the row's
// name into the test name, so a name must be unique within its table and made of letters, digits
// and underscores.
class BytematchCli : public testing::TestWithParam<CliCase> {};
TEST_P(BytematchCli, Case) { check_case("bytematch", GetParam()); }

using Files = std::vector<std::pair<std::string, std::string>>;
const Files kEqual = {{"a", "abc"}, {"b", "abc"}};
const Files kAbcAbd = {{"a", "abc"}, {"b", "abd"}};
// File a is the whole beginning of b, so no pair of bytes is unequal and only the lengths tell the
// files apart.
const Files kPrefix = {{"a", "abc"}, {"b", "abcdef"}};

// A command line refused: the message, then the usage screen.
CliCase refused(std::string name, std::vector<std::string> args, const std::string& message, Files files = kEqual) {
  return CliCase{
      .name = std::move(name), .args = std::move(args), .files = std::move(files), .err = message + kUsage, .status = 1};
}

INSTANTIATE_TEST_SUITE_P(
    Compare, BytematchCli,
    testing::Values(
        CliCase{.name = "EqualFilesSayNothing", .args = {"a", "b"}, .files = kEqual},
        CliCase{.name = "EqualFilesVerbose", .args = {"-v", "a", "b"}, .files = kEqual, .out = kMatchAB3},
        CliCase{.name = "EmptyFiles", .args = {"a", "b"}, .files = {{"a", ""}, {"b", ""}}},
        CliCase{.name = "EmptyFilesVerbose",
                .args = {"a", "b", "-v"},
                .files = {{"a", ""}, {"b", ""}},
                .out = "Match---:               a = b (0 chars)\r\n"},
        CliCase{.name = "FirstEmpty",
                .args = {"a", "b"},
                .files = {{"a", ""}, {"b", "x"}},
                .out = stop("a", 0, 0, "b"),
                .status = 1},
        CliCase{.name = "Difference",
                .args = {"a", "b"},
                .files = kAbcAbd,
                .out = "Difference at character 3 (line 1)\r\n",
                .status = 1},
        CliCase{.name = "DifferenceSilent", .args = {"-s", "a", "b"}, .files = kAbcAbd, .status = 1},
        CliCase{.name = "DifferenceQuiet", .args = {"a", "b", "-q"}, .files = kAbcAbd, .status = 1},
        CliCase{.name = "DifferenceOnThirdLine",
                .args = {"a", "b"},
                .files = {{"a", "a\nb\ncd"}, {"b", "a\nb\nXd"}},
                .out = "Difference at character 5 (line 3)\r\n",
                .status = 1},
        CliCase{.name = "NewlineIsTheUnequalByte",
                .args = {"a", "b"},
                .files = {{"a", "ab\n"}, {"b", "abX"}},
                .out = "Difference at character 3 (line 1)\r\n",
                .status = 1},
        CliCase{.name = "NewlinesOfFile2AreNotCounted",
                .args = {"a", "b"},
                .files = {{"a", "a\rb\rc"}, {"b", "a\nb\nX"}},
                .out = "Difference at character 2 (line 1)\r\n",
                .status = 1},
        CliCase{.name = "LineBeyond16Bits",
                .args = {"a", "b"},
                .files = {{"a", kManyLines + "x"}, {"b", kManyLines + "y"}},
                .out = "Difference at character 70001 (line 70001)\r\n",
                .status = 1},
        CliCase{.name = "SilentVerboseLastWins",
                .args = {"-s", "a", "b", "-v"},
                .files = kAbcAbd,
                .out = "Difference at character 3 (line 1)\r\n",
                .status = 1},
        CliCase{.name = "VerboseThenSilentOnEqual", .args = {"-v", "-s", "a", "b"}, .files = kEqual, .out = kMatchAB3},
        CliCase{.name = "VerboseThenSilentOnUnequal", .args = {"-v", "-s", "a", "b"}, .files = kAbcAbd, .status = 1},
        CliCase{.name = "FirstIsPrefix", .args = {"a", "b"}, .files = kPrefix, .out = stop("a", 3, 0, "b"), .status = 1},
        CliCase{.name = "FirstIsPrefixSilent",
                .args = {"a", "-s", "b"},
                .files = kPrefix,
                .out = stop("a", 3, 0, "b"),
                .status = 1},
        CliCase{
            .name = "SecondIsPrefix", .args = {"b", "a"}, .files = kPrefix, .out = stop("a", 3, 0, "b"), .status = 1},
        CliCase{.name = "ShorterFirstCountsAllItsLines",
                .args = {"a", "b"},
                .files = {{"a", "x\ny\n"}, {"b", "x\ny\nz"}},
                .out = stop("a", 4, 2, "b"),
                .status = 1},
        CliCase{.name = "ShorterSecondCountsFirstsLines",
                .args = {"a", "b", "-V"},
                .files = {{"a", "x\ny\nz\n"}, {"b", "x\ny"}},
                .out = stop("b", 3, 1, "a"),
                .status = 1}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// With -V, unequal bytes in files of equal length are listed and are no failure; a difference in
// length still adds the STOP report and gives status 1. -VA lists equal pairs too. A later -v ends
// the listing, yet a -V after that lists all pairs again, so the choice of all pairs outlives the
// -v. In CharacterColumns the first byte is 0x1a, which text-mode reading on Windows takes for the
// end of a file; the seven pairs after it show that reading must go on.
INSTANTIATE_TEST_SUITE_P(
    Listing, BytematchCli,
    testing::Values(
        CliCase{.name = "UnequalPairs",
                .args = {"-V", "a", "b"},
                .files = {{"a", "\x41\x01\x43"}, {"b", "\x41\x62\x43"}},
                .out = kHeader + "       2:  01   - 62 b\r\n"},
        CliCase{.name = "EqualFilesMatchLine", .args = {"a", "b", "-V"}, .files = kEqual, .out = kMatchAB3},
        CliCase{.name = "SilentDoesNotQuietTheListing",
                .args = {"-s", "-V", "a", "b"},
                .files = kAbcAbd,
                .out = kHeader + "       3:  63 c - 64 d\r\n"},
        CliCase{.name = "ListingThenStop",
                .args = {"-V", "a", "b"},
                .files = {{"a", "ab\nc"}, {"b", "Xb\ncde"}},
                .out = kHeader + "       1:  61 a - 58 X\r\n" + stop("a", 4, 1, "b"),
                .status = 1},
        CliCase{.name = "AllPairs",
                .args = {"-VA", "a", "b"},
                .files = {{"a", "xy"}, {"b", "xy"}},
                .out = kHeader + "       1:  78 x - 78 x\r\n       2:  79 y - 79 y\r\n"},
        CliCase{.name = "AllPairsThenVerboseIsPlainVerbose",
                .args = {"-VA", "-v", "a", "b"},
                .files = kEqual,
                .out = kMatchAB3},
        CliCase{.name = "AllPairsThenVerboseReportsFirstDifference",
                .args = {"-VA", "-v", "a", "b"},
                .files = kAbcAbd,
                .out = "Difference at character 3 (line 1)\r\n",
                .status = 1},
        CliCase{.name = "AllPairsStaysAfterVerbose",
                .args = {"-VA", "-v", "-V", "a", "b"},
                .files = {{"a", "x"}, {"b", "x"}},
                .out = kHeader + "       1:  78 x - 78 x\r\n"},
        // Bytes below a blank show as blanks and never reach the output;
        // 0x7F and above pass unchanged.
        CliCase{.name = "CharacterColumns",
                .args = {"-V", "a", "b"},
                .files = {{"a", bytes({0x1a, 0x0a, 0x00, 0x0d, 0x1f, 0x7f, 0x80, 0xff})},
                          {"b", bytes({0x20, 0x41, 0x0a, 0x0a, 0x20, 0x7e, 0xe9, 0xfe})}},
                .out = kHeader + "       1:  1a   - 20  \r\n" + "       2:  0a   - 41 A\r\n" +
                       "       3:  00   - 0a  \r\n" + "       4:  0d   - 0a  \r\n" + "       5:  1f   - 20  \r\n" +
                       "       6:  7f \x7f - 7e ~\r\n" + "       7:  80 \x80 - e9 \xe9\r\n" +
                       "       8:  ff \xff - fe \xfe\r\n"},
        CliCase{.name = "MoreThan65535Pairs",
                .args = {"-V", "a", "b"},
                .files = {{"a", std::string(70000, 'a')}, {"b", std::string(70000, 'b')}},
                .out = long_listing(70000)}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Move, BytematchCli,
    // Both files of a row may hold the same bytes: which file bears which
    // name afterwards is checked by its device and number, and that no
    // other name appeared.
    testing::Values(
        CliCase{.name = "EqualFilesMoved",
                .args = {"-mv", "a", "b"},
                .files = {{"a", "abc"}, {"b", "abc"}},
                .after = {{"a", std::nullopt}, {"b", "abc"}},
                .same_node_as = {{"b", "a"}},
                .only_named = true},
        CliCase{.name = "EmptyFilesMoved",
                .args = {"a", "b", "-mv"},
                .files = {{"a", ""}, {"b", ""}},
                .after = {{"a", std::nullopt}, {"b", ""}},
                .same_node_as = {{"b", "a"}},
                .only_named = true},
        CliCase{.name = "MovedThenMatchLine",
                .args = {"-mv", "-v", "a", "b"},
                .files = kEqual,
                .out = kMatchAB3,
                .after = {{"a", std::nullopt}, {"b", "abc"}},
                .same_node_as = {{"b", "a"}},
                .only_named = true},
        CliCase{.name = "AllPairsMoved",
                .args = {"-VA", "-mv", "a", "b"},
                .files = {{"a", "xy"}, {"b", "xy"}},
                .out = kHeader + "       1:  78 x - 78 x\r\n       2:  79 y - 79 y\r\n",
                .after = {{"a", std::nullopt}, {"b", "xy"}},
                .same_node_as = {{"b", "a"}},
                .only_named = true},
        CliCase{.name = "UnequalNotMovedStatus0",
                .args = {"-mv", "a", "b"},
                .files = kAbcAbd,
                .after = {{"a", "abc"}, {"b", "abd"}},
                .same_node_as = {{"a", "a"}, {"b", "b"}},
                .only_named = true},
        CliCase{.name = "UnequalVerboseAfter",
                .args = {"-mv", "a", "b", "-v"},
                .files = kAbcAbd,
                .out = "Difference at character 3 (line 1)\r\n",
                .after = {{"a", "abc"}, {"b", "abd"}},
                .same_node_as = {{"a", "a"}, {"b", "b"}},
                .only_named = true},
        CliCase{.name = "UnequalVerboseBefore",
                .args = {"-v", "a", "b", "-mv"},
                .files = kAbcAbd,
                .out = "Difference at character 3 (line 1)\r\n",
                .after = {{"a", "abc"}, {"b", "abd"}},
                .same_node_as = {{"a", "a"}, {"b", "b"}},
                .only_named = true},
        CliCase{.name = "ListedUnequalNotMoved",
                .args = {"-V", "-mv", "a", "b"},
                .files = kAbcAbd,
                .out = kHeader + "       3:  63 c - 64 d\r\n",
                .after = {{"a", "abc"}, {"b", "abd"}},
                .same_node_as = {{"a", "a"}, {"b", "b"}},
                .only_named = true},
        CliCase{.name = "LengthDifferenceNotMoved",
                .args = {"-mv", "a", "b"},
                .files = kPrefix,
                .out = stop("a", 3, 0, "b"),
                .status = 1,
                .after = {{"a", "abc"}, {"b", "abcdef"}},
                .same_node_as = {{"a", "a"}, {"b", "b"}},
                .only_named = true},
        CliCase{.name = "SameNameTwiceKept",
                .args = {"-mv", "-v", "a", "a"},
                .files = {{"a", "abc"}},
                .out = "Match---:               a = a (3 chars)\r\n",
                .after = {{"a", "abc"}},
                .same_node_as = {{"a", "a"}},
                .only_named = true},
        CliCase{.name = "TwoSpellingsKept",
                .args = {"-mv", "a", "./a"},
                .files = {{"a", "abc"}},
                .after = {{"a", "abc"}},
                .same_node_as = {{"a", "a"}},
                .only_named = true},
        // Only the regular file that was read moves: a FIFO's bytes are gone
        // once read, and a link is not the file it leads to.
        CliCase{.name = "FifoFirstNotMoved",
                .args = {"-mv", "-v", "a", "b"},
                .files = {{"b", kHundredThousand}},
                .nodes = {{.kind = Node::Kind::fifo, .name = "a", .text = kHundredThousand}},
                .out = "Match---:               a = b (100000 chars)\r\n",
                .err = "Cannot move a to b\n",
                .status = 1,
                .after = {{"b", kHundredThousand}},
                .native_only = true,
                .same_node_as = {{"a", "a"}, {"b", "b"}},
                .only_named = true},
        CliCase{.name = "LinkFirstNotMoved",
                .args = {"-mv", "d1/link", "d2/f2"},
                .files = {{"d1/data", "payload\n"}, {"d2/f2", "payload\n"}},
                .nodes = {{.kind = Node::Kind::symlink, .name = "d1/link", .text = "data"}},
                .err = "Cannot move d1/link to d2/f2\n",
                .status = 1,
                .after = {{"d1/data", "payload\n"}, {"d1/link", "payload\n"}, {"d2/f2", "payload\n"}},
                .native_only = true,
                .same_node_as = {{"d1/data", "d1/data"}, {"d1/link", "d1/link"}, {"d2/f2", "d2/f2"}},
                .only_named = true},
        CliCase{.name = "LinkSecondReplacedByTheFile",
                .args = {"-mv", "d1/data", "d2/link"},
                .files = {{"d1/data", "payload\n"}, {"d2/f2", "payload\n"}},
                .nodes = {{.kind = Node::Kind::symlink, .name = "d2/link", .text = "f2"}},
                .after = {{"d1/data", std::nullopt}, {"d2/link", "payload\n"}, {"d2/f2", "payload\n"}},
                .native_only = true,
                .same_node_as = {{"d2/link", "d1/data"}, {"d2/f2", "d2/f2"}},
                .only_named = true}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    CommandLine, BytematchCli,
    testing::Values(
        CliCase{.name = "NoArguments", .err = kUsage, .status = 1},
        CliCase{.name = "OneName", .args = {"a"}, .files = kEqual, .err = kNoFiles, .status = 1},
        CliCase{.name = "OnlyOptions", .args = {"-v", "-s"}, .err = kNoFiles, .status = 1},
        refused("ThirdName", {"a", "b", "c"}, "Invalid option:  c\n"),
        refused("UpperCaseS", {"-S", "a", "b"}, "Invalid option:  -S\n"),
        refused("LowerCaseVa", {"a", "b", "-va"}, "Invalid option:  -va\n"),
        refused("LoneDash", {"a", "-", "b"}, "Invalid option:  -\n"),
        // Before any name is looked for.
        refused("FirstErrorOnly", {"-x", "a", "b", "c", k80}, "Invalid option:  -x\n", {}),
        refused("ErrorBeforeTooFewNames", {"a", k80}, "Argument 2 is too long.\n", {}),
        CliCase{.name = "ArgumentOf79Accepted",
                .args = {k79, "b", "-v"},
                .files = {{k79, "abc"}, {"b", "abc"}},
                .out = "Match---:               " + k79 + " = b (3 chars)\r\n"},
        CliCase{.name = "FullStandardOutput",
                .args = {"-v", "a", "b"},
                .files = kEqual,
                .stdout_to = "/dev/full",
                .err = "Error writing standard output\n",
                .status = 1},
        // The listing stops at the first failed write; the comparison it cut
        // short moves nothing.
        CliCase{.name = "ListingToFullStdoutMovesNothing",
                .args = {"-VA", "-mv", "a", "b"},
                .files = {{"a", kHundredThousand}, {"b", kHundredThousand}},
                .stdout_to = "/dev/full",
                .err = "Error writing standard output\n",
                .status = 1,
                .after = {{"a", kHundredThousand}, {"b", kHundredThousand}}},
        // Standard output that is one of the files: the reports would be
        // compared, or go into the file that is to be moved. (Under Wine
        // standard output handed over from the host has no volume.)
        CliCase{.name = "StandardOutputAppendsToFile1",
                .args = {"-V", "a", "b"},
                .files = kAbcAbd,
                .stdout_to = "a",
                .stdout_as = Redirect::append,
                .err = "Cannot open standard output\n",
                .status = 1,
                .after = {{"a", "abc"}, {"b", "abd"}},
                .native_only = true},
        CliCase{.name = "StandardOutputAppendsToFile2",
                .args = {"-V", "a", "b"},
                .files = kAbcAbd,
                .stdout_to = "b",
                .stdout_as = Redirect::append,
                .err = "Cannot open standard output\n",
                .status = 1,
                .after = {{"a", "abc"}, {"b", "abd"}},
                .native_only = true},
        CliCase{.name = "StandardOutputOnFile2MovesNothing",
                .args = {"-mv", "-v", "a", "b"},
                .files = kEqual,
                .stdout_to = "b",
                .stdout_as = Redirect::read_write,
                .err = "Cannot open standard output\n",
                .status = 1,
                .after = {{"a", "abc"}, {"b", "abc"}},
                .native_only = true},
        // Devices that standard output shares with a file hold no data to
        // write over: the reports go to them as before.
        CliCase{.name = "NullDeviceFilesAndStandardOutput",
                .args = {"-v", "/dev/null", "/dev/null"},
                .stdout_to = "/dev/null",
                .native_only = true},
        CliCase{.name = "ZeroDeviceFile1AndStandardOutput",
                .args = {"/dev/zero", "/dev/null"},
                .stdout_to = "/dev/zero",
                .status = 1,
                .native_only = true},
        CliCase{.name = "StandardOutputAppendsToAnotherFile",
                .args = {"-v", "a", "b"},
                .files = {{"a", "abc"}, {"b", "abc"}, {"log", "old\n"}},
                .stdout_to = "log",
                .stdout_as = Redirect::append,
                .after = {{"log", "old\n" + kMatchAB3}}},
        CliCase{.name = "MissingFirst", .args = {"x", "b"}, .files = kEqual, .err = "Cannot find x\n", .status = 1},
        CliCase{.name = "MissingSecond", .args = {"a", "y"}, .files = kEqual, .err = "Cannot find y\n", .status = 1},
        CliCase{.name = "BothMissing", .args = {"x", "y"}, .err = "Cannot find x\n", .status = 1},
        CliCase{.name = "EmptyName", .args = {"", "b"}, .files = kEqual, .err = "Cannot find \n", .status = 1},
        // A directory exists, and then cannot be opened; existence comes first.
        CliCase{.name = "DirectoryFirst", .args = {".", "b"}, .files = kEqual, .err = "Cannot open .\n", .status = 1},
        CliCase{.name = "DirectorySecond", .args = {"a", "."}, .files = kEqual, .err = "Cannot open .\n", .status = 1},
        CliCase{.name = "DirectoryThenMissing", .args = {".", "y"}, .err = "Cannot find y\n", .status = 1},
        CliCase{.name = "ReadErrorSecond",
                .args = {"a", "/proc/self/mem"},
                .files = kEqual,
                .err = "Error reading /proc/self/mem\n",
                .status = 1,
                .native_only = true},
        CliCase{.name = "ReadErrorFirstMovesNothing",
                .args = {"/proc/self/mem", "b", "-mv", "-v"},
                .files = {{"b", ""}},
                .err = "Error reading /proc/self/mem\n",
                .status = 1,
                .after = {{"b", ""}},
                .native_only = true}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// ---- cases a table row cannot set up ---------------------------------------

std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

// Two names for one file match by nature, and a rename between them could destroy the only copy: a
// symbolic link renamed over its own target would end up pointing at itself. The test therefore
// reads the content back through both names after the run.
TEST(BytematchMove, LinksToOneFileAreKept) {
  if (foreign_runner()) GTEST_SKIP();
  for (const char* kind : {"second-is-symlink", "first-is-symlink", "hard-link"}) {
    // A new folder for each kind, so that the names real and link are free again.
    TempDir dir;
    dir.write("real", "abc\n");
    const std::string k = kind;
    if (k == "hard-link") {
      ASSERT_EQ(::link((dir / "real").c_str(), (dir / "link").c_str()), 0);
    } else {
      // The target is relative and is looked up from the link's own folder, so it holds wherever
      // the temporary folder lies.
      ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    }
    const bool link_first = k == "first-is-symlink";
    const RunResult r =
        run_tool("bytematch", {"-mv", "-v", link_first ? "link" : "real", link_first ? "real" : "link"}, dir.path());
    // Leaving a single file alone is not a failed move: status 0, nothing on stderr, and the Match
    // line still printed.
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_EQ(r.err, "") << kind;
    EXPECT_EQ(r.out, link_first ? "Match---:               link = real (4 chars)\r\n"
                                : "Match---:               real = link (4 chars)\r\n")
        << kind;
    EXPECT_EQ(dir.read("real"), "abc\n") << kind;
    EXPECT_EQ(dir.read("link"), "abc\n") << kind;
  }
}

// Another process exchanges FILE1's name with a link to a secret, over and
// over, while bytematch compares and moves: whatever it was shown, what
// takes FILE2's name is the very file compared or nothing, never the link
// or the secret, and no temporary name is left behind.
TEST(BytematchMove, SwappedNamesMoveOnlyTheFileCompared) {
  if (foreign_runner()) GTEST_SKIP() << "the names are swapped by Linux calls";
  TempDir dir;
  dir.write("secret", "secret\n");
  int moved = 0;
  // Whether an exchange falls between two steps of the program is a matter of timing, so one try
  // proves little. Each try gets its own folder and starts from the same state.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const std::string at = dir / ("try" + std::to_string(attempt));
    std::filesystem::create_directory(at);
    write_file(at + "/f1", "same\n");
    write_file(at + "/f2", "same\n");
    ASSERT_EQ(::symlink((dir / "secret").c_str(), (at + "/alt").c_str()), 0);
    // The inode numbers are taken before any exchange. f1 and f2 have equal content, so after the
    // run only the inode tells which of them carries the name f2; a rename keeps it.
    struct stat f1 {
    }, f2{};
    ASSERT_EQ(::stat((at + "/f1").c_str(), &f1), 0);
    ASSERT_EQ(::stat((at + "/f2").c_str(), &f2), 0);
    // A trial exchange that finds out whether the file system supports RENAME_EXCHANGE. When it
    // succeeds, f1 is the link and alt the regular file as the thread starts.
    if (::renameat2(AT_FDCWD, (at + "/f1").c_str(), AT_FDCWD, (at + "/alt").c_str(), RENAME_EXCHANGE) != 0) {
      GTEST_SKIP() << "no exchange of names on this file system";
    }
    // Atomic because this thread writes it while the swapper reads it. Within this loop it hides
    // the function stop() above.
    std::atomic<bool> stop{false};
    // The thread uses `at` and `stop` by reference, so it must be joined before they go out of
    // scope. Put no ASSERT between here and the join: it would return from the test with the
    // thread still running, and destroying a joinable std::thread ends the whole process.
    std::thread swapper([&] {
      while (!stop) ::renameat2(AT_FDCWD, (at + "/f1").c_str(), AT_FDCWD, (at + "/alt").c_str(), RENAME_EXCHANGE);
    });
    const RunResult r = run_tool("bytematch", {"-mv", "f1", "f2"}, at);
    // Must come before the join, which would otherwise wait forever.
    stop = true;
    swapper.join();
    // lstat looks at the name itself. stat would follow a link and report the secret as a regular
    // file, and the next check could not notice a link.
    struct stat now {};
    ASSERT_EQ(::lstat((at + "/f2").c_str(), &now), 0) << attempt;
    EXPECT_TRUE(S_ISREG(now.st_mode)) << attempt << ": FILE2 became a link";
    EXPECT_TRUE(now.st_ino == f1.st_ino || now.st_ino == f2.st_ino) << attempt << ": FILE2 is another file";
    EXPECT_EQ(read_file(at + "/f2"), "same\n") << attempt;
    EXPECT_EQ(read_file(dir / "secret"), "secret\n") << attempt;
    // Only a try that really moved f1 has a fixed outcome, status 0. In the others the program may
    // have met the link, or a name changed under it, so their status is left open.
    if (now.st_ino == f1.st_ino) {
      EXPECT_EQ(r.status, 0) << attempt << ": moved, and " << r.err;
      ++moved;
    }
    for (const auto& e : std::filesystem::directory_iterator(at)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "f1" || name == "f2" || name == "alt") << attempt << ": left behind: " << name;
    }
  }
  // Without this the test would also pass if the program refused every try, since the branch above
  // would then never run.
  EXPECT_GT(moved, 0) << "no try moved anything";
}

// ---- moves that fail -------------------------------------------------------
//
// Each row sets up a move that cannot be completed. The run says so with
// status 1 ("Cannot move"), and both names are as they were: FILE2 the
// same file (device and number) with its content, FILE1 too, and no other
// name in either folder, no temporary name above all.

// Where a row's two files stand: the folder the move runs in, the names
// handed over, and the folders whose names must not change.
struct MoveSetup {
  std::string cwd;
  std::string file1 = "a";
  std::string file2 = "b";
  std::vector<std::string> folders;
  std::unique_ptr<TempDir> elsewhere;  // a folder of the row's own on another file system
};

struct FailedMove {
  std::string name;
  // Makes the files ("same\n" each) in the row's folder; why the row cannot
  // run here, or "".
  std::function<std::string(const TempDir&, MoveSetup&)> setup;
  // When set, the move step runs in a child of the test with this seam in
  // the platform layer; else the program runs.
  platform::MoveSeam seam = nullptr;
  int status = 1;
  bool message = true;  // "Cannot move FILE1 to FILE2"
};
inline void PrintTo(const FailedMove& m, std::ostream* os) { *os << m.name; }

std::string as_user(const char* why) { return ::geteuid() == 0 ? why : ""; }

void make_same_pair(const TempDir& dir, const std::string& file1, const std::string& file2) {
  dir.write(file1, "same\n");
  dir.write(file2, "same\n");
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The move step of bytematch, in a child of the test with a seam set: its
// status (128 + the signal that ended it) and what it wrote as messages.
RunResult move_in_child(const MoveSetup& at, platform::MoveSeam seam) {
  RunResult r;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (::chdir(at.cwd.c_str()) != 0) ::_exit(126);
    platform::set_move_seam(seam);
    const int fd1 = platform::open_read(at.file1.c_str());
    const int fd2 = platform::open_read(at.file2.c_str());
    const platform::FileId read2 = platform::file_id(fd2);
    ::close(fd2);
    const platform::MoveOutcome m = bytematch::move_file1_to_file2(fd1, read2, at.file1.c_str(), at.file2.c_str());
    OutStream err(pipe_fds[1], Mode::text);
    bytematch::report_move(m, at.file1.c_str(), at.file2.c_str(), err);
    err.close();
    ::_exit(m.moved ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int w = 0;
  ::waitpid(pid, &w, 0);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
  return r;
}

int fail_removal(platform::MoveStep step) { return step == platform::MoveStep::remove_from ? EIO : 0; }

int signal_then_fail_removal(platform::MoveStep step) {
  if (step == platform::MoveStep::linked) std::raise(SIGTERM);
  return fail_removal(step);
}

class BytematchFailedMove : public testing::TestWithParam<FailedMove> {};

TEST_P(BytematchFailedMove, LeavesBothAsTheyWere) {
  const FailedMove& row = GetParam();
  if (foreign_runner()) GTEST_SKIP() << "the rows set up Linux files and rights";
  TempDir dir;
  MoveSetup at;
  at.cwd = dir.path();
  if (const std::string why = row.setup(dir, at); !why.empty()) GTEST_SKIP() << why;
  const std::string path1 = at.file1[0] == '/' ? at.file1 : at.cwd + "/" + at.file1;
  const std::string path2 = at.file2[0] == '/' ? at.file2 : at.cwd + "/" + at.file2;
  struct stat before1 {
  }, before2{};
  ASSERT_EQ(::lstat(path1.c_str(), &before1), 0);
  ASSERT_EQ(::lstat(path2.c_str(), &before2), 0);
  std::vector<std::set<std::string>> names_before;
  for (const std::string& folder : at.folders) names_before.push_back(names_in(folder));

  const RunResult r = row.seam != nullptr ? move_in_child(at, row.seam)
                                          : run_tool("bytematch", {"-mv", "-v", at.file1, at.file2}, at.cwd);
  if (row.seam == nullptr) {
    EXPECT_EQ(r.out, "Match---:               " + at.file1 + " = " + at.file2 + " (5 chars)\r\n");
  }
  EXPECT_EQ(r.status, row.status);
  EXPECT_EQ(r.err, row.message ? "Cannot move " + at.file1 + " to " + at.file2 + "\r\n" : "");
  struct stat after1 {
  }, after2{};
  EXPECT_TRUE(::lstat(path1.c_str(), &after1) == 0 && after1.st_dev == before1.st_dev && after1.st_ino == before1.st_ino)
      << "FILE1's name is not FILE1";
  EXPECT_TRUE(::lstat(path2.c_str(), &after2) == 0 && after2.st_dev == before2.st_dev && after2.st_ino == before2.st_ino)
      << "FILE2's name is not FILE2";
  EXPECT_EQ(read_file(path1), "same\n");
  EXPECT_EQ(read_file(path2), "same\n");
  for (std::size_t i = 0; i < at.folders.size(); ++i) {
    EXPECT_EQ(names_in(at.folders[i]), names_before[i]) << "names in " << at.folders[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Move, BytematchFailedMove,
    testing::Values(
        // FILE2's folder cannot be written: nothing can take FILE2's name.
        FailedMove{.name = "SecondFolderReadOnly",
                   .setup =
                       [](const TempDir& dir, MoveSetup& at) {
                         at.file2 = "locked/b";
                         make_same_pair(dir, at.file1, at.file2);
                         at.folders = {dir.path(), dir / "locked"};
                         ::chmod((dir / "locked").c_str(), 0555);
                         return as_user("root writes every folder");
                       }},
        // FILE1's folder cannot be written: FILE1's name cannot go, so
        // FILE2 must get its own file back.
        FailedMove{.name = "FirstFolderReadOnly",
                   .setup =
                       [](const TempDir& dir, MoveSetup& at) {
                         at.file1 = "locked/a";
                         make_same_pair(dir, at.file1, at.file2);
                         at.folders = {dir.path(), dir / "locked"};
                         ::chmod((dir / "locked").c_str(), 0555);
                         return as_user("root writes every folder");
                       }},
        // FILE2 in a sticky folder, both files of another owner: a name
        // made there for FILE1 could not be taken again. The folder comes
        // from the unprivileged stage: another owner's, mode 1777, holding
        // that owner's "f1" (mode 0666) and "f2" (0644), each "same\n".
        FailedMove{.name = "StickyFolderOfAnotherOwner",
                   .setup =
                       [](const TempDir&, MoveSetup& at) {
                         at.cwd = env_or("BYTETOOLS_STICKY_FOLDER", "");
                         if (at.cwd.empty()) return std::string("needs BYTETOOLS_STICKY_FOLDER");
                         at.file1 = "f1";
                         at.file2 = "f2";
                         at.folders = {at.cwd};
                         return as_user("root removes any name");
                       }},
        // FILE1 on another file system: FILE1 cannot get FILE2's name.
        FailedMove{.name = "OtherFileSystem",
                   .setup =
                       [](const TempDir& dir, MoveSetup& at) {
                         struct stat shm {
                         }, here{};
                         if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
                             shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0) {
                           return std::string("needs /dev/shm on a file system of its own");
                         }
                         at.elsewhere = std::make_unique<TempDir>("/dev/shm");
                         at.file1 = *at.elsewhere / "a";
                         make_same_pair(*at.elsewhere, "a", "unused");
                         dir.write(at.file2, "same\n");
                         at.folders = {dir.path(), at.elsewhere->path()};
                         return std::string();
                       }},
        // The removal of FILE1's name fails (an input/output error, say)
        // after FILE2's name was given to FILE1: the move is undone.
        FailedMove{.name = "FirstNameRemovalFails",
                   .setup =
                       [](const TempDir& dir, MoveSetup& at) {
                         at.file1 = "d1/a";
                         at.file2 = "d2/b";
                         make_same_pair(dir, at.file1, at.file2);
                         at.folders = {dir / "d1", dir / "d2"};
                         return std::string();
                       },
                   .seam = fail_removal},
        // A signal to end the run comes inside the move, which then fails:
        // the undo is completed first, and then the signal ends the run.
        FailedMove{.name = "SignalInsideTheWindow",
                   .setup =
                       [](const TempDir& dir, MoveSetup& at) {
                         at.file1 = "d1/a";
                         at.file2 = "d2/b";
                         make_same_pair(dir, at.file1, at.file2);
                         at.folders = {dir / "d1", dir / "d2"};
                         return std::string();
                       },
                   .seam = signal_then_fail_removal,
                   .status = 128 + SIGTERM,
                   .message = false}),
    [](const testing::TestParamInfo<FailedMove>& info) { return info.param.name; });

int fail_removal_and_undo(platform::MoveStep step) {
  return step == platform::MoveStep::remove_from || step == platform::MoveStep::undo ? EIO : 0;
}

// Where even the undo fails, the message goes on to say what was left where:
// FILE2's name holds the compared file, and FILE2's old file is kept under
// the private name given.
TEST(BytematchMove, FailedUndoTellsWhatWasLeftWhere) {
  TempDir dir;
  MoveSetup at;
  at.cwd = dir.path();
  at.file1 = "d1/a";
  at.file2 = "d2/b";
  dir.write(at.file1, "same\n");
  dir.write(at.file2, "same\n");
  struct stat compared {
  }, old2{};
  ASSERT_EQ(::stat((dir / at.file1).c_str(), &compared), 0);
  ASSERT_EQ(::stat((dir / at.file2).c_str(), &old2), 0);
  const RunResult r = move_in_child(at, fail_removal_and_undo);
  EXPECT_EQ(r.status, 1);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      r.err, m,
      std::regex("Cannot move d1/a to d2/b\r\n"
                 "d2/b now names the file of d1/a, and its old file is kept as "
                 "d2/(\\.bytetools-move-[0-9]+-0)\r\n")))
      << r.err;
  struct stat now2 {
  }, kept{};
  EXPECT_TRUE(::lstat((dir / at.file2).c_str(), &now2) == 0 && now2.st_ino == compared.st_ino);
  EXPECT_TRUE(::lstat((dir / ("d2/" + m[1].str())).c_str(), &kept) == 0 && kept.st_ino == old2.st_ino);
  EXPECT_EQ(names_in(dir / "d1"), std::set<std::string>{"a"});
  EXPECT_EQ(names_in(dir / "d2"), (std::set<std::string>{"b", m[1].str()}));
}

int signal_when_linked(platform::MoveStep step) {
  if (step == platform::MoveStep::linked) std::raise(SIGTERM);
  return 0;
}

// A signal inside a move that succeeds: the move is completed, and then the
// signal ends the run, with no temporary name left.
TEST(BytematchMove, SignalInsideTheWindowEndsTheRunAfterTheMove) {
  TempDir dir;
  MoveSetup at;
  at.cwd = dir.path();
  at.file1 = "d1/a";
  at.file2 = "d2/b";
  make_same_pair(dir, at.file1, at.file2);
  struct stat compared {};
  ASSERT_EQ(::stat((dir / at.file1).c_str(), &compared), 0);
  const RunResult r = move_in_child(at, signal_when_linked);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(r.err, "");
  struct stat now {};
  EXPECT_TRUE(::lstat((dir / at.file2).c_str(), &now) == 0 && now.st_ino == compared.st_ino);
  EXPECT_EQ(names_in(dir / "d1"), std::set<std::string>{});
  EXPECT_EQ(names_in(dir / "d2"), std::set<std::string>{"b"});
}

// FILE1's name taken from the compared file after the comparison and made
// a name of FILE2's file (a link to it, or a second hard link): the two
// names now lead to one file, but the file compared as FILE1 is another,
// so this is no file named twice. Nothing has moved, and the move says so.
TEST(BytematchMove, NameMadeOneWithFile2AfterTheReadIsNoMove) {
  for (const bool hard : {false, true}) {
    TempDir dir;
    make_same_pair(dir, "d1/a", "d2/b");
    const int fd1 = platform::open_read((dir / "d1/a").c_str());
    const int fd2 = platform::open_read((dir / "d2/b").c_str());
    ASSERT_TRUE(fd1 >= 0 && fd2 >= 0);
    const platform::FileId read2 = platform::file_id(fd2);
    ::close(fd2);
    struct stat compared {
    }, old2{};
    ASSERT_EQ(::fstat(fd1, &compared), 0);
    ASSERT_EQ(::stat((dir / "d2/b").c_str(), &old2), 0);
    std::filesystem::rename(dir / "d1/a", dir / "d1/c");
    ASSERT_EQ(
        hard ? ::link((dir / "d2/b").c_str(), (dir / "d1/a").c_str()) : ::symlink("../d2/b", (dir / "d1/a").c_str()),
        0);
    const std::string file1 = dir / "d1/a";
    const std::string file2 = dir / "d2/b";
    const platform::MoveOutcome m = bytematch::move_file1_to_file2(fd1, read2, file1.c_str(), file2.c_str());
    ::close(fd1);
    EXPECT_FALSE(m.moved) << (hard ? "hard link" : "symbolic link");
    struct stat now2 {
    }, now_c{};
    EXPECT_TRUE(::lstat(file2.c_str(), &now2) == 0 && now2.st_ino == old2.st_ino);
    EXPECT_TRUE(::lstat((dir / "d1/c").c_str(), &now_c) == 0 && now_c.st_ino == compared.st_ino);
    EXPECT_EQ(names_in(dir / "d1"), (std::set<std::string>{"a", "c"}));
    EXPECT_EQ(names_in(dir / "d2"), std::set<std::string>{"b"});
  }
}

// Sparse files reach past 2^31 and 2^32 at once; the counters and the
// reports must not wrap there. Both files hold zeros with newlines at the
// same few places below and beyond both limits, and FILE2 ends in an "A"
// where FILE1 has a zero; FILE1 may be longer by `extra` zeros.
constexpr long long kNewlines[] = {9, (1LL << 31) + 3, (1LL << 32) + 1};

// `size` is the length of b, and a gets `extra` bytes more. It must be greater than 2^32 + 2, so
// that the closing "A" lies beyond the last newline and all three newlines count in the reports.
void make_sparse_pair(const TempDir& dir, long long size, long long extra) {
  for (const char* name : {"a", "b"}) {
    const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ASSERT returns from this helper only, not from the test that called it. The helper must
    // therefore return void, and callers wrap it in ASSERT_NO_FATAL_FAILURE so as not to go on
    // with half-made files.
    ASSERT_GE(fd, 0);
    // Growing a file this way fills it with zeros that read as such but, on a file system with
    // sparse files, take no disk blocks.
    ASSERT_EQ(::ftruncate(fd, size + (name[0] == 'a' ? extra : 0)), 0);
    for (const long long at : kNewlines) ASSERT_EQ(::pwrite(fd, "\n", 1, at), 1);
    if (name[0] == 'b') {
      ASSERT_EQ(::pwrite(fd, "A", 1, size - 1), 1);
    }
    ::close(fd);
  }
}

// Memory stays what it is for two small files.
TEST(BytematchLarge, FilesOf5GiBDifferingInTheLastByte) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_sparse_pair(dir, 5LL << 30, 0));
  dir.write("small1", "x\ny");
  dir.write("small2", "x\nz");
  const RunResult r = run_tool("bytematch", {"a", "b"}, dir.path());
  EXPECT_EQ(r.out, "Difference at character 5368709120 (line 4)\r\n");
  EXPECT_EQ(r.status, 1);
  if (!through_runner()) {
    const RunResult small = run_tool("bytematch", {"small1", "small2"}, dir.path());
    EXPECT_EQ(small.out, "Difference at character 3 (line 2)\r\n");
    // Peak memory is compared with that of a run over two 3-byte files, allowing 2048 KB for
    // variation. Holding any large part of a 5 GiB file in memory would exceed this many times
    // over.
    EXPECT_LT(r.peak_memory_kb, small.peak_memory_kb + 2048);
  }
}

TEST(BytematchLarge, ListingAndStopBeyond32Bits) {
  // 4294967301, which a 32-bit counter would turn into 5.
  constexpr long long kBeyond = (1LL << 32) + 5;
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_sparse_pair(dir, kBeyond, 1));
  const RunResult r = run_tool("bytematch", {"-V", "a", "b"}, dir.path());
  // The last byte of b, the "A", is listed against a zero in a, and then b ends one byte before a
  // does. The position has ten digits and outgrows the column of eight, so no blanks stand before
  // it. All three newlines lie before the end of b, hence 3 lines.
  EXPECT_EQ(r.out, kHeader + "4294967301:  00   - 41 A\r\n" + stop("b", kBeyond, 3, "a"));
  EXPECT_EQ(r.status, 1);
}

// On a file system that ignores case, two spellings of one name are one
// file too, and the move must leave it alone (Windows programs only).
TEST(BytematchMove, SpellingsOfOneNameAreKept) {
  if (!foreign_runner()) GTEST_SKIP() << "case-insensitive names are a Windows matter";
  // Only a.txt is created. The first spelling differs in case and the second in its path, so
  // comparing the names as text would take each pair for two files.
  for (const auto& [first, second] : {std::pair{"A.TXT", "a.txt"}, std::pair{".\\a.txt", "a.txt"}}) {
    TempDir dir;
    dir.write("a.txt", "abc\n");
    const RunResult r = run_tool("bytematch", {"-mv", first, second}, dir.path());
    EXPECT_EQ(r.status, 0) << first;
    EXPECT_EQ(r.err, "") << first;
    EXPECT_EQ(dir.read("a.txt"), "abc\n") << first;
  }
}

// ---- agreement with the system's cmp ------------------------------------

struct CmpRun {
  // The exit status of the command, or -1 if it could not be started or did not end by exiting.
  int status;
  std::string out;
};

// Collects standard output only; a command whose messages go to stderr has to redirect them
// itself.
CmpRun run_shell(const std::string& cmd) {
  CmpRun r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  // Appends by count, so zero bytes in the output are kept.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int w = ::pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

// With standard output and standard error in one file, a message that
// follows the reports comes after all of them: here the listing of a
// FIFO's pairs, longer than any buffer, then the move that cannot be made.
TEST(BytematchMove, MessageComesAfterTheListing) {
  if (foreign_runner()) GTEST_SKIP() << "a FIFO as FILE1";
  TempDir dir;
  dir.write("b", kHundredThousand);
  const FifoWriter fifo(dir / "a", kHundredThousand);
  std::string command = "cd " + shell_quote(dir.path()) + " &&";
  for (const std::string& part : tool_command("bytematch", {"-VA", "-mv", "a", "b"})) {
    command += " " + shell_quote(part);
  }
  const CmpRun r = run_shell(command + " 2>&1");
  EXPECT_EQ(r.status, 1);
  const std::string message = "Cannot move a to b\r\n";
  ASSERT_GE(r.out.size(), message.size());
  EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message) << "the message is not the last line";
  EXPECT_EQ(r.out.find("Cannot move"), r.out.size() - message.size()) << "the message comes more than once";
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 100002);
}

// The move waits for the listing's writes still in flight, so that a
// reader that goes away while one is made ends the run before the names
// change, never in the middle of the move: here the reader pauses 600 KiB
// before the end of the listing, more than the pipe and the last block
// hold, and the names stay as they are until it reads on.
TEST(BytematchMove, WaitsForTheListingInFlight) {
  if (foreign_runner()) GTEST_SKIP() << "a pipe read in steps";
  TempDir dir;
  std::mt19937 rng(31);
  std::string data(200000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  dir.write("a", data);
  dir.write("b", data);
  const std::size_t listing = run_tool("bytematch", {"-VA", "a", "b"}, dir.path()).out.size();
  constexpr std::size_t kHeldBack = 600 * 1024;
  ASSERT_GT(listing, 3 * kHeldBack);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const std::vector<std::string> argv = tool_command("bytematch", {"-VA", "-mv", "a", "b"});
  const pid_t pid = start_program({argv[0], argv}, dir.path(), [&] {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
  });
  ::close(out[1]);
  std::string got;
  const auto read_up_to = [&](std::size_t limit) {
    char buf[65536];
    while (got.size() < limit) {
      const ssize_t n = ::read(out[0], buf, std::min(sizeof buf, limit - got.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  };
  read_up_to(listing - kHeldBack);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(std::filesystem::exists(dir / "a")) << "the move was made while the listing was still being written";
  read_up_to(std::numeric_limits<std::size_t>::max());
  ::close(out[0]);
  EXPECT_EQ(*program_status(pid), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  EXPECT_EQ(got.size(), listing);
}

TEST(BytematchAgreesWithCmp, RandomPairs) {
  if (run_shell("cmp --version 2>/dev/null").status != 0) GTEST_SKIP() << "no cmp on this system";
  TempDir dir;
  // LC_ALL=C keeps cmp's messages in the English wording that the patterns below look for.
  // Changing into the folder first lets cmp report the plain names a and b, which the STOP report
  // is compared with.
  const std::string in_dir = "cd " + shell_quote(dir.path()) + " && LC_ALL=C ";
  // A fixed seed, with plain remainders instead of the library's distributions, whose results
  // differ between implementations. The same round thus draws the same numbers in each run, and
  // the round number in a failure is enough to find the pair again.
  std::mt19937 rng(31337);
  // The length is given because the literal holds a zero byte and would otherwise be cut there.
  // Newlines are two of the eight entries, so line counts grow quickly.
  const std::string alphabet("aab\n\n\r\x00\xff", 8);
  for (int round = 0; round < 24; ++round) {
    std::string a;
    // At least one byte, as the remainders by n below need. The first twelve rounds stay at 400
    // bytes or less, the later ones go up to 300000.
    const std::size_t n = 1 + rng() % (round < 12 ? 400 : 300000);
    for (std::size_t i = 0; i < n; ++i) a += alphabet[rng() % alphabet.size()];
    std::string b = a;
    const int kind = round % 4;  // equal, one byte changed, several changed, prefix
    // Flipping one bit guarantees a changed byte: 'a' (0x61) becomes 'A' (0x41). A byte drawn from
    // the alphabet could equal the old one.
    if (kind == 1) b[rng() % n] ^= 0x20;
    if (kind == 2) {
      for (int c = 0; c < 20; ++c) b[rng() % n] = alphabet[rng() % alphabet.size()];
    }
    // Leaves 0 to n - 1 bytes, so the file is truly shorter and may be empty, a case that cmp
    // words differently.
    if (kind == 3) a.resize(rng() % n);
    if (round % 2 == 1) std::swap(a, b);
    dir.write("a", a);
    dir.write("b", b);
    const std::string where = "round " + std::to_string(round);

    // First difference: cmp's "byte N, line M" (or its EOF report).
    const CmpRun peer = run_shell(in_dir + "cmp a b 2>&1");
    const RunResult ours = run_tool("bytematch", {"a", "b"}, dir.path());
    std::smatch m;
    if (peer.status == 0) {
      EXPECT_EQ(ours.status, 0) << where << ": " << ours.out << ours.err;
      EXPECT_EQ(ours.out, "") << where;
    } else if (std::regex_search(peer.out, m, std::regex("differ: (byte|char) (\\d+), line (\\d+)"))) {
      EXPECT_EQ(ours.out, "Difference at character " + m[2].str() + " (line " + m[3].str() + ")\r\n") << where;
      EXPECT_EQ(ours.status, 1) << where;
    } else if (std::regex_search(peer.out, m, std::regex("EOF on (\\S+) after (byte|char) (\\d+), (in )?line (\\d+)"))) {
      // cmp counts the line it stopped in; the STOP report counts newlines.
      const long lines = std::stol(m[5].str()) - (m[4].matched ? 1 : 0);
      const std::string shorter = m[1].str();
      EXPECT_EQ(ours.out, stop(shorter, std::stol(m[3].str()), lines, shorter == "a" ? "b" : "a")) << where;
      EXPECT_EQ(ours.status, 1) << where;
    } else if (std::regex_search(peer.out, m, std::regex("EOF on (\\S+) which is empty"))) {
      const std::string shorter = m[1].str();
      EXPECT_EQ(ours.out, stop(shorter, 0, 0, shorter == "a" ? "b" : "a")) << where;
    } else {
      // A wording that none of the patterns knows fails the test, so a different cmp cannot make
      // the comparison pass unnoticed.
      ADD_FAILURE() << where << ": cmp said " << peer.out;
    }

    // Listing: the positions and bytes of cmp -l, which prints the position
    // in decimal and the two bytes in octal.
    const CmpRun list = run_shell(in_dir + "cmp -l a b 2>/dev/null");
    // Both listings are brought to one form, position and two hex values per line, and then
    // compared as text.
    std::string expected;
    std::regex line_re("\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\n");
    for (auto it = std::sregex_iterator(list.out.begin(), list.out.end(), line_re); it != std::sregex_iterator();
         ++it) {
      char buf[64];
      // The octal values are read in base 8: cmp's 141 becomes 61, the hex form of 'a'.
      std::snprintf(buf, sizeof buf, "%8s:  %02lx - %02lx\n", (*it)[1].str().c_str(),
                    std::stoul((*it)[2].str(), nullptr, 8), std::stoul((*it)[3].str(), nullptr, 8));
      expected += buf;
    }
    const RunResult listed = run_tool("bytematch", {"-V", "a", "b"}, dir.path());
    // Keep of each listed line the position and the two hex values.
    std::string got;
    // Matches pair lines only, so the header, the Match line and the STOP report drop out. The
    // character columns are passed over with a dot, which does not match \r or \n; that is enough
    // because the listing shows bytes below a blank as blanks. "       3:  63 c - 64 d" leaves "
    // 3:  63 - 64".
    std::regex ours_re(" *(\\d+):  ([0-9a-f]{2}) . - ([0-9a-f]{2}) .\r\n");
    for (auto it = std::sregex_iterator(listed.out.begin(), listed.out.end(), ours_re); it != std::sregex_iterator();
         ++it) {
      char buf[64];
      std::snprintf(
          buf, sizeof buf, "%8s:  %s - %s\n", (*it)[1].str().c_str(), (*it)[2].str().c_str(), (*it)[3].str().c_str());
      got += buf;
    }
    EXPECT_EQ(got, expected) << where;
    // Unequal bytes alone do not fail a listing; only a difference in length does.
    EXPECT_EQ(listed.status, a.size() == b.size() ? 0 : 1) << where;
  }
}

}  // namespace
}  // namespace bytetools::test
