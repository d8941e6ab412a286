// hexpeek in process: the number syntax, the invocation name, the end
// position, the EBCDIC table, and the dump compared with a plain
// byte-at-a-time rendering of the layouts on random inputs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "dump.hpp"
#include "harness.hpp"
#include "hexpeek.hpp"
#include "reference_dump.hpp"

namespace bytetools::hexpeek {
namespace {

// An empty optional means that no digit was found, which differs from a number that is 0: "0X1F"
// reads its leading 0 and gives 0, while "x" has a prefix with nothing after it and gives nullopt.
// Blanks and a sign may come before the digits, also after the x, but a blank between sign and
// digit leaves no number. Large values keep their low 64 bits, read as signed: x10000000000000001
// is 2^64 + 1 and gives 1.
TEST(ReadDumpNumber, Table) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"31", 31},
      {"0031", 31},
      {"x1f", 31},
      {"0x1f", 31},
      {"7x1f", 31},  // any first character before the x
      {"x1F", 31},
      {"0X1F", 0},    // an uppercase X is no hex marker: decimal 0, stops at X
      {"12abc", 12},  // the rest is ignored
      {"x1fz", 31},
      {"x0x10", 0},  // no second prefix inside the digits
      {" 42", 42},
      {"x 1f", 31},
      {"+7", 7},
      {"-1", -1},
      {"x-10", -16},
      {"2147483647", 2147483647},
      {"2147483648", 2147483648},
      {"4294967295", 4294967295},
      {"4294967296", 4294967296},
      {"5368709100", 5368709100},
      {"x7fffffff", 2147483647},
      {"xffffffff", 4294967295},
      {"x123456789", 0x123456789},
      {"70000", 70000},
      {"-2147483648", -2147483648LL},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"18446744073709551615", -1},  // wraps modulo 2^64
      {"18446744073709551616", 0},
      {"x10000000000000001", 1},
      {"xffffffffffffffff", -1},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"0x", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"- 1", std::nullopt},
      {"zz", std::nullopt},
      {"abc", std::nullopt},
      {"-n", std::nullopt},
      {"tart", std::nullopt},
  };
  // Both sides are optionals, so a reader that returned 0 for "zz" would fail here rather than
  // pass as equal to nullopt.
  for (const auto& c : cases) EXPECT_EQ(read_dump_number(c.text), c.value) << '"' << c.text << '"';
}

// Each row checks the derived name and the layout chosen from it. The name is what follows the
// last separator, lowered, less a final .exe or .com; endings such as .bak or .html stay. Just the
// exact name "ebcpeek" selects the EBCDIC layout, so "ebc" and "ebcpeek2" do not.
TEST(ProgramName, FromPath) {
  const struct {
    const char* path;
    const char* name;
    bool ebcdic;
  } cases[] = {
      {"C:\\TOOLS\\EBCPEEK.EXE", "ebcpeek", true},
      {"EBCPEEK", "ebcpeek", true},
      {"ebcpeek.com", "ebcpeek", true},
      {"/usr/local/bin/ebcpeek", "ebcpeek", true},
      {"EBCPEEK.EXE.BAK", "ebcpeek.exe", false},  // only the last extension goes
      {"HEXPEEK.EXE", "hexpeek", false},
      {"/usr/bin/hexpeek", "hexpeek", false},
      {"a/b\\c/HexPeek.Exe", "hexpeek", false},  // the last of either separator counts
      {"dir\\sub/ebcpeek", "ebcpeek", true},
      {"a.b", "a.b", false},
      {"x.html", "x.html", false},
      {".exe", "", false},
      {"ebc", "ebc", false},
      {"ebcpeek2", "ebcpeek2", false},
      {"tools/", "", false},
      {"", "", false},
      {"\xc4PEEK.EXE", "\xc4peek", false},  // only A-Z change
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program_name_from_path(c.path).view(), c.name) << c.path;
    // A false row demands no more than a layout other than ebcdic; it does not say which one.
    EXPECT_EQ(initial_settings(c.path).layout == Layout::ebcdic, c.ebcdic) << c.path;
  }
}

