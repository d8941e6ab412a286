// vizenc through the built program: usage screen, messages, statuses, the
// width syntax, line folding in both layouts, standard input in text mode,
// and the round trip through vizdec.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden.hpp"
#include "harness.hpp"

namespace bytetools::test {
namespace {

const std::string& kUsage = golden::kVizencUsage;

// Joins n copies of s; n of zero or less gives an empty string.
std::string rep(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
// n must not be negative, since the cast would turn it into an enormous length.
std::string a(int n) { return std::string(static_cast<std::size_t>(n), 'a'); }

// A -cstr value of 80 characters, which the Messages table expects to be refused as too long.
const std::string k80(80, 'n');
// Holds a CR LF pair, a lone CR and a Ctrl-Z followed by more data, so text-mode and byte-for-byte
// reading give different results. The literal is split so that e and f are not read as part of the
// hex escape.
const std::string kMixed =
    "ab\r\nc\rd\x1a"
    "ef";

// A row that encodes the file t with the given options; stdout is text mode.
CliCase enc(std::string name, std::vector<std::string> opts, std::string data, std::string lines) {
  // The file name goes last, so an option in opts that takes a value must bring it along, or it
  // would take t as its value.
  opts.push_back("t");
  return CliCase{
      .name = std::move(name), .args = std::move(opts), .files = {{"t", std::move(data)}}, .out = crlf(lines)};
}
// The expected error text is the message followed directly by the usage screen, so message must
// end in its own line feed. These rows create no files: names such as t or a in args stand for
// nothing on disk, and the complaint must be about the arguments.
CliCase fails(std::string name, std::vector<std::string> args, std::string message) {
  return CliCase{.name = std::move(name), .args = std::move(args), .err = message + kUsage, .status = 1};
}

// All the tables below share this fixture and body. Each has its own prefix, so a row name such as
// WidthZero may appear in two tables.
class VizencCli : public testing::TestWithParam<CliCase> {};
TEST_P(VizencCli, Case) { check_case("vizenc", GetParam()); }

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique within one table.
std::string case_name(const testing::TestParamInfo<CliCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Streams, VizencCli,
    testing::Values(
        CliCase{.name = "NoArgumentsReadsStdinInTextMode", .in = Stdin::file(kMixed), .out = crlf("ab^N\nc^Rd\n")},
        enc("NamedFileReadByteForByte", {}, kMixed, "ab^R^N\nc^Rd^1aef\n"),
        CliCase{.name = "OutputFileIsExact",
                .args = {"t", "-o", "out"},
                .files = {{"t", "a\nb"}},
                .after = {{"out", "a^N\nb\n"}}},
        CliCase{.name = "AttachedOutputName",
                .args = {"-oout", "t"},
                .files = {{"t", "a\nb"}},
                .after = {{"out", "a^N\nb\n"}}},
        CliCase{.name = "EmptyInputWritesNothing",
                .args = {"t", "-o", "out"},
                .files = {{"t", ""}},
                .after = {{"out", ""}}}),
    case_name);

// A value that begins with a dash still belongs to the option before it, so -w followed by a lone
// dash is a bad number and not an invalid option. Arguments are counted from 1, which makes the
// long -cstr value argument 2. With several mistakes only the leftmost is reported: -q hides the
// missing number after -w.
INSTANTIATE_TEST_SUITE_P(
    Messages, VizencCli,
    testing::Values(
        fails("InvalidOption", {"-x"}, "Invalid option:  -x\n"), fails("LoneDash", {"-"}, "Invalid option:  -\n"),
        fails("UnknownCWord", {"-cstring", "x"}, "Invalid option:  -cstring\n"),
        fails("BareC", {"-c"}, "Invalid option:  -c\n"), fails("GlWithTail", {"-glx"}, "Invalid option:  -glx\n"),
        fails("CaseSensitive", {"-W80"}, "Invalid option:  -W80\n"),
        fails("SecondName", {"a", "b"}, "Invalid option:  b\n"),
        fails("CstrLast", {"t", "-cstr"}, "No STRING after -cstr option.\n"),
        fails("CindLast", {"-cont", "-cind"}, "No STRING after -cind option.\n"),
        fails("WidthLast", {"-w"}, "No number specified after -w option.\n"),
        fails("OutputLast", {"t", "-o"}, "No file name specified after -o option.\n"),
        fails("WidthWithoutDigit", {"-wx"}, "Bad number after -w option.\n"),
        fails("WidthEmpty", {"-w", ""}, "Bad number after -w option.\n"),
        fails("WidthSignOnly", {"-w", "-"}, "Bad number after -w option.\n"),
        fails("FirstErrorOnly", {"-q", "-w"}, "Invalid option:  -q\n"),
        fails("CstrValueOf80", {"-cstr", k80}, "Argument 2 is too long.\n")),
    case_name);

// An escape moves whole to the next line when it does not fit. At the default width of 79, 77
// letters and ^N fill the line exactly, while 78 letters push ^N onto a line of its own. The width
// wraps to 16 signed bits: 65616 becomes 80 and 40000 becomes -25536. At zero or below a line end
// comes before every escape, even on an empty line, so the output starts with one.
INSTANTIATE_TEST_SUITE_P(
    Plain, VizencCli,
    testing::Values(
        enc("Abc", {}, "abc", "abc\n"), enc("AbcNewline", {}, "abc\n", "abc^N\n"),
        enc("CarriageReturnNewline", {}, "a\r\n", "a^R^N\n"),
        enc("Escapes", {}, std::string("\t\f\x0b^\x7f\x80\xff ~", 9) + '\0', "^T^F^0b^^^7f^80^ff ~^00\n"),
        enc("Width79Line77", {}, a(77) + "\n", a(77) + "^N\n"),
        enc("Width79Line78", {}, a(78) + "\n", a(78) + "\n^N\n"),
        enc("Width79Line80", {}, a(80) + "\n", a(79) + "\na^N\n"),
        enc("EscapeNotSplit", {}, a(78) + "\x80", a(78) + "\n^80\n"),
        enc("WidthTrailingJunk", {"-w80x"}, a(80), a(80) + "\n"),
        enc("WidthSpaceAndPlus", {"-w", " +80"}, a(80), a(80) + "\n"),
        enc("WidthAfterABlank", {"-w", " 5"}, "abcdefgh", "abcde\nfgh\n"),
        enc("WidthAfterATab", {"-w", "\t5"}, "abcdefgh", "abcde\nfgh\n"),
        enc("WidthModulo65536", {"-w65616"}, a(80), a(80) + "\n"), enc("WidthZero", {"-w0"}, "a\nb", "\na\n^N\n\nb\n"),
        enc("WidthNegative", {"-w-5"}, "ab", "\na\nb\n"),
        enc("WidthNegativeNextArgument", {"-w", "-5"}, "ab", "\na\nb\n"),
        enc("Width40000IsBelowZero", {"-w40000"}, "ab", "\na\nb\n"), enc("Width3", {"-w3"}, "ab\x80", "ab\n^80\n"),
        enc("Width32767", {"-w32767"}, a(40000), a(32767) + "\n" + a(7233) + "\n"),
        enc("PlainByDefault", {}, "a!&*?[]", "a!&*?[]\n"), enc("Gl", {"-gl"}, "a!&*?[]", "a^!^&^*^?^[^]\n"),
        enc("GlThenNogl", {"-gl", "-nogl"}, "!]", "!]\n"), enc("NoglThenGl", {"-nogl", "-gl"}, "!]", "^!^]\n"),
        CliCase{.name = "OptionAfterName", .args = {"t", "-gl"}, .files = {{"t", "?"}}, .out = crlf("^?\n")},
        enc("StringsWithoutContChangeNothing", {"-cstr", "X", "-cind", "Y", "-w3"}, "abcd\r\t", "abc\nd^R\n^T\n")),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Continued, VizencCli,
    testing::Values(
        enc("CarriageReturnNewlineIsALineEnd", {"-cont"}, "a\r\nb\r\r\n", "a\nb\n"),
        // The newline clears the carriage return before it: no "^R" comes
        // later, also not before a tab.
        enc("NewlineClearsTheCarriageReturn", {"-cont"}, "a\r\nb\tc", "a\nb\tc\n"),
        enc("CarriageReturnBeforeByte", {"-cont"}, "\rx", "^Rx\n"),
        enc("CarriageReturnRun", {"-cont"}, "\r\r\rx", "^Rx\n"), enc("CarriageReturnAtEnd", {"-cont"}, "x\r", "x\n"),
        enc("OnlyCarriageReturn", {"-cont"}, "\r", ""),
        enc("CarriageReturnNotCounted", {"-cont", "-w5"}, "abc\rde", "abc^Rde\n"),
        enc("CarriageReturnFoldsWithItsLength", {"-cont", "-w5"}, "abcd\re", "abcd \\\n    ^Re\n"),
        enc("CarriageReturnFollowsItsByte", {"-cont", "-w6"}, "abcd\r\x80", "abcd \\\n    ^R^80\n"),
        enc("EmptyDataLines", {"-cont"}, "\n\n", "\n\n"), enc("Line77", {"-cont"}, a(77) + "\n", a(77) + "\n"),
        enc("Line78", {"-cont"}, a(78) + "\nb", a(78) + " \\\n    \nb\n"),
        enc("Line79", {"-cont"}, a(79) + "\n", a(79) + " \\\n    \n"),
        enc("Line80", {"-cont"}, a(80), a(79) + " \\\n    a\n"), enc("TabAtColumn0", {"-cont", "-w9"}, "\tx", "\tx\n"),
        enc("TabReachesEight", {"-cont", "-w8"}, "\tx", "\t \\\n    x\n"),
        enc("TabAtColumn78", {"-cont"}, a(78) + "\ty", a(78) + "\t \\\n    y\n"),
        enc("TabStopsCountTheIndent", {"-cont", "-w10"}, a(10) + "\tz", a(10) + " \\\n    \tz\n"),
        enc("WidthZero", {"-cont", "-w0"}, "ab", " \\\n    a \\\n    b\n"),
        enc("EmptyStrings", {"-cont", "-cstr", "", "-cind", "", "-w3"}, "abcdef", "abc\ndef\n"),
        // After a fold with an empty indent the line holds nothing, and a
        // carriage return at the end gives nothing either.
        enc("EmptyIndentFoldBeforeFinalCarriageReturn", {"-cont", "-cind", "", "-w3"}, "abc\r", "abc \\\n"),
        enc("EmptyIndentFoldBeforeCarriageReturn", {"-cont", "-cind", "", "-w3"}, "abc\rd", "abc \\\n^Rd\n"),
        // A carriage return that ends a buffer waits for the byte after it
        // in the next one: a named file read 64 KiB at a time, and standard
        // input whose first read ends right after a carriage return (its
        // text-mode reading holds back a last CR, so the first run of bytes
        // ends in the one before). Each gives what one whole run gives.
        enc("CarriageReturnEndsTheFirstBuffer", {"-cont", "-cind", "", "-w32767"}, a(65535) + "\rx",
            a(32767) + " \\\n" + a(32767) + " \\\na^Rx\n"),
        enc("CarriageReturnEndsTheFirstBufferBeforeALineFeed", {"-cont", "-cind", "", "-w32767"}, a(65535) + "\r\nb",
            a(32767) + " \\\n" + a(32767) + " \\\na\nb\n"),
        CliCase{.name = "CarriageReturnsEndTheFirstRead",
                .args = {"-cont"},
                .in = Stdin::pipe_split("ab\r\rx", 4),
                .out = crlf("ab^Rx\n")},
        CliCase{.name = "CarriageReturnsEndTheFirstReadBeforeALineFeed",
                .args = {"-cont"},
                .in = Stdin::pipe_split("ab\r\r\nc", 4),
                .out = crlf("ab\nc\n")},
        CliCase{.name = "CarriageReturnEndsTheFirstReadAfterAFold",
                .args = {"-cont", "-cind", "", "-w3"},
                .in = Stdin::pipe_split("abc\r\rd", 5),
                .out = crlf("abc \\\n^Rd\n")},
        CliCase{.name = "CarriageReturnsEndTheInputAfterAFold",
                .args = {"-cont", "-cind", "", "-w3"},
                .in = Stdin::pipe_split("abc\r\r", 4),
                .out = crlf("abc \\\n")},
        enc("StringsTakeDashValues", {"-cont", "-cstr", "-w", "-cind", "-o", "-w3"}, "abcd", "abc-w\n-od\n"),
        // A line feed in either string is a line end like any other: CR LF
        // on standard output, LF in a named file; the indent's columns are
        // its length as given.
        enc("LineFeedsInTheStrings", {"-cont", "-cstr", "<\n", "-cind", "\n>", "-w3"}, "abcde",
            "abc<\n\n\n>d<\n\n\n>e\n"),
        CliCase{.name = "LineFeedsInTheStringsToAFile",
                .args = {"-cont", "-cstr", "<\n", "-cind", "\n>", "-w3", "t", "-o", "out"},
                .files = {{"t", "abcd"}},
                .after = {{"out", "abc<\n\n\n>d\n"}}},
        // At width 4 the indent's two columns leave room for two bytes, on
        // standard output, where its line feed goes out as CR LF, as well.
        enc("LineFeedsInTheStringsAtWidth4", {"-cont", "-cstr", "<\n", "-cind", "\n>", "-w4"}, "abcdefgh",
            "abcd<\n\n\n>ef<\n\n\n>gh\n"),
        CliCase{.name = "LineFeedsInTheStringsAtWidth4ToAFile",
                .args = {"-cont", "-cstr", "<\n", "-cind", "\n>", "-w4", "t", "-o", "out"},
                .files = {{"t", "abcdefgh"}},
                .after = {{"out", "abcd<\n\n\n>ef<\n\n\n>gh\n"}}},
        enc("LongContinuationTakenWhole", {"-cont", "-w3", "-cstr", " <<< the line goes on below >>>"}, "abcd",
            "abc <<< the line goes on below >>>\n    d\n"),
        enc("CarriageReturnsAtWidth32767", {"-cont", "-w32767"}, rep("\rx", 40000),
            rep("^Rx", 32766) + " \\\n    " + rep("^Rx", 7234) + "\n"),
        // A tab may take the column past the largest width; folding goes on.
        enc("TabsAtWidth32767", {"-cont", "-w32767"}, rep("\t", 4096 + 4096 + 100),
            rep("\t", 4096) + " \\\n    " + rep("\t", 4096) + " \\\n    " + rep("\t", 100) + "\n")),
    case_name);

// Splits plain-layout text into its escapes, line by line; an escape cut by
// a line end fails the test.
std::vector<std::vector<std::string>> escapes_by_line(const std::string& text) {
  // One line is open from the start, so empty text ends with a single empty line, which is popped
  // below to give no lines.
  std::vector<std::vector<std::string>> lines(1);
  // No step in the loop header: each pass moves on by one line end or by the length of one escape.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      lines.emplace_back();
      ++i;
      continue;
    }
    std::size_t n = 1;
    if (text[i] == '^') {
      // A digit or a lower-case a to f after the caret means a hex escape of three characters,
      // such as ^0b; anything else makes a pair, such as ^N or ^F. A caret at the very end is
      // still a valid read, since indexing a std::string at its size gives a zero character.
      n = (text[i + 1] >= '0' && text[i + 1] <= '9') || (text[i + 1] >= 'a' && text[i + 1] <= 'f') ? 3 : 2;
    }
    const std::string e = text.substr(i, n);
    // The piece is cut out by length alone, so a line end inside an escape ends up in e and is
    // caught here.
    EXPECT_EQ(e.find('\n'), std::string::npos) << "escape split at offset " << i;
    lines.back().push_back(e);
    i += n;
  }
  // The last line end opens one more line, which must have stayed empty and is not part of the
  // result.
  EXPECT_TRUE(lines.back().empty()) << "text ends in a line end";
  lines.pop_back();
  return lines;
}

// Every line holds at most WIDTH characters, and a line that ends without
// "^N" was ended only because the next escape did not fit.
void expect_folded(const std::string& text, std::size_t width) {
  const auto lines = escapes_by_line(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t len = 0;
    for (const auto& e : lines[i]) len += e.size();
    // A fatal assertion leaves only this helper; the calling test goes on to decode the text.
    ASSERT_LE(len, width) << "line " << i;
    // The last line is exempt because the data may simply have run out. The empty check comes
    // first, as back() needs an element.
    if (i + 1 < lines.size() && (lines[i].empty() || lines[i].back() != "^N")) {
      ASSERT_FALSE(lines[i + 1].empty()) << "line " << i + 1;
      // At width 79, a line of 78 characters followed by ^N passes, since 80 is over the limit;
      // followed by a plain letter it would fail, since 79 still fits.
      ASSERT_GT(len + lines[i + 1].front().size(), width) << "line " << i << " ended early";
    }
  }
}

TEST(VizencRoundTrip, ByteForByteThroughVizdec) {
  std::vector<std::string> inputs;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  inputs.push_back(all);
  std::mt19937 rng(20240603);
  const std::string special = "\n\r\r^^\t!]a";
  // The largest size is past 65536 bytes, so a named file read 64 KiB at a time needs more than
  // one read.
  for (std::size_t size : {1u, 777u, 70000u}) {
    std::string data;
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned r = rng();
      // One draw serves twice: the low bit chooses between the troublesome characters and an
      // arbitrary byte, and the higher bits supply the index or the byte itself.
      data += (r & 1) ? special[(r >> 1) % special.size()] : static_cast<char>(r >> 8);
    }
    inputs.push_back(data);
  }

