// vizdec through the built program: usage screen, messages, statuses,
// standard input and output in text mode, and exact bytes with -o.
#include <string>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace bytetools::test {
namespace {

const std::string kUsage =
    "\n"
    "Takes a file produced by VIZENC or VIZENCODE which contains escapes\n"
    "for non-printable characters, and turns it back into a binary file.\n"
    "\n"
    "Usage:  vizdec  INPUT-FILE  OPTION\n"
    "\n"
    "where the only OPTION is:\n"
    "\n"
    "-o OUTPUT-FILE    default is standard output (be sure to use this\n"
    "                  option with binary files to avoid extra ^R chars)\n"
    "\n"
    "    The option can come before input file name.  If the input file name\n"
    "    is omitted, standard input is assumed; however, -o is then required.\n"
    "\n";

const std::string kText = "ab^N\ncd^R^N\n^00^ff\n";  // escaped text as vizenc writes it
const std::string kBytes = std::string("ab\ncd\r\n") + '\0' + "\xff";
const std::string k79(79, 'n');
const std::string k80(80, 'n');

class VizdecCli : public testing::TestWithParam<CliCase> {};
TEST_P(VizdecCli, Case) { check_case("vizdec", GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Table, VizdecCli,
    testing::Values(
        CliCase{.name = "NoArgumentsShowsUsage", .in = Stdin::file(kText), .err = kUsage, .status = 1},
        CliCase{.name = "FileToStdoutAddsCrBeforeLf",
                .args = {"t.viz"},
                .files = {{"t.viz", kText}},
                .out = "ab\r\ncd\r\r\n" + std::string(1, '\0') + "\xff"},
        CliCase{.name = "FileToOutputFileIsExact",
                .args = {"t.viz", "-o", "out"},
                .files = {{"t.viz", kText}},
                .after = {{"out", kBytes}}},
        CliCase{.name = "AttachedOutputName",
                .args = {"-oout", "t.viz"},
                .files = {{"t.viz", kText}},
                .after = {{"out", kBytes}}},
        CliCase{.name = "OutputNamedLikeAnOption",
                .args = {"-o", "-w", "t.viz"},
                .files = {{"t.viz", "x"}},
                .after = {{"-w", "x"}}},
        CliCase{.name = "InputReadInTextMode",
                .args = {"t.viz", "-o", "out"},
                .files = {{"t.viz", "a\r\nb\rc^\r\nd\x1a" "ef"}},
                .after = {{"out", "abc\nd"}}},  // "^" CR LF is "^" LF, a newline
        CliCase{.name = "EmptyInputMakesEmptyFile",
                .args = {"-o", "out", "t.viz"},
                .files = {{"t.viz", "\r\n\n"}},
                .after = {{"out", ""}}},
        CliCase{.name = "StdinFromFile", .args = {"-o", "out"}, .in = Stdin::file(kText), .after = {{"out", kBytes}}},
        CliCase{.name = "StdinFromPipe", .args = {"-o", "out"}, .in = Stdin::pipe(kText), .after = {{"out", kBytes}}},
        CliCase{.name = "StdinNotAtStart",
                .args = {"-o", "out"},
                .in = Stdin::file(kText, 2),
                .err = kUsage,
                .status = 1,
                .after = {{"out", std::nullopt}}},
        CliCase{.name = "StdinTerminal",
                .args = {"-o", "out"},
                .in = Stdin::terminal(),
                .err = kUsage,
                .status = 1,
                .after = {{"out", std::nullopt}},
                .native_only = true},
        CliCase{.name = "StdinNullDeviceIsEmpty", .args = {"-o", "out"}, .after = {{"out", ""}}, .native_only = true},
        CliCase{.name = "StdinClosed",
                .args = {"-o", "out"},
                .in = Stdin::closed(),
                .err = kUsage,
                .status = 1,
                .after = {{"out", std::nullopt}},
                .native_only = true},
        CliCase{.name = "StdinReadError",
                .args = {"-o", "out"},
                .in = Stdin::write_only(),
                .err = "Error reading standard input\n",
                .status = 1,
                .after = {{"out", ""}}},
        CliCase{.name = "InvalidOption", .args = {"-x"}, .err = "Invalid option:  -x\n" + kUsage, .status = 1},
        CliCase{.name = "LoneDash", .args = {"-"}, .err = "Invalid option:  -\n" + kUsage, .status = 1},
        CliCase{.name = "SecondName",
                .args = {"a", "b"},
                .files = {{"a", "x"}},
                .err = "Invalid option:  b\n" + kUsage,
                .status = 1},
        CliCase{.name = "OutputOptionLast",
                .args = {"t.viz", "-o"},
                .files = {{"t.viz", "x"}},
                .err = "No file name specified after -o option.\n" + kUsage,
                .status = 1},
        CliCase{.name = "FirstErrorOnly", .args = {"-q", "-o"}, .err = "Invalid option:  -q\n" + kUsage, .status = 1},
        CliCase{.name = "ArgumentOf79Accepted", .args = {k79, "-o", "out"}, .files = {{k79, "^41"}}, .after = {{"out", "A"}}},
        CliCase{.name = "ArgumentOf80Rejected",
                .args = {"t.viz", k80},
                .err = "Argument 2 is too long.\n" + kUsage,
                .status = 1},
        CliCase{.name = "OutputValueOf80Rejected",
                .args = {"t.viz", "-o", k80},
                .err = "Argument 3 is too long.\n" + kUsage,
                .status = 1},
        CliCase{.name = "MissingInputCreatesNoOutput",
                .args = {"missing", "-o", "out"},
                .files = {{"out", "keep"}},
                .err = "Cannot open INPUT-FILE:  missing\n" + kUsage,
                .status = 1,
                .after = {{"out", "keep"}}},
        CliCase{.name = "EmptyNameIsAName",
                .args = {""},
                .err = "Cannot open INPUT-FILE:  \n" + kUsage,
                .status = 1},
        CliCase{.name = "DirectoryAsInput",
                .args = {".", "-o", "out"},
                .err = "Cannot open INPUT-FILE:  .\n" + kUsage,
                .status = 1,
                .after = {{"out", std::nullopt}}},
        CliCase{.name = "UncreatableOutput",
                .args = {"t.viz", "-o", "no/such/out"},
                .files = {{"t.viz", "x"}},
                .err = "Cannot open OUTPUT-FILE:  no/such/out\n" + kUsage,
                .status = 1},
        CliCase{.name = "FullDiskOutput",
                .args = {"t.viz", "-o", "/dev/full"},
                .files = {{"t.viz", "x"}},
                .err = "Error writing /dev/full\n",
                .status = 1},
        CliCase{.name = "FullDiskStdout",
                .args = {"t.viz"},
                .files = {{"t.viz", "x"}},
                .stdout_to = "/dev/full",
                .err = "Error writing standard output\n",
                .status = 1}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// An output that is the input itself is refused before it is emptied.
INSTANTIATE_TEST_SUITE_P(
    SameFile, VizdecCli,
    testing::Values(
        CliCase{.name = "OutputIsTheInput",
                .args = {"f", "-o", "f"},
                .files = {{"f", "precious^N\n"}},
                .err = "Cannot open OUTPUT-FILE:  f\n" + kUsage,
                .status = 1,
                .after = {{"f", "precious^N\n"}}},
        // Under Wine a standard input handed over from the host has no volume,
        // so its identity cannot be compared there.
        CliCase{.name = "OutputIsStandardInput",
                .args = {"-o", "f"},
                .in = Stdin::from_folder("f"),
                .files = {{"f", "precious^N\n"}},
                .err = "Cannot open OUTPUT-FILE:  f\n" + kUsage,
                .status = 1,
                .after = {{"f", "precious^N\n"}},
                .native_only = true},
        CliCase{.name = "OutputIsAnotherFile",
                .args = {"f", "-o", "g"},
                .files = {{"f", "precious^N\n"}, {"g", "old content"}},
                .after = {{"f", "precious^N\n"}, {"g", "precious\n"}}},
        // Standard output that is the input: the program would read what it
        // writes until the disk is full, or write over what it has to read.
        // Under Wine standard output handed over from the host has no volume,
        // as standard input has none, so these rows are native.
        CliCase{.name = "StandardOutputAppendsToTheInput",
                .args = {"f"},
                .files = {{"f", "precious^N\n"}},
                .stdout_to = "f",
                .stdout_as = Redirect::append,
                .err = "Cannot open OUTPUT-FILE:  standard output\n" + kUsage,
                .status = 1,
                .after = {{"f", "precious^N\n"}},
                .native_only = true},
        CliCase{.name = "StandardOutputWritesOverTheInput",
                .args = {"f"},
                .files = {{"f", "precious^N\n"}},
                .stdout_to = "f",
                .stdout_as = Redirect::read_write,
                .err = "Cannot open OUTPUT-FILE:  standard output\n" + kUsage,
                .status = 1,
                .after = {{"f", "precious^N\n"}},
                .native_only = true},
        // With -o, standard output is not written, and may be any file.
        CliCase{.name = "StandardInputWithStandardOutputOnIt",
                .args = {"-o", "out"},
                .in = Stdin::from_folder("f"),
                .files = {{"f", "precious^N\n"}},
                .stdout_to = "f",
                .stdout_as = Redirect::append,
                .after = {{"f", "precious^N\n"}, {"out", "precious\n"}}}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

}  // namespace
}  // namespace bytetools::test