// A count of 0 gives the fixed end 9999999 whatever the start. The test is on the count, not on
// the sum: start 1 with count -1 ends at 0. A negative count puts the end below the start, as in
// 10 - 3 = 7.
TEST(DumpSettingsEnd, CountFromStartWrapsIn64Bits) {
  const struct {
    std::int64_t start, count, end;
  } cases[] = {
      {0, 0, 9999999},
      {20000000, 0, 9999999},  // no count: an absolute end, below this start
      {100, 10, 110},
      {-5, 10, 5},
      {10, -3, 7},
      {2147483647, 1, 2147483648},
      {2147483647, 2147483647, 4294967294},
      {5368709100, 32, 5368709132},
      {5368709100, 0, 9999999},
      {std::numeric_limits<std::int64_t>::max(), 1, std::numeric_limits<std::int64_t>::min()},
      {1, -1, 0},
  };
  for (const auto& c : cases) {
    DumpSettings s;
    s.start = c.start;
    s.count = c.count;
    EXPECT_EQ(s.end(), c.end) << c.start << " " << c.count;
  }
}

TEST(EbcdicDisplayTable, ShowsTheListedCharacters) {
  // ASCII codes of the characters shown, row by row; everything else is ".".
  const char* rows[16] = {
      "",
      "",
      "",
      "",
      "20 2E 2E 2E 2E 2E 2E 2E 2E 2E 2E 2E 3C 28 2B 2E",
      "26 2E 2E 2E 2E 2E 2E 2E 2E 2E 21 24 2A 29 3B 5E",
      "2D 2F 2E 2E 2E 2E 2E 2E 2E 2E 7C 2C 25 5F 3E 3F",
      "2E 2E 2E 2E 2E 2E 2E 2E 2E 60 3A 23 40 27 3D 22",
      "2E 61 62 63 64 65 66 67 68 69 2E 2E 2E 2E 2E 2E",
      "2E 6A 6B 6C 6D 6E 6F 70 71 72 2E 2E 2E 2E 2E 2E",
      "2E 7E 73 74 75 76 77 78 79 7A 2E 2E 2E 2E 2E 2E",
      "",
      "7B 41 42 43 44 45 46 47 48 49 2E 2E 2E 2E 2E 2E",
      "7D 4A 4B 4C 4D 4E 4F 50 51 52 2E 2E 2E 2E 2E 2E",
      "5C 2E 53 54 55 56 57 58 59 5A 2E 2E 2E 2E 2E 2E",
      "30 31 32 33 34 35 36 37 38 39 2E 2E 2E 2E 2E 2E",
  };
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      // An empty row stands for sixteen dots, so the default is kept and sscanf is skipped; an
      // offset into an empty string would point past its terminator.
      unsigned code = 0x2E;
      // Each cell is two hex digits and a blank, hence the step of 3. Row 12, column 1 reads "41"
      // at offset 3, so byte 0xC1 must show as A.
      if (*rows[row] != '\0') std::sscanf(rows[row] + 3 * col, "%2x", &code);
      // Plain char may be signed; the cast keeps a wrong entry of 0x80 or above from turning
      // negative in the comparison.
      EXPECT_EQ(static_cast<unsigned char>(ebcdic_display_table[16 * row + col]), code)
          << "byte " << std::hex << 16 * row + col;
    }
  }
}

std::string dump_through_streams(const test::TempDir& dir, const std::string& input, const DumpSettings& s,
                                 std::size_t in_buffer, std::size_t out_buffer, Mode out_mode) {
  dir.write("in", input);
  const int in_fd = ::open((dir / "in").c_str(), O_RDONLY);
  // The same output name serves every call, so O_TRUNC is needed: a shorter dump would otherwise
  // keep the tail of a longer earlier one.
  const int out_fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  {
    // The inner block destroys both streams before the file is read back, so output held until a
    // destructor runs is still counted.
    InStream in(in_fd, Mode::binary, in_buffer);
    OutStream out(out_fd, out_mode, out_buffer);
    dump_bytes(in, out, s);
  }
  return *dir.read("out");
}