  TempDir dir;
  // 3 is the smallest width that can hold a hex escape such as ^80, so the limit in expect_folded
  // can be met at each of these widths.
  for (const std::string width : {"3", "79", "1000", "32767"}) {
    for (const bool gl : {false, true}) {
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        // Names the combination in any failure below, including those raised inside the helpers.
        SCOPED_TRACE("width " + width + (gl ? " -gl" : "") + " input " + std::to_string(k));
        dir.write("in", inputs[k]);
        std::vector<std::string> args = {"in", "-o", "enc", "-w", width};
        if (gl) args.push_back("-gl");
        const RunResult e = run_tool("vizenc", args, dir.path());
        // Stops the test here if the encoder failed, before its output is read and the result
        // dereferenced.
        ASSERT_EQ(e.status, 0) << e.err;
        const std::string text = *dir.read("enc");
        expect_folded(text, std::stoul(width));
        const RunResult d = run_tool("vizdec", {"enc", "-o", "dec"}, dir.path());
        ASSERT_EQ(d.status, 0) << d.err;
        // Compared as a plain condition so that a mismatch does not print tens of thousands of raw
        // bytes.
        EXPECT_TRUE(*dir.read("dec") == inputs[k]);
      }
    }
  }
}

// Peak resident memory of one run of vizenc, in kilobytes.
long peak_memory_kb(const std::vector<std::string>& args, const std::string& cwd) {
  // Standard output goes to the null device, and callers pass -o /dev/null as well, so the encoded
  // text is not kept anywhere.
  const RunResult r = run_tool("vizenc", args, cwd, {.stdout_path = "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.peak_memory_kb;
}

TEST(VizencMemory, DoesNotGrowWithTheInput) {
  if (through_runner()) GTEST_SKIP();
  TempDir dir;
  // 16 MiB of random bytes from a fixed seed, the same on each run.
  std::string big(16u << 20, '\0');
  std::mt19937 rng(7);
  for (char& c : big) c = static_cast<char>(rng());
  dir.write("big", big);
  // The small file is the first 64 KiB of the big one, so the two runs differ in length and not in
  // the kind of data.
  dir.write("small", big.substr(0, 64 << 10));
  // An ordinary width and the largest one, so that memory which depends on the line length is
  // present in both runs being compared.
  for (const char* width : {"79", "32767"}) {
    const long small = peak_memory_kb({"small", "-o", "/dev/null", "-w", width}, dir.path());
    const long large = peak_memory_kb({"big", "-o", "/dev/null", "-w", width}, dir.path());
    // The allowance of 2048 KB absorbs small variations between runs, yet is far below the 16 MiB
    // of the big file, so an encoder that held its whole input would fail.
    EXPECT_LT(large, small + 2048) << "width " << width;
  }
}

}  // namespace
}  // namespace bytetools::test
