// bytematch in process: the option rules, and the block-wise comparison
// against a plain byte-by-byte comparison at many stream buffer sizes, so
// that every buffer and block edge falls somewhere in the data.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bytematch.hpp"
#include "harness.hpp"
#include "reference_compare.hpp"

namespace bytetools::bytematch {
namespace {

// ---- option scan ---------------------------------------------------------

struct ScanCase {
  std::vector<const char*> args;
  Report report;
  int verbosity;
  bool all_pairs;
  bool move_on_match;
};

TEST(BytematchScan, OptionRulesInEveryOrder) {
  // Order matters between the switches. -s, -q and -mv turn the report off and a later -v turns it
  // back on, while a later -V only raises the verbosity. After a plain -v, -mv leaves the report
  // on, but after -V it turns it off. The last of -v and -V sets the verbosity, and all_pairs
  // survives both: -VA then -v gives 1 with all pairs.
  const ScanCase cases[] = {
      {{"a", "b"}, Report::on, 0, false, false},
      {{"-s", "a", "b"}, Report::off, 0, false, false},
      {{"a", "-q", "b"}, Report::off, 0, false, false},
      {{"a", "b", "-v"}, Report::on, 1, false, false},
      {{"-mv", "a", "b"}, Report::off, 0, false, true},
      {{"-mv", "-v", "a", "b"}, Report::on, 1, false, true},
      {{"-v", "-mv", "a", "b"}, Report::on, 1, false, true},
      {{"-v", "-s", "a", "b"}, Report::off, 1, false, false},
      {{"-s", "-v", "a", "b"}, Report::on, 1, false, false},
      {{"-s", "-mv", "-v", "-q", "a", "b"}, Report::off, 1, false, true},
      {{"-V", "a", "b"}, Report::on, 2, false, false},
      {{"-s", "-V", "a", "b"}, Report::off, 2, false, false},
      {{"-VA", "a", "b"}, Report::on, 2, true, false},
      {{"-VA", "-v", "a", "b"}, Report::on, 1, true, false},
      {{"-VA", "-v", "-V", "a", "b"}, Report::on, 2, true, false},
      {{"-VA", "-V", "-mv", "a", "b"}, Report::off, 2, true, true},
      {{"-V", "-v", "a", "b"}, Report::on, 1, false, false},
  };
  for (const ScanCase& c : cases) {
    // Fresh settings per case, so that no option carries over from the case before.
    CompareSettings s;
    const ScanResult r = parse_bytematch_arguments(c.args, s);
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    ASSERT_TRUE(r.ok) << line;
    EXPECT_EQ(s.report, c.report) << line;
    EXPECT_EQ(s.verbosity, c.verbosity) << line;
    EXPECT_EQ(s.all_pairs, c.all_pairs) << line;
    EXPECT_EQ(s.move_on_match, c.move_on_match) << line;
    EXPECT_STREQ(s.file1_name, "a") << line;
    EXPECT_STREQ(s.file2_name, "b") << line;
  }
}

// ---- comparison ----------------------------------------------------------

struct Outcome {
  std::string out;
  CompareResult result;
};

Outcome reference(const std::string& f1, const std::string& f2, const CompareSettings& s) {
  const test::ReferenceComparison r = test::reference_compare(f1, f2, s);
  return {r.reports, r.result};
}

// A scratch directory holding one pair of inputs and the latest output. set must run before
// compare; after that compare may run repeatedly, because it reopens the inputs and truncates the
// output.
class Files {
 public:
  void set(const std::string& f1, const std::string& f2) {
    dir_.write("1", f1);
    dir_.write("2", f2);
  }
  Outcome compare(const CompareSettings& s, std::size_t buffer1, std::size_t buffer2, std::size_t out_buffer,
                  Mode out_mode = Mode::binary) {
    InStream in1(::open((dir_ / "1").c_str(), O_RDONLY), Mode::binary, buffer1);
    InStream in2(::open((dir_ / "2").c_str(), O_RDONLY), Mode::binary, buffer2);
    Outcome o;
    {
      // O_TRUNC drops a longer listing left by the call before. The inner block ends the life of
      // out before the file is read back, because nothing here flushes it explicitly.
      OutStream out(::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), out_mode, out_buffer);
      o.result = compare_streams(in1, in2, s, out);
    }
    o.out = *dir_.read("out");
    return o;
  }

