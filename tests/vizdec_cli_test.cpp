// vizdec through the built program: usage screen, messages, statuses,
// standard input and output in text mode, and exact bytes with -o.
#include <string>

#include <gtest/gtest.h>

#include "golden.hpp"
#include "harness.hpp"

namespace bytetools::test {
namespace {

const std::string& kUsage = golden::kVizdecUsage;

// Decodes to kBytes: "^N" gives a line feed, "^R" a carriage return, "^00" and "^ff" the bytes 0
// and 255. The three raw line feeds only fold the text and yield nothing.
const std::string kText = "ab^N\ncd^R^N\n^00^ff\n";  // escaped text as vizenc writes it
// The zero byte is added as a char, since a string built from a plain literal would end at it.
const std::string kBytes = std::string("ab\ncd\r\n") + '\0' + "\xff";

class VizdecCli : public testing::TestWithParam<CliCase> {};
TEST_P(VizdecCli, Case) { check_case("vizdec", GetParam()); }

// Standard output puts a CR before each LF, even after a decoded CR, so "cd\r\n" is expected as
// "cd\r\r\n"; with -o the bytes must equal kBytes. In InputReadInTextMode the CR LF pairs become
// LF, the decoder drops the lone CR, and 0x1a ends the input, so "ef" never reaches the output.
// Its literal is split after \x1a because "e" and "f" would otherwise be read as more hex digits.
// SecondName supplies file "a", so the complaint can only be about "b". The row names become test
// names, so they must be unique and hold no spaces or dashes.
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
        CliCase{.name = "InputReadInTextMode",
                .args = {"t.viz", "-o", "out"},
                .files = {{"t.viz",
                           "a\r\nb\rc^\r\nd\x1a"
                           "ef"}},
                .after = {{"out", "abc\nd"}}},  // "^" CR LF is "^" LF, a newline
        CliCase{.name = "EmptyInputMakesEmptyFile",
                .args = {"-o", "out", "t.viz"},
                .files = {{"t.viz", "\r\n\n"}},
                .after = {{"out", ""}}},
        CliCase{.name = "StdinFromFile", .args = {"-o", "out"}, .in = Stdin::file(kText), .after = {{"out", kBytes}}},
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
        CliCase{.name = "FirstErrorOnly", .args = {"-q", "-o"}, .err = "Invalid option:  -q\n" + kUsage, .status = 1}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

}  // namespace
}  // namespace bytetools::test