// The ebcdic flag matters for index 0 alone, and any index other than 0 or 1 means hex_hex. Start
// and count keep their defaults until the caller sets them.
DumpSettings layout(int which, bool ebcdic, bool header) {
  DumpSettings s;
  s.layout = which == 0   ? (ebcdic ? Layout::ebcdic : Layout::ascii)
             : which == 1 ? Layout::hex_decimal
                          : Layout::hex_hex;
  s.header = header;
  return s;
}

TEST(DumpBytes, MatchesReferenceOnRandomInputs) {
  test::TempDir dir;
  // The fixed seed makes every run draw the same cases. All draws share this one generator, so
  // adding or moving a draw changes all later rounds.
  std::mt19937 rng(5);
  // Gives 0 to n - 1, so n must not be 0. The signed result lets -below(40) be a true negative,
  // from -39 to 0.
  auto below = [&rng](std::uint32_t n) { return static_cast<std::int32_t>(rng() % n); };
  for (int round = 0; round < 1500; ++round) {
    std::string input(static_cast<std::size_t>(below(round % 10 == 0 ? 3000 : 200)), '\0');
    for (char& c : input) c = static_cast<char>(rng());
    const auto size = static_cast<std::int32_t>(input.size());
    DumpSettings s;
    s.layout = kLayouts[rng() % std::size(kLayouts)].layout;
    s.header = below(4) == 0;
    // Half the rounds take the default, which reaches up to 69 past the input size and so covers
    // starts at or after the end of the data.
    switch (below(4)) {
      case 0: s.start = 0; break;
      case 1: s.start = -below(40); break;
      default: s.start = below(static_cast<std::uint32_t>(size) + 70); break;
    }
    // The near-maximum count overflows the sum only when the start exceeds what was taken off:
    // start 5 wraps, start 0 leaves a huge positive end.
    switch (below(5)) {
      case 0: s.count = 0; break;
      case 1: s.count = -below(40); break;
      case 2: s.count = std::numeric_limits<std::int64_t>::max() - below(3); break;  // end wraps below 0
      default: s.count = 1 + below(static_cast<std::uint32_t>(size) + 40); break;
    }
    const std::size_t in_buffers[] = {2, 3, 16, 17, 33, kStreamBufferSize};
    const std::size_t out_buffers[] = {2, 7, 96, 100, kStreamBufferSize};
    // The divisors must match the array lengths, or entries go unused. As 6 and 5 share no factor,
    // every pairing of buffer sizes comes up once in 30 rounds.
    const std::size_t in_buffer = in_buffers[round % 6];
    const std::size_t out_buffer = out_buffers[round % 5];
    const std::string expected = test::reference_dump(input, s);
    // ASSERT ends the test at the first mismatch, and the message carries the round and its
    // parameters.
    ASSERT_EQ(dump_through_streams(dir, input, s, in_buffer, out_buffer, Mode::binary), expected)
        << "round " << round << ": size " << size << " start " << s.start << " count " << s.count << " L "
        << line_bytes(s.layout) << " buffers " << in_buffer << "/" << out_buffer;
    // These are also the rounds with the long inputs, and as multiples of 5 they use the 2-byte
    // output buffer.
    if (round % 10 == 0) {
      ASSERT_EQ(dump_through_streams(dir, input, s, in_buffer, out_buffer, Mode::text), test::crlf(expected))
          << "round " << round;
    }
  }
}