 private:
  test::TempDir dir_;
};

// Where two outputs part, with a little of each from there: long listings
// are not shown whole.
std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  // Up to 40 bytes of context come first: i = 100 starts at 60, i = 10 at 0. from is at most i, so
  // it lies within both strings and substr cannot throw.
  const std::size_t from = i < 40 ? 0 : i - 40;
  return "outputs part at byte " + std::to_string(i) + "\n got: " + got.substr(from, 80) +
         "\nwant: " + want.substr(from, 80);
}

void expect_same(const Outcome& got, const Outcome& want, const std::string& where) {
  // Compared inside ASSERT_TRUE so that gtest does not print both strings whole. A failed ASSERT
  // leaves only this function, which is why the callers test HasFailure() afterwards.
  ASSERT_TRUE(got.out == want.out) << where << "\n" << first_difference(got.out, want.out);
  EXPECT_EQ(got.result.ending, want.result.ending) << where;
  EXPECT_EQ(got.result.char_position, want.result.char_position) << where;
  EXPECT_EQ(got.result.line_number, want.result.line_number) << where;
  EXPECT_EQ(got.result.any_unequal, want.result.any_unequal) << where;
  EXPECT_EQ(got.result.pair_listed, want.result.pair_listed) << where;
}

// FILE2 made from FILE1 by a few changes: bytes altered, the end cut or extended.
std::string mutate(const std::string& f1, std::mt19937& rng, const std::string& alphabet) {
  std::string f2 = f1;
  const unsigned changes = rng() % 4;
  for (unsigned c = 0; c < changes && !f2.empty(); ++c) f2[rng() % f2.size()] = alphabet[rng() % alphabet.size()];
  // One case in four cuts to a length from 0 to the full size, one appends a piece of the
  // alphabet, and two keep the length. The + 1 avoids a modulo by zero when f2 is empty.
  switch (rng() % 4) {
    case 0: f2.resize(rng() % (f2.size() + 1)); break;
    case 1: f2 += alphabet.substr(0, 1 + rng() % alphabet.size()); break;
    default: break;
  }
  return f2;
}

// Gives 3 * 2 * 2 = 12 combinations, with move_on_match false in all of them.
std::vector<CompareSettings> all_settings() {
  std::vector<CompareSettings> v;
  for (int verbosity = 0; verbosity <= 2; ++verbosity) {
    for (Report report : {Report::on, Report::off}) {
      for (bool all : {false, true}) v.push_back({"one", "two", report, verbosity, all, false});
    }
  }
  return v;
}

