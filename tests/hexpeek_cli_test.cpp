// hexpeek and ebcpeek through the built program: the layouts to the byte,
// options and numbers, messages and open order, standard input, the
// invocation name, and the hex bytes read back by the system's xxd.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden.hpp"
#include "harness.hpp"

extern char** environ;

namespace bytetools::test {
namespace {

// Expected output is compared to the byte, so long runs of blanks are written as counts that can
// be worked out. In the 16-byte layout 37 characters lie between the address and the bar: three
// bytes take 7 of them with their separator, which leaves 30.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The program's name is a parameter because the usage text shows the name it was invoked by: the
// tests below also ask for it with ebcpeek and with an empty name.
std::string usage(const std::string& name) { return golden::hexpeek_usage(name); }
// Has LF line ends, unlike the expected output below: check_case passes expected error text
// through crlf before it compares, so a CR written here would come out doubled.
const std::string kUsage = usage("hexpeek");

// Expected standard output is compared as it stands, so these strings must carry their own CR LF.
const std::string kHeader = "DecAddr        +4       +8       +12 (c)   |ASCII Equiv or .| HexAddr\r\n";
// The hex-only layouts hold 32 bytes a line, hence column marks up to +28. The -xx header counts
// the same columns in hex, so its last mark is +1c.
const std::string kHeaderXd = "DecAddr        +4       +8       +12      +16      +20      +24      +28\r\n";
const std::string kHeaderXx = "HexAddr        +4       +8       +c       +10      +14      +18      +1c\r\n";

const std::string kAbc = "ABC";
// Twenty bytes make one full 16-byte line and a short one of four, so one input covers both the
// full and the padded form.
const std::string kAtoT = "ABCDEFGHIJKLMNOPQRST";
// Chosen so that the two character tables disagree: the column reads ABC a.^| as EBCDIC and
// ...@.J_j as ASCII. A row that used the wrong table cannot pass by chance.
const std::string kEbcdic8 = "\xc1\xc2\xc3\x40\x81\x4a\x5f\x6a";
// The bytes 0x41 to 0x68, both included, are 40: one full 32-byte line and 8 bytes on a second.
// Each byte differs from the others, so a lost or swapped one shows.
const std::string k40 = [] {
  std::string s;
  for (char c = 0x41; c <= 0x68; ++c) s += c;
  return s;
}();

// Lines worked out by hand, with the blanks each layout puts where a byte is absent.
const std::string kAbcLine = "     0 414243" + blanks(30) + "|ABC" + blanks(13) + "| 00000\r\n";
const std::string kAtoPLine = "     0 41424344 45464748 494a4b4c 4d4e4f50 |ABCDEFGHIJKLMNOP| 00000\r\n";
// The second line of the 20-byte input. Its address is 16 at the left in decimal and 00010 at the
// right in hex. One group with its separator takes 9 of the 37 characters, which leaves 28 blanks.
const std::string kQtoTLine = "    16 51525354" + blanks(28) + "|QRST" + blanks(12) + "| 00010\r\n";
// A start inside a line does not move the line: it still begins at a multiple of 16, and the bytes
// before the start are left blank. For start 3 that is one separator and 3 * 2 digits, so 7
// blanks, and 3 blanks in the character column.
const std::string kStart3Line =
    "     0" + blanks(7) + "44 45464748" + blanks(19) + "|" + blanks(3) + "DEFGH" + blanks(8) + "| 00000\r\n";
const std::string kEbcdicLine = "     0 c1c2c340 814a5f6a" + blanks(19) + "|ABC a.^|" + blanks(8) + "| 00000\r\n";
const std::string kEbcdicAsAsciiLine =
    "     0 c1c2c340 814a5f6a" + blanks(19) + "|...@.J_j" + blanks(8) + "| 00000\r\n";
// Shared by the two 32-byte layouts, which differ only in the address. It must stay above its two
// users: such constants are initialised in the order they are defined, and a string used earlier
// would not be constructed yet.
const std::string k40Groups = " 41424344 45464748 494a4b4c 4d4e4f50 51525354 55565758 595a5b5c 5d5e5f60\r\n";
// Hex addresses are filled with zeros to six digits, decimal ones with blanks. The second line
// begins at byte 32, written 000020 here and 32 in the decimal form. With no character column to
// line up, nothing is padded after the last byte.
const std::string k40Xx = "000000" + k40Groups + "000020 61626364 65666768\r\n";
const std::string k40Xd = "     0" + k40Groups + "    32 61626364 65666768\r\n";

// Each row becomes a test of its own with a fresh folder. The row's name ends up in the test's
// name, so it must be unique within its table and hold only letters, digits and underscores, or
// gtest rejects it.
class HexpeekLayouts : public testing::TestWithParam<CliCase> {};
TEST_P(HexpeekLayouts, Case) { check_case("hexpeek", GetParam()); }

// The rows leave status and err at their defaults, so each also demands exit status 0 and an empty
// standard error. The end is the start plus the count even for a negative start: -s -5 -n 8 ends
// at 3 and shows bytes 0 to 2. A start beyond the input prints nothing at a line boundary, but a
// line of blanks inside a line: for x0f that is 15 * 2 digits, 4 separators, 2 for the missing
// byte and 1 before the bar. AsciiRule gives its length because the literal contains a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Worked, HexpeekLayouts,
    testing::Values(
        CliCase{.name = "ThreeBytes", .args = {"f"}, .files = {{"f", kAbc}}, .out = kAbcLine},
        CliCase{.name = "TwentyBytes", .args = {"f"}, .files = {{"f", kAtoT}}, .out = kAtoPLine + kQtoTLine},
        CliCase{.name = "OneFullLine", .args = {"f"}, .files = {{"f", kAtoT.substr(0, 16)}}, .out = kAtoPLine},
        CliCase{.name = "StartInsideTheLine",
                .args = {"-s", "3", "f"},
                .files = {{"f", kAtoT.substr(0, 8)}},
                .out = kStart3Line},
        CliCase{.name = "EndAtSameSpotAsInputEnd",  // stopping at the end position looks like the input's end
                .args = {"-s3", "-n5", "f"},
                .files = {{"f", kAtoT}},
                .out = kStart3Line},
        CliCase{.name = "Ebcdic", .args = {"-e", "f"}, .files = {{"f", kEbcdic8}}, .out = kEbcdicLine},
        CliCase{.name = "EbcdicThenAscii",
                .args = {"-e", "f", "-ascii"},
                .files = {{"f", kEbcdic8}},
                .out = kEbcdicAsAsciiLine},
        CliCase{.name = "HexDecimal", .args = {"-xd", "f"}, .files = {{"f", kAbc}}, .out = "     0 414243\r\n"},
        CliCase{.name = "HexX", .args = {"f", "-x"}, .files = {{"f", kAbc}}, .out = "     0 414243\r\n"},
        CliCase{.name = "HexHex", .args = {"-xx", "f"}, .files = {{"f", kAbc}}, .out = "000000 414243\r\n"},
        CliCase{.name = "HexHex40", .args = {"-xx", "f"}, .files = {{"f", k40}}, .out = k40Xx},
        CliCase{.name = "HexDecimal40", .args = {"-xd", "f"}, .files = {{"f", k40}}, .out = k40Xd},
        CliCase{.name = "XxThenXdKeepsHexAddresses", .args = {"-xx", "-xd", "f"}, .files = {{"f", k40}}, .out = k40Xx},
        CliCase{.name = "XdThenXx", .args = {"-xd", "-xx", "f"}, .files = {{"f", k40}}, .out = k40Xx},
        CliCase{.name = "HexDecimalStopAtMultipleOf4",  // the separator of position 8 stays
                .args = {"-xd", "-s", "2", "-n", "6", "f"},
                .files = {{"f", k40}},
                .out = "     0" + blanks(5) + "4344 45464748 \r\n"},
        CliCase{.name = "HexDecimalInputEndsAtMultipleOf4",
                .args = {"-xd", "-s", "2", "f"},
                .files = {{"f", k40.substr(0, 8)}},
                .out = "     0" + blanks(5) + "4344 45464748\r\n"},
        CliCase{.name = "Header", .args = {"-h", "f"}, .files = {{"f", kAbc}}, .out = kHeader + kAbcLine},
        CliCase{
            .name = "HeaderEbcdic", .args = {"-h", "-e", "f"}, .files = {{"f", kEbcdic8}}, .out = kHeader + kEbcdicLine},
        CliCase{.name = "HeaderHexDecimal",
                .args = {"-h", "-xd", "f"},
                .files = {{"f", kAbc}},
                .out = kHeaderXd + "     0 414243\r\n"},
        CliCase{.name = "HeaderHexHex",
                .args = {"-xx", "-h", "f"},
                .files = {{"f", kAbc}},
                .out = kHeaderXx + "000000 414243\r\n"},
        CliCase{.name = "HeaderOnEmptyInput", .args = {"-h", "f"}, .files = {{"f", ""}}, .out = kHeader},
        CliCase{.name = "EmptyInput", .args = {"f"}, .files = {{"f", ""}}, .out = ""},
        CliCase{.name = "StartAtLineBeyondInput", .args = {"-s", "16", "f"}, .files = {{"f", kAbc}}, .out = ""},
        CliCase{.name = "StartInsideLineBeyondInput",
                .args = {"-s", "x0f", "f"},
                .files = {{"f", kAbc}},
                .out = "     0" + blanks(15 * 2 + 4 + 2 + 1) + "|" + blanks(16) + "| 00000\r\n"},
        CliCase{.name = "StartInsideLineBeyondInputHexOnly",
                .args = {"-xx", "-s", "5", "f"},
                .files = {{"f", kAbc}},
                .out = "000000" + blanks(12) + "\r\n"},
        CliCase{.name = "StartAndCount",
                .args = {"-s", "100", "-n", "10", "f"},
                .files = {{"f", std::string(100, 'x') + kAtoT}},
                .out = "    96" + blanks(10) + "41424344 45464748 494a" + blanks(5) + "|" + blanks(4) + "ABCDEFGHIJ" +
                       blanks(2) + "| 00060\r\n"},
        CliCase{.name = "CountZeroIsNoCount",
                .args = {"-n", "0", "f"},
                .files = {{"f", kAtoT}},
                .out = kAtoPLine + kQtoTLine},
        CliCase{.name = "CountByB", .args = {"-b3", "f"}, .files = {{"f", kAtoT}}, .out = kAbcLine},
        CliCase{.name = "HexStartOffset", .args = {"-s0x10", "f"}, .files = {{"f", kAtoT}}, .out = kQtoTLine},
        CliCase{.name = "UppercaseXIsDecimalZero",
                .args = {"-s", "0X10", "f"},
                .files = {{"f", kAtoT}},
                .out = kAtoPLine + kQtoTLine},
        CliCase{.name = "NegativeStartSkipsNothing",
                .args = {"-s", "-5", "-n", "8", "f"},
                .files = {{"f", kAtoT}},
                .out = kAbcLine},
        CliCase{.name = "StartBeyondDefaultEnd", .args = {"-s", "10000000", "f"}, .files = {{"f", kAtoT}}, .out = ""},
        CliCase{.name = "AsciiRule",
                .args = {"f"},
                .files = {{"f", std::string("\x1f\x20\x7e\x7f\x80\xff\x00\x0a", 8)}},
                .out = "     0 1f207e7f 80ff000a" + blanks(19) + "|. ~....." + blanks(8) + "| 00000\r\n"}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// One fixture serves several tables below. The first argument of each INSTANTIATE_TEST_SUITE_P
// keeps them apart and has to differ between them.
class HexpeekCli : public testing::TestWithParam<CliCase> {};
TEST_P(HexpeekCli, Case) { check_case("hexpeek", GetParam()); }

// Several error rows name an input that is never made, so they also show that options are judged
// before the input is opened. A value may be attached or be the next word, whatever that looks
// like: -start is -s with the number tart, and -s takes -n as its number. The old content of out
// is there to show that the file is emptied first, though the new text is in fact longer than it.
INSTANTIATE_TEST_SUITE_P(
    Options, HexpeekCli,
    testing::Values(
        CliCase{.name = "HelpIsHeader", .args = {"-help", "f"}, .files = {{"f", kAbc}}, .out = kHeader + kAbcLine},
        CliCase{.name = "HexIsHeader", .args = {"-hex", "f"}, .files = {{"f", kAbc}}, .out = kHeader + kAbcLine},
        CliCase{.name = "Xa", .args = {"-xa", "f"}, .err = "Invalid option:  -xa\n" + kUsage, .status = 1},
        CliCase{.name = "X1", .args = {"f", "-x1"}, .err = "Invalid option:  -x1\n" + kUsage, .status = 1},
        CliCase{.name = "Dbg1Whole", .args = {"-dbg"}, .err = "Invalid option:  -dbg\n" + kUsage, .status = 1},
        CliCase{.name = "UppercaseOption", .args = {"-H"}, .err = "Invalid option:  -H\n" + kUsage, .status = 1},
        CliCase{.name = "LoneDash", .args = {"-"}, .err = "Invalid option:  -\n" + kUsage, .status = 1},
        CliCase{.name = "StartIsSWithTart",
                .args = {"-start"},
                .err = "Bad number after -s option.\n" + kUsage,
                .status = 1},
        CliCase{.name = "NothingIsNWithOthing",
                .args = {"-nothing"},
                .err = "Bad number after -n option.\n" + kUsage,
                .status = 1},
        CliCase{.name = "SFollowedByN",
                .args = {"-s", "-n", "5"},
                .err = "Bad number after -s option.\n" + kUsage,
                .status = 1},
        CliCase{
            .name = "BadNumberForB", .args = {"-b", "zz"}, .err = "Bad number after -b option.\n" + kUsage, .status = 1},
        CliCase{
            .name = "SLast", .args = {"f", "-s"}, .err = "No number specified after -s option.\n" + kUsage, .status = 1},
        CliCase{.name = "BLast", .args = {"-b"}, .err = "No number specified after -b option.\n" + kUsage, .status = 1},
        CliCase{.name = "OLast",
                .args = {"f", "-o"},
                .files = {{"f", kAbc}},
                .err = "No file name specified after -o option.\n" + kUsage,
                .status = 1},
        CliCase{.name = "FirstErrorOnly", .args = {"-q", "-s"}, .err = "Invalid option:  -q\n" + kUsage, .status = 1},
        CliCase{.name = "TwoFileNames",
                .args = {"file1", "file2"},
                .files = {{"file1", kAbc}, {"file2", kAbc}},
                .err = "Invalid option:  file2\n" + kUsage,
                .status = 1},
        CliCase{.name = "OutputFileInTextMode",
                .args = {"f", "-o", "out"},
                .files = {{"f", kAtoT}, {"out", "old content, longer than the new"}},
                .after = {{"out", kAtoPLine + kQtoTLine}}},
        CliCase{.name = "LastOutputCounts",
                .args = {"-oa", "f", "-ob"},
                .files = {{"f", kAbc}},
                .after = {{"a", std::nullopt}, {"b", kAbcLine}}},
        CliCase{.name = "Dbg1WithNamedInput", .args = {"-dbg1", "f"}, .files = {{"f", kAbc}}, .out = kAbcLine}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Without a file name the input is standard input, and -dbg1 first prints its position in hex, at
// least eight digits wide. A position other than 0 ends in the usage text: 12 prints 0000000c, and
// the -o file is not created. That line goes to standard output even when -o sends the dump
// elsewhere. The literal in FileAtStart is split after \x1a because E and F are hex digits and
// would be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    Stdin, HexpeekCli,
    testing::Values(
        // Standard input is read in text mode: CR LF arrives as LF, Ctrl-Z ends it.
        CliCase{.name = "FileAtStart",
                .in = Stdin::file("AB\r\nC\rD\x1a"
                                  "EF"),
                .out = "     0 41420a43 0d44" + blanks(23) + "|AB.C.D" + blanks(10) + "| 00000\r\n"},
        CliCase{.name = "FileAtStartWithOptions",
                .args = {"-xx", "-s1"},
                .in = Stdin::file(kAbc),
                .out = "000000   4243\r\n"},
        // Only the pair is a line end: the CR before it stays. Where the C
        // runtime reads standard input in text mode as well, the pair is
        // taken apart twice and the CR goes too.
        CliCase{.name = "CarriageReturnBeforeAPair",
                .in = Stdin::pipe("a\r\r\nb"),
                .out = "     0 610d0a62" + blanks(28) + "|a..b" + blanks(12) + "| 00000\r\n"},
        CliCase{.name = "Dbg1AtStart",
                .args = {"-dbg1"},
                .in = Stdin::file(kAbc),
                .out = "STDINTST = 00000000\r\n" + kAbcLine},
        CliCase{.name = "Dbg1NotAtStart",
                .args = {"-dbg1", "-o", "out"},
                .in = Stdin::file(kAtoT, 12),
                .out = "STDINTST = 0000000c\r\n",
                .err = kUsage,
                .status = 1,
                .after = {{"out", std::nullopt}}},
        CliCase{.name = "Dbg1OutputToFile",
                .args = {"-o", "out", "-dbg1"},
                .in = Stdin::file(kAbc),
                .out = "STDINTST = 00000000\r\n",
                .after = {{"out", kAbcLine}}}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Runs the same checks on the program under its other name, which shows the character column as
// EBCDIC unless told otherwise.
class EbcpeekCli : public testing::TestWithParam<CliCase> {};
TEST_P(EbcpeekCli, Case) { check_case("ebcpeek", GetParam()); }

// The first row passes no -e and still expects the EBCDIC column. With -a and -e both given the
// later one decides, so the third row ends where the first does.
INSTANTIATE_TEST_SUITE_P(
    Symlink, EbcpeekCli,
    testing::Values(
        CliCase{.name = "ReadsEbcdic", .args = {"f"}, .files = {{"f", kEbcdic8}}, .out = kEbcdicLine},
        CliCase{.name = "AsciiWithA", .args = {"-a", "f"}, .files = {{"f", kEbcdic8}}, .out = kEbcdicAsAsciiLine},
        CliCase{.name = "LastOfAAndECounts", .args = {"-a", "-e", "f"}, .files = {{"f", kEbcdic8}}, .out = kEbcdicLine},
        CliCase{.name = "UsageNamesEbcpeek",
                .args = {"-q"},
                .err = "Invalid option:  -q\n" + usage("ebcpeek"),
                .status = 1}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Runs the built hexpeek with a chosen argv[0].
RunResult run_with_argv0(const std::string& argv0, const std::vector<std::string>& args, const TempDir& dir) {
  // An empty argv0 still counts as chosen: run_tool asks whether the optional holds a value, not
  // whether the string is empty. The file executed stays the built hexpeek; only the name it sees
  // changes.
  return run_tool("hexpeek", args, dir.path(), {.argv0 = argv0});
}

// The input is the EBCDIC sample, so the character column alone tells which table the name
// selected.
TEST(HexpeekInvocationName, ComesFromArgv0) {
  // Without a runner option that passes argv[0] on, the program would not see the chosen name and
  // the expectations below would mean nothing.
  if (!argv0_choosable()) GTEST_SKIP() << "argv[0] cannot be chosen through the runner";
  TempDir dir;
  dir.write("f", kEbcdic8);
  const std::string in = dir / "f";
  // A backslash path, upper case and an .EXE or .com ending still select EBCDIC. A further .BAK
  // after .EXE does not, and an empty name falls back to ASCII.
  const struct {
    std::string argv0;
    std::string out;
  } cases[] = {
      {"C:\\TOOLS\\EBCPEEK.EXE", kEbcdicLine},
      {"ebcpeek.com", kEbcdicLine},
      {"/opt/EBCPEEK.EXE.BAK", kEbcdicAsAsciiLine},
      {"", kEbcdicAsAsciiLine},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_with_argv0(c.argv0, {in}, dir).out, c.out) << c.argv0;
  }
  // The usage line shows the derived name, or nothing when there is none.
  EXPECT_EQ(
      run_with_argv0("C:\\TOOLS\\EBCPEEK.EXE", {"-q"}, dir).err, crlf("Invalid option:  -q\n" + usage("ebcpeek")));
  EXPECT_EQ(run_with_argv0("", {"-q"}, dir).err, crlf("Invalid option:  -q\n" + usage("")));
}

// A file of zeros that takes no room on disk.
void make_sparse(const TempDir& dir, const std::string& name, std::uintmax_t size) {
  // resize_file works only on a file that exists, so an empty one is made first. The bytes it is
  // extended by read as zeros.
  dir.write(name, "");
  std::filesystem::resize_file(dir / name, size);
}

// Most of the sizes lie just past a point where an address gains a digit: 1000032 is 1000000 + 32,
// 1048592 is 0x100000 + 16 and 16777248 is 0x1000000 + 32. The dumps start one line before that
// point, so both widths appear in one output.
TEST(HexpeekPositions, AddressesWidenAndTheDefaultEndHolds) {
  TempDir dir;
  make_sparse(dir, "million", 1000032);
  make_sparse(dir, "mebi", 1048592);
  make_sparse(dir, "sixteen", 16777248);
  // Longer than the default end of 9999999, so that it is this limit and not the end of the file
  // that stops a dump without -n.
  make_sparse(dir, "ten", 10000100);
  make_sparse(dir, "hundred", 100000016);
  dir.write("empty", "");
  // Ends with the blank that precedes the hex address, so a case adds only the addresses around
  // it. zeros32 is a whole tail and includes the line end.
  const std::string zeros16 = " 00000000 00000000 00000000 00000000 |................| ";
  const std::string zeros32 = " 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000\r\n";
  // The widths of the blank lines follow from the start. 2147483647 is the last of the 32 bytes on
  // the line at 2147483616: 31 absent bytes are 62 digits, and 8 separators make 70 blanks.
  // x10000001 leaves one absent byte, so 2 digits and a separator, 3 blanks.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-s", "999984", "-n", "32", "million"}, "999984" + zeros16 + "f4230\r\n" + "1000000" + zeros16 + "f4240\r\n"},
      {{"-s", "1048560", "mebi"}, "1048560" + zeros16 + "ffff0\r\n" + "1048576" + zeros16 + "100000\r\n"},
      {{"-xd", "-s", "999968", "million"}, "999968" + zeros32 + "1000000" + zeros32},
      {{"-xx", "-s", "xffffe0", "-n", "64", "sixteen"}, "ffffe0" + zeros32 + "1000000" + zeros32},
      {{"-s", "99999984", "-n", "32", "hundred"},
       "99999984" + zeros16 + "5f5e0f0\r\n" + "100000000" + zeros16 + "5f5e100\r\n"},
      // Starts beyond the input: one line of blanks with the widest addresses.
      {{"-s", "1000000001", "empty"}, "1000000000" + blanks(37) + "|" + blanks(16) + "| 3b9aca00\r\n"},
      {{"-xx", "-s", "x10000001", "empty"}, "10000000" + blanks(3) + "\r\n"},
      {{"-xd", "-s", "2147483647", "empty"}, "2147483616" + blanks(70) + "\r\n"},
      // Without -n the byte at 9999999 is never shown: the last line has 15 bytes.
      {{"-s", "9999968", "ten"},
       "9999968" + zeros16 + "989660\r\n" + "9999984 00000000 00000000 00000000 000000   |" + std::string(15, '.') +
           " | 989670\r\n"},
      {{"-xd", "-s", "9999936", "ten"},
       "9999936" + zeros32 + "9999968 00000000 00000000 00000000 00000000 00000000 00000000 00000000 000000\r\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_tool("hexpeek", c.args, dir.path());
    // The word before the file name labels a failure: the start, or the count in the cases that
    // give -n.
    EXPECT_EQ(r.out, c.out) << c.args[c.args.size() - 2];
    EXPECT_EQ(r.status, 0);
  }
}

// The skip reads its way through a sparse file to a start just below the
// largest position, and the end position 2^31 - 1 stops the dump there:
// ten-digit decimal and eight-digit hex addresses, the byte at 2^31 - 1
// never shown.
TEST(HexpeekPositions, StartNearTheLargestPosition) {
  TempDir dir;
  // Exactly 2^31 bytes, so the last position in the file is 2147483647, the one that must not be
  // shown.
  make_sparse(dir, "big", std::uintmax_t{1} << 31);
  // Opened without O_TRUNC, which would throw away the size just set. The two writes below then
  // fill in bytes without making the file longer.
  const int fd = ::open((dir / "big").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Position 2147483610 is 10 bytes into the first line shown, so HI lands in the second half of
  // its third group, as 00004849.
  ASSERT_EQ(::pwrite(fd, "HI", 2, 2147483610), 2);
  // A falls on 2147483646 and Z on 2147483647. The start 2147483600 plus the count 47 gives the
  // end 2147483647, which is itself excluded: A is the last byte shown, and a Z would reveal an
  // end that is one too far.
  ASSERT_EQ(::pwrite(fd, "AZ", 2, 2147483646), 2);
  ::close(fd);
  const RunResult r = run_tool("hexpeek", {"-s", "2147483600", "-n", "47", "big"}, dir.path());
  EXPECT_EQ(r.out,
            "2147483600 00000000 00000000 00004849 00000000 |..........HI....| 7fffffd0\r\n"
            "2147483616 00000000 00000000 00000000 00000000 |................| 7fffffe0\r\n"
            "2147483632 00000000 00000000 00000000 000041   |..............A | 7ffffff0\r\n");
  EXPECT_EQ(r.status, 0);
  // Reading its way there takes no more memory than a short dump.
  if (!through_runner()) {
    const RunResult small = run_tool("hexpeek", {"-n", "47", "big"}, dir.path());
    EXPECT_EQ(small.status, 0);
    // The margin of 2048 KB allows for the ordinary variation between two runs. It is tiny beside
    // the 2 GiB skipped, so a program that kept what it skips would exceed it.
    EXPECT_LT(r.peak_memory_kb, small.peak_memory_kb + 2048);
  }
}

// The hex digits of a dump, without addresses, blanks and character column.
std::string hex_digits_of(const std::string& dump, bool characters) {
  std::string digits;
  std::size_t at = 0;
  while (at < dump.size()) {
    // Every line of the dump must end in CR LF, the last one too: the position moves on by the
    // place of this pair, and the loop has no other way to reach the end.
    const std::size_t eol = dump.find("\r\n", at);
    std::string line = dump.substr(at, eol - at);
    at = eol + 2;
    // Decimal addresses are padded with blanks on the left, so those are passed over before the
    // blank that follows the address is looked for.
    std::size_t i = line.find_first_not_of(' ');
    i = line.find(' ', i);  // the address ends here
    // With a character column the hex part is cut at 36 characters, 4 groups of a blank and 8
    // digits. That stops short of the bar, beyond which letters of the text such as ABC would pass
    // for hex digits.
    const std::string hex = characters ? line.substr(i, 36) : line.substr(i);
    for (char c : hex) {
      // Dropping blanks removes the separators and also the places of absent bytes, so what is
      // left is just the bytes shown, in order.
      if (c != ' ') digits += c;
    }
  }
  return digits;
}

// Compares random dumps with a calculation of the range made here, using xxd as an independent
// reader of the digits. Each of the 24 rounds runs one input, start and count through all four
// layouts, which must show the same bytes.
TEST(HexpeekCrossCheck, XxdReadsBackTheShownBytes) {
  if (std::system("command -v xxd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xxd on this system";
  TempDir dir;
  // A fixed seed makes every run use the same inputs, so a failing round can be repeated. The
  // values are taken with % because the results of the standard distributions differ between
  // libraries.
  std::mt19937 rng(55);
  const std::vector<std::string> layouts[] = {{}, {"-e"}, {"-xd"}, {"-xx"}};
  for (int round = 0; round < 24; ++round) {
    std::string input(rng() % 600, '\0');
    for (char& c : input) c = static_cast<char>(rng());
    dir.write("in", input);
    const auto size = static_cast<long>(input.size());
    // Ranges from -10 to 29 past the size, so it covers negative starts, starts inside the input
    // and starts beyond it. The cast comes before the subtraction, which in unsigned arithmetic
    // would wrap.
    const long start = static_cast<long>(rng() % (input.size() + 40)) - 10;
    // Every fourth round passes 0, which means no count, so that the default end is covered as
    // well.
    const long count = round % 4 == 0 ? 0 : static_cast<long>(rng() % (input.size() + 20));
    const long first = std::max(start, 0L);
    // The end is exclusive and counted from the start as given, not from the first byte shown:
    // start -5 with count 8 ends at 3.
    const long end = count == 0 ? 9999999 : start + count;
    // Both conditions protect substr: a first position past the size would throw, and an end below
    // it would turn into a huge length. With size 100, start 90 and count 20 the end is 110, cut
    // to 100, and 10 bytes are expected.
    const std::string shown = end > first && first < size ? input.substr(first, std::min(end, size) - first) : "";
    for (const auto& layout : layouts) {
      std::vector<std::string> args = layout;
      args.insert(args.end(), {"-s", std::to_string(start), "-n", std::to_string(count), "in"});
      const RunResult r = run_tool("hexpeek", args, dir.path());
      ASSERT_EQ(r.status, 0);
      // The default and -e layouts have the character column. The size is tested first because the
      // default layout is an empty list with no element 0.
      dir.write("hex", hex_digits_of(r.out, layout.size() < 1 || layout[0] == "-e"));
      const std::string cmd = "cd '" + dir.path() + "' && xxd -r -p hex >back";  // -r patches an existing output file
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      // The redirection creates back even when there are no digits, so read has a file to return
      // and an empty range compares equal to an empty string.
      ASSERT_EQ(*dir.read("back"), shown)
          << "round " << round << " start " << start << " count " << count << " " << (layout.empty() ? "" : layout[0]);
    }
  }
}

// Positions are 64-bit: sparse files of 5 GiB show the bytes asked for
// beyond 2^31 and 2^32, where the addresses widen, and a start beyond any
// file still places its line.
constexpr std::int64_t k5GiB = 5LL << 30;
// The text is a marker in a file of zeros: where it appears in the dump proves that the skip
// landed on the right byte. Rows using this must pass big as the input name.
Node sparse_5gib(std::string text, std::int64_t at) {
  return {.kind = Node::Kind::sparse, .name = "big", .text = std::move(text), .at = at, .size = k5GiB};
}
const std::string kZeros16 = " 00000000 00000000 00000000 00000000 |................| ";

// The file ends at 5368709120, so in the first row the 32 bytes asked for from 5368709100 stop
// after 20, on two lines; the 12 absent bytes before them are 24 digits and 4 separators, 28
// blanks. ACROSS starts 3 bytes below 2^31, so it breaks after ACR. The start 2^64 - 1 wraps to -1
// and skips nothing. In the row near 2^63 the 26 bytes of text end exactly at the file's size, and
// start plus count is 2^63 - 1, the largest position that fits.
INSTANTIATE_TEST_SUITE_P(
    Positions, HexpeekCli,
    testing::Values(
        CliCase{.name = "StartBeyond4GiB",
                .args = {"-s", "5368709100", "-n", "32", "big"},
                .nodes = {sparse_5gib("MARK", 5368709100)},
                .out = "5368709088" + blanks(28) + "4d41524b |" + blanks(12) + "MARK| 13fffffe0\r\n" + "5368709104" +
                       kZeros16 + "13ffffff0\r\n"},
        CliCase{.name = "Across2GiB",
                .args = {"-s", "2147483600", "-n", "64", "big"},
                .nodes = {sparse_5gib("ACROSS", 2147483645)},
                .out = "2147483600" + kZeros16 + "7fffffd0\r\n" + "2147483616" + kZeros16 + "7fffffe0\r\n" +
                       "2147483632 00000000 00000000 00000000 00414352 |.............ACR| 7ffffff0\r\n"
                       "2147483648 4f535300 00000000 00000000 00000000 |OSS.............| 80000000\r\n"},
        // The digits above the lower eight change from 1 to 2, and their
        // count stays.
        CliCase{.name = "UpperDecimalDigitsChange",
                .args = {"-s", "199999936", "-n", "128", "big"},
                .nodes = {sparse_5gib("MARK", 200000000)},
                .out = "199999936" + kZeros16 + "bebc1c0\r\n" + "199999952" + kZeros16 + "bebc1d0\r\n" + "199999968" +
                       kZeros16 + "bebc1e0\r\n" + "199999984" + kZeros16 + "bebc1f0\r\n" +
                       "200000000 4d41524b 00000000 00000000 00000000 |MARK............| bebc200\r\n" + "200000016" +
                       kZeros16 + "bebc210\r\n" + "200000032" + kZeros16 + "bebc220\r\n" + "200000048" + kZeros16 +
                       "bebc230\r\n"},
        CliCase{.name = "HexAddressAt4GiB",
                .args = {"-xx", "-s", "4294967296", "-n", "16", "big"},
                .nodes = {sparse_5gib("MARK", 4294967300)},
                .out = "100000000 00000000 4d41524b 00000000 00000000 \r\n"},
        // No read may ask for bytes past 2^63 - 1, where a file's last byte
        // can lie; the system refuses such a read whole.
        CliCase{
            .name = "LastBytesBelow2To63",
            .args = {"-s", "9223372036854775776", "-n", "31", "h"},
            .nodes = {{.kind = Node::Kind::sparse,
                       .name = "h",
                       .text = "the last bytes of the file",
                       .at = 9223372036854775781,
                       .size = INT64_MAX}},
            .out = "9223372036854775776 00000000 00746865 206c6173 74206279 |.....the last by| 7fffffffffffffe0\r\n"
                   "9223372036854775792 74657320 6f662074 68652066 696c65   |tes of the file | 7ffffffffffffff0\r\n"},
        CliCase{.name = "LargestStart",
                .args = {"-s", "9223372036854775807", "f"},
                .files = {{"f", kAbc}},
                .out = "9223372036854775792" + blanks(36) + " |" + blanks(16) + "| 7ffffffffffffff0\r\n"},
        CliCase{.name = "StartWrapsModulo2To64",
                .args = {"-s", "18446744073709551615", "f"},
                .files = {{"f", kAbc}},
                .out = kAbcLine},
        CliCase{.name = "Dbg1PositionBeyond4GiB",
                .args = {"-dbg1"},
                .in = Stdin::file(kAbc, k5GiB),
                .out = "STDINTST = 140000000\r\n",
                .err = kUsage,
                .status = 1},
        CliCase{.name = "Dbg1LineToFullStdout",
                .args = {"-dbg1"},
                .in = Stdin::file(kAbc),
                .stdout_to = "/dev/full",
                .err = "Error writing standard output\n",
                .status = 1}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Standard output that is the input, where hexpeek has rows of its own: a
// count past the default end, so that the dump would never stop, and the
// -dbg1 line, written before anything is opened, held back too. Under Wine
// standard output handed over from the host has no volume, so these rows
// are native.
INSTANTIATE_TEST_SUITE_P(
    SameFile, HexpeekCli,
    testing::Values(
        CliCase{.name = "StandardOutputAppendsToTheInputPastTheDefaultEnd",
                .args = {"-n", "99999999999", "f"},
                .files = {{"f", kAbc}},
                .stdout_to = "f",
                .stdout_as = Redirect::append,
                .err = "Can't open standard output\n",
                .status = 1,
                .after = {{"f", kAbc}},
                .native_only = true},
        CliCase{.name = "Dbg1LineToStandardInput",
                .args = {"-dbg1", "-o", "out"},
                .in = Stdin::from_folder("f"),
                .files = {{"f", kAbc}},
                .stdout_to = "f",
                .stdout_as = Redirect::append,
                .err = "Can't open standard output\n",
                .status = 1,
                .after = {{"f", kAbc}, {"out", std::nullopt}},
                .native_only = true},
        // A device read and written at once is no file to write over.
        CliCase{.name = "ZeroDeviceInputAndStandardOutput",
                .args = {"-n", "16", "/dev/zero"},
                .stdout_to = "/dev/zero",
                .native_only = true}),
    [](const testing::TestParamInfo<CliCase>& info) { return info.param.name; });

}  // namespace
}  // namespace bytetools::test