TEST(DumpBytes, MatchesReferenceWhereAddressesWiden) {
  // Line starts that take a seventh decimal digit (1000000), a sixth
  // right-hand hex digit (0x100000), and a seventh hex digit (0x1000000).
  test::TempDir dir;
  std::mt19937 rng(7);
  const struct {
    int layout;
    std::int32_t start, count;
  } cases[] = {
      {0, 999950, 90}, {1, 999950, 130}, {0, 1048500, 150}, {2, 16777150, 130}, {2, 16777150, 0},
  };
  for (const auto& c : cases) {
    // The input outlasts a counted range by 5 bytes, so the count is reached before the end of the
    // data; a count of 0 gets 105 bytes from the start on. The first row covers 999950 to 1000040
    // and so crosses 1000000 after 50 bytes.
    std::string input(static_cast<std::size_t>(c.start + (c.count != 0 ? c.count : 100) + 5), '\0');
    // Bytes before the start stay zero, so a dump that began too early would pick up 00 instead of
    // random data.
    for (auto i = static_cast<std::size_t>(c.start); i < input.size(); ++i) input[i] = static_cast<char>(rng());
    DumpSettings s = layout(c.layout, false, false);
    s.start = c.start;
    s.count = c.count;
    // 4093 is odd, so refills fall at shifting places within the lines.
    EXPECT_EQ(dump_through_streams(dir, input, s, 4093, kStreamBufferSize, Mode::binary), test::reference_dump(input, s))
        << c.start;
  }
}

// Sparse files reach far offsets at once: line starts that cross 2^31 and
// 2^32, take a ninth and an eleventh hex digit, and a tenth, eleventh and
// fourteenth decimal digit, with bytes only near the start offset; the skip
// to it seeks. A start far past the end of the input still writes its line.
TEST(DumpBytes, MatchesReferenceFarIntoSparseFiles) {
  test::TempDir dir;
  std::mt19937 rng(11);
  constexpr std::int64_t kTail = 300;  // bytes of data from the origin on
  // The random bytes begin at origin. Where start is a few bytes later, the skip must land inside
  // the data, not just at its edge.
  const struct {
    int layout;
    std::int64_t origin, start, count;
  } cases[] = {
      {0, (1LL << 31) - 40, (1LL << 31) - 37, 200},
      {0, (1LL << 32) - 70, (1LL << 32) - 64, 1000},
      {2, (1LL << 32) - 70, (1LL << 32) - 61, 150},
      {1, 999999950, 999999953, 120},
      {0, 9999999950, 9999999950, 400},
      {1, 10000000000000 - 50, 10000000000000 - 45, 90},
      {2, (1LL << 40) - 70, (1LL << 40) - 70, 1LL << 40},
      {0, 0, std::numeric_limits<std::int64_t>::max() - 5, 0},
      {2, 0, std::numeric_limits<std::int64_t>::max() - 40, 3},
  };
  for (const auto& c : cases) {
    std::string data(static_cast<std::size_t>(kTail), '\0');
    for (char& b : data) b = static_cast<char>(rng());
    const int fd = ::open((dir / "in").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending the emptied file writes no data; the gap reads as zeros. A file system may refuse
    // such sizes, and the skip then leaves the whole test, including the rows not yet run.
    if (::ftruncate(fd, c.origin + kTail) != 0) {
      ::close(fd);
      GTEST_SKIP() << "no sparse file of " << c.origin + kTail << " bytes here";
    }
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), c.origin), kTail);
    ::close(fd);
    DumpSettings s = layout(c.layout, false, false);
    s.start = c.start;
    s.count = c.count;
    // The reference receives just the 300 data bytes and their offset, so no string of the full
    // file size is built.
    const std::string expected = test::reference_dump(data, s, c.origin);
    // The expected text is the same for all three sizes. With 3 bytes, reading up to 2^31 would
    // take over 700 million refills, so this loop depends on the seek.
    for (const std::size_t in_buffer : {std::size_t{3}, std::size_t{4093}, kStreamBufferSize}) {
      std::string got;
      {
        InStream in(::open((dir / "in").c_str(), O_RDONLY), Mode::binary, in_buffer);
        OutStream out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), Mode::binary);
        dump_bytes(in, out, s);
      }
      EXPECT_EQ(*dir.read("out"), expected) << "start " << c.start << " buffer " << in_buffer;
    }
  }
}

}  // namespace
}  // namespace bytetools::hexpeek