TEST(BytematchEngine, SmallBuffersMatchPairByPairComparison) {
  Files files;
  std::mt19937 rng(4141);
  // The explicit length of 13 keeps the bytes after \x00, where a plain literal would end. The
  // blank after \xff stops that escape from taking the b as another hex digit.
  const std::string alphabet("aaaa\n\x00\x1a\r\x7f\x80\xff b", 13);
  const auto settings = all_settings();
  for (int round = 0; round < 50; ++round) {
    std::string f1;
    const std::size_t n = rng() % 90;
    for (std::size_t i = 0; i < n; ++i) f1 += alphabet[rng() % alphabet.size()];
    const std::string f2 = mutate(f1, rng, alphabet);
    files.set(f1, f2);
    for (const CompareSettings& s : settings) {
      const Outcome want = reference(f1, f2, s);
      // The sizes differ between the streams so that their buffer edges fall at different offsets,
      // such as multiples of 3 against multiples of 5.
      for (std::size_t b1 : {2, 3, 4, 7}) {
        for (std::size_t b2 : {2, 5, 11}) {
          expect_same(files.compare(s, b1, b2, b1 % 2 == 0 ? 16 : 4096), want,
                      "round " + std::to_string(round) + " buffers " + std::to_string(b1) + "/" + std::to_string(b2) +
                          " verbosity " + std::to_string(s.verbosity) + (s.all_pairs ? " all" : ""));
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Long files with sparse changes, placed next to the edges of the equal
// stretches that are skipped in one piece.
TEST(BytematchEngine, BlockEdgesMatchPairByPairComparison) {
  Files files;
  std::mt19937 rng(977);
  const std::string alphabet("xyz\n\n\x00", 6);
  const auto settings = all_settings();
  for (int round = 0; round < 16; ++round) {
    std::string f1;
    const std::size_t n = 20000 + rng() % 30000;
    for (std::size_t i = 0; i < n; ++i) f1 += alphabet[rng() % alphabet.size()];
    std::string f2 = f1;
    for (int c = 0; c < 3; ++c) {
      // edge is a multiple of 8192 up to 40960, plus 0, 64 or 128, and at lies on it or one byte
      // to either side. With 8192 * 2 + 64 = 16448, at is 16447, 16448 or 16449.
      const std::size_t edge = 8192 * (1 + rng() % 5) + 64 * (rng() % 3);
      const std::size_t at = edge - 1 + rng() % 3;
      // A short file may end before at. XOR with a nonzero value changes the byte, 'x' (0x78)
      // becoming 0x22, though a second hit on the same place restores it.
      if (at < f2.size()) f2[at] = static_cast<char>(f2[at] ^ 0x5a);
    }
    if (round % 3 == 0) f2.resize(f2.size() - rng() % 100);
    files.set(f1, f2);
    for (const CompareSettings& s : settings) {
      if (s.all_pairs && s.verbosity == 2 && round % 4 != 0) continue;  // long listings only now and then
      const Outcome want = reference(f1, f2, s);
      // 8191 falls one byte short of the 8192 step used above, and 65536 exceeds the longest file,
      // 49999 bytes.
      for (std::size_t b1 : {8191u, 16384u, 20011u}) {
        for (std::size_t b2 : {9000u, 65536u}) {
          expect_same(files.compare(s, b1, b2, 4096), want,
                      "round " + std::to_string(round) + " buffers " + std::to_string(b1) + "/" + std::to_string(b2) +
                          " verbosity " + std::to_string(s.verbosity));
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Expected text-mode form of a listing: a carriage return goes before every newline, even one that
// already has one.
std::string with_crlf(const std::string& s) {
  std::string t;
  for (const char c : s) {
    if (c == '\n') t += '\r';
    t += c;
  }
  return t;
}

// Listings of files that differ almost everywhere, so that long runs of
// listed positions follow one another and count through every digit carry
// up to 10000, with stretches of equal pairs between the runs; in binary and
// in text mode, into output buffers smaller and larger than a run of lines.
TEST(BytematchEngine, DenseListingsMatchPairByPairComparison) {
  Files files;
  std::mt19937 rng(2718);
  for (const unsigned equal_in_256 : {0u, 1u, 128u}) {
    std::string f1, f2;
    for (std::size_t i = 0; i < 12000; ++i) {
      const auto x = static_cast<char>(rng());
      f1 += x;
      // || binds tighter than ?:, so a pair is equal by chance or because i lies in 3000-3999,
      // 7000-7999 or 11000-11999. Otherwise the XOR value is 1 to 255, never 0, so the pair is
      // sure to differ.
      f2 += rng() % 256 < equal_in_256 || (i / 1000) % 4 == 3 ? x : static_cast<char>(x ^ (1 + rng() % 255));
    }
    files.set(f1, f2);
    for (const bool all : {false, true}) {
      const CompareSettings s{"one", "two", Report::on, 2, all, false};
      const Outcome want = reference(f1, f2, s);
      const Outcome want_text{with_crlf(want.out), want.result};
      // 16 is less than one 23-byte line of the form built in the next test; 25 holds one such
      // line with its carriage return, but not two.
      for (const std::size_t out_buffer : {16u, 25u, 4096u, 65536u}) {
        for (const Mode mode : {Mode::binary, Mode::text}) {
          expect_same(files.compare(s, 3000, 4096, out_buffer, mode), mode == Mode::text ? want_text : want,
                      "equal " + std::to_string(equal_in_256) + "/256" + (all ? " all" : "") + " output buffer " +
                          std::to_string(out_buffer) + (mode == Mode::text ? " text" : ""));
          if (HasFailure()) return;
        }
      }
    }
  }
}

// The position column is eight wide until the 100,000,000th pair and as wide
// as the number from there on. Two sparse files, mostly zeros, differ only
// in one run of pairs: across that pair, up to the last eight-wide one, and
// from the first wide one on.
TEST(BytematchEngine, ListedPositionsWidenAtOneHundredMillion) {
  struct Case {
    // Zero-based, while listed positions count from 1: first = 99999990 is listed as 99999991.
    off_t first;  // offset of the first changed pair
    int changed;
  };
  // The listed positions run from 99999991 to 100000010, 99999980 to 99999999, 100000000 to
  // 100000004, and 99999999 alone.
  for (const Case c : {Case{99999990, 20}, Case{99999979, 20}, Case{99999999, 5}, Case{99999998, 1}}) {
    test::TempDir dir;
    for (const char* name : {"1", "2"}) {
      const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      // Growing the file this way fills it with zeros without writing them. Both files end right
      // after the last changed pair, so no difference in length enters the listing.
      ASSERT_EQ(::ftruncate(fd, c.first + c.changed), 0);
      if (name[0] == '2') {
        const std::string changed(static_cast<std::size_t>(c.changed), 'x');
        ASSERT_EQ(::pwrite(fd, changed.data(), changed.size(), c.first), c.changed);
      }
      ::close(fd);
    }
    std::string want = "Differ--:               one - two\n";
    for (long long position = c.first + 1; position <= c.first + c.changed; ++position) {
      char line[40];
      // snprintf fills line while the arguments of append are evaluated, so the text is there
      // before append reads it. %8lld is a minimum width: 99999999 gives a 23-byte line, 100000000
      // one of 24, both within the 40.
      want.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%8lld:  00   - 78 x\n", position)));
    }
    for (const Mode mode : {Mode::binary, Mode::text}) {
      InStream in1(::open((dir / "1").c_str(), O_RDONLY), Mode::binary);
      InStream in2(::open((dir / "2").c_str(), O_RDONLY), Mode::binary);
      const CompareSettings s{"one", "two", Report::on, 2, false, false};
      {
        OutStream out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), mode);
        compare_streams(in1, in2, s, out);
      }
      EXPECT_EQ(*dir.read("out"), mode == Mode::text ? with_crlf(want) : want)
          << "first changed pair at " << c.first << (mode == Mode::text ? " text" : "");
    }
  }
}

TEST(BytematchEngine, ReadErrorEndsTheComparisonWithoutReport) {
  test::TempDir dir;
  dir.write("1", "abc\n");
  for (int failing = 1; failing <= 2; ++failing) {
    // A descriptor open for writing only: every read fails.
    const int good = ::open((dir / "1").c_str(), O_RDONLY);
    const int bad = ::open((dir / "w").c_str(), O_WRONLY | O_CREAT, 0644);
    InStream in1(failing == 1 ? bad : good, Mode::binary);
    InStream in2(failing == 1 ? good : bad, Mode::binary);
    // move_on_match is set so that should_move has to refuse because of the ending, not because of
    // the setting.
    CompareSettings s{"one", "two", Report::on, 2, true, true};
    {
      OutStream out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), Mode::binary);
      const CompareResult r = compare_streams(in1, in2, s, out);
      EXPECT_EQ(r.ending, Ending::read_error);
      EXPECT_FALSE(should_move(s, r));
      EXPECT_EQ(outcome_status(s, r), 1);
    }
    // Not even the heading may be written, although the report is on at verbosity 2.
    EXPECT_EQ(*dir.read("out"), "") << "no STOP report for a failed read";
    EXPECT_TRUE(failing == 1 ? in1.failed() : in2.failed());
  }
}

}  // namespace
}  // namespace bytetools::bytematch
