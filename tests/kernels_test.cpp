// Every kernel this processor can run against the scalar kernel, which is
// the reference: the same seeded inputs, at the sizes where blocks, groups
// and words begin and end, from every state a call can start in.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compare.hpp"
#include "escape.hpp"
#include "harness.hpp"
#include "kernel_list.hpp"
#include "kernels.hpp"
#include "line.hpp"
#include "list.hpp"
#include "text_stop.hpp"

#if defined(__aarch64__) || defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#define BYTETOOLS_GUARD_PAGES 1
#endif

namespace bytetools {
namespace {

// Whether the processor runs isa, read apart from the dispatch code: from
// the compiler's own reading of the processor, or the system's.
bool processor_runs(Isa isa) {
  switch (isa) {
    case Isa::scalar: return true;
#if defined(__x86_64__) || defined(__i386__)
    case Isa::sse2: return __builtin_cpu_supports("sse2");
    case Isa::ssse3: return __builtin_cpu_supports("ssse3");
    case Isa::avx2: return __builtin_cpu_supports("avx2");
    case Isa::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
             __builtin_cpu_supports("popcnt");
#endif
#if defined(__aarch64__)
    case Isa::neon: return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#endif
#if defined(__arm__)
    case Isa::neon: return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
    default: return false;
  }
}

// The flags of /proc/cpuinfo (written without underscores) that a processor
// running isa shows: what CI reads to know which kernels it can force.
std::string_view cpuinfo_flags(Isa isa) {
  switch (isa) {
    case Isa::scalar: return "";
    case Isa::sse2: return "sse2";
    case Isa::ssse3: return "ssse3";
    case Isa::avx2: return "avx2";
    case Isa::avx512: return "avx2 avx512f avx512bw avx512vbmi avx512vbmi2 popcnt";
#if defined(__arm__)
    case Isa::neon: return "neon";
#else
    case Isa::neon: return "asimd";
#endif
  }
  return "";
}

// Every row of every engine's list.
struct ListedKernel {
  std::string_view engine;
  std::string_view name;
  Isa isa;
};

std::vector<ListedKernel> every_kernel() {
  std::vector<ListedKernel> all;
  const auto add = [&all](std::string_view engine, auto list) {
    for (const auto& k : list) all.push_back({engine, k.name, k.isa});
  };
  add("plain", viz::plain_kernels());
  add("decode", viz::decode_kernels());
  add("lines", hexpeek::line_kernels());
  add("compare", bytematch::compare_kernels());
  add("list", bytematch::list_kernels());
  add("newlines", bytematch::newline_kernels());
  add("text", text_stop_kernels());
  return all;
}

template <class Fn>
std::vector<Kernel<Fn>> runnable(std::span<const Kernel<Fn>> list) {
  std::vector<Kernel<Fn>> r;
  for (const Kernel<Fn>& k : list) {
    if (processor_runs(k.isa)) r.push_back(k);
  }
  return r;
}

// What the chooser must do with one engine's list: take the first kernel
// the processor runs, or the one forced when the processor runs it.
template <class Fn>
void expect_choices(std::span<const Kernel<Fn>> list, const Kernel<Fn>& chosen, const char* engine) {
  SCOPED_TRACE(engine);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().isa, Isa::scalar);
  const std::vector<Kernel<Fn>> runs = runnable(list);
  ASSERT_FALSE(runs.empty());
  for (const Kernel<Fn>& k : list) EXPECT_EQ(cpu_supports(k.isa), processor_runs(k.isa)) << k.name;
  const std::string_view best = runs.front().name;
  EXPECT_EQ(pick_kernel(list, "").name, best);
  EXPECT_EQ(pick_kernel(list, "no-such-kernel").name, best);
  for (const Kernel<Fn>& k : list) {
    EXPECT_EQ(pick_kernel(list, k.name).name, processor_runs(k.isa) ? k.name : best) << "forced " << k.name;
  }
  // The kernel the engine runs: the forced one when the processor runs it
  // (the suite may run with BYTETOOLS_KERNEL set), else the best.
  const char* forced = std::getenv("BYTETOOLS_KERNEL");
  std::string_view expected = best;
  for (const Kernel<Fn>& k : runs) {
    if (forced != nullptr && k.name == forced) expected = k.name;
  }
  EXPECT_EQ(chosen.name, expected);
}

TEST(KernelChoice, TakesTheBestKernelTheProcessorRunsOrTheForcedOne) {
  expect_choices(viz::plain_kernels(), viz::plain_kernel(), "vizenc plain");
  expect_choices(viz::decode_kernels(), viz::decode_kernel(), "vizdec");
  expect_choices(hexpeek::line_kernels(), hexpeek::line_kernel(), "hexpeek lines");
  expect_choices(bytematch::compare_kernels(), bytematch::compare_kernel(), "bytematch compare");
  expect_choices(bytematch::list_kernels(), bytematch::list_kernel(), "bytematch list");
  expect_choices(bytematch::newline_kernels(), bytematch::newline_kernel(), "bytematch newlines");
  expect_choices(text_stop_kernels(), text_stop_kernel(), "text-mode input");
}

// The names a forced run may give are those of the engines' lists.
TEST(KernelChoice, TheBuildKnowsTheNamesOfTheEnginesLists) {
  std::set<std::string_view> listed;
  for (const ListedKernel& k : every_kernel()) listed.insert(k.name);
  const std::span<const std::string_view> known = kernel_names();
  EXPECT_EQ(listed, std::set<std::string_view>(known.begin(), known.end()));
}

// Sets an environment variable for the tools a test starts, and puts back
// what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A forced name that is no kernel of the build is said on standard error,
// with the names there are; one the processor cannot run (or, where it runs
// them all, any kernel's) is taken silently. Either way the bytes are those
// of the best kernels.
TEST(KernelChoice, ANameThatIsNoKernelIsSaidAndTheBestOnesRun) {
  std::string unrunnable = "scalar";
  for (const ListedKernel& k : every_kernel()) {
    if (!processor_runs(k.isa)) unrunnable = k.name;
  }
  std::string names;
  for (const std::string_view k : kernel_names()) names += " " + std::string(k);
  const struct {
    std::string forced;
    std::string err;
  } rows[] = {
      {"avx3", "BYTETOOLS_KERNEL=avx3: no such kernel; this build has" + names + ", and runs the best it can\r\n"},
      {unrunnable, ""},
  };
  const struct {
    std::string tool;
    std::vector<std::string> args;
  } runs[] = {{"vizenc", {}}, {"vizdec", {"-o", "out"}}, {"hexpeek", {}}, {"bytematch", {"a", "b"}}};
  const test::TempDir dir;
  dir.write("a", "ab\n");
  dir.write("b", "ab\n");
  const auto product = [&dir](const std::string& tool, const std::vector<std::string>& args) {
    test::RunResult r = test::run_tool(tool, args, dir.path(), {test::Stdin::pipe("ab\n")});
    if (tool == "vizdec") r.out = dir.read("out").value_or("(none)");
    return r;
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.tool);
    const ScopedEnv best("BYTETOOLS_KERNEL", "");
    const test::RunResult expected = product(run.tool, run.args);
    ASSERT_EQ(expected.status, 0);
    ASSERT_EQ(expected.err, "");
    for (const auto& row : rows) {
      SCOPED_TRACE(row.forced);
      const ScopedEnv forced("BYTETOOLS_KERNEL", row.forced);
      const test::RunResult r = product(run.tool, run.args);
      EXPECT_EQ(r.err, row.err);
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(r.status, 0);
    }
  }
}

// The bytes from begin to end, as text for the failure message.
std::string text(const unsigned char* begin, const unsigned char* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

std::vector<unsigned char> random_bytes(std::mt19937& rng, std::size_t n, const std::string& alphabet) {
  std::vector<unsigned char> v(n);
  for (auto& c : v) c = static_cast<unsigned char>(alphabet.empty() ? rng() : alphabet[rng() % alphabet.size()]);
  return v;
}

const std::string kAlphabets[] = {"", std::string("\n\n^!&*?[]\t\r\f\0\x7f\x80 a", 18), "ab\n", "^^0af\r\n"};

// The line ends of a binary and of a text-mode stream.
const LineEnd kLineEnds[] = {{{'\n', 0}, 1}, {{'\r', '\n'}, 2}};

const std::size_t kSizes[] = {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 67, 127, 128, 130, 1000, 4095, 4096};

// Encodes in with kernel k and with the scalar kernel from the same state,
// and compares what they write and the column they end at. The room is
// exactly what the stream gives, so that a store past it is caught.
void expect_plain_like_scalar(const Kernel<viz::EncodePlainFn>& k, const std::vector<unsigned char>& in,
                              const viz::PlainEncoder& start, const std::string& what) {
  viz::PlainEncoder a = start, b = start;
  const std::size_t room = viz::plain_room(start.line_end.size, in.size());
  std::vector<unsigned char> out_a(room), out_b(room);
  const auto* end_a = k.fn(in, out_a.data(), a);
  const auto* end_b = viz::encode_plain_scalar(in, out_b.data(), b);
  ASSERT_EQ(text(out_a.data(), end_a), text(out_b.data(), end_b))
      << k.name << " " << what << " width " << start.width << " column " << start.column << " gl "
      << start.additional_escapes << " line end " << int{start.line_end.size};
  ASSERT_EQ(a.column, b.column) << k.name << " " << what << " width " << start.width << " column " << start.column;
}

TEST(PlainKernels, MatchTheScalarKernel) {
  std::mt19937 rng(13);
  const int widths[] = {-1, 0, 1, 2, 3, 4, 20, 47, 48, 49, 79, 200, 32767};
  for (const auto& k : runnable(viz::plain_kernels())) {
    for (int round = 0; round < 3000; ++round) {
      const std::size_t n = kSizes[rng() % std::size(kSizes)];
      const auto in = random_bytes(rng, n, kAlphabets[rng() % std::size(kAlphabets)]);
      viz::PlainEncoder start;
      start.width = widths[rng() % std::size(widths)];
      start.additional_escapes = rng() % 2 == 0;
      start.line_end = kLineEnds[rng() % 2];
      // Any column a call can begin at: from an empty line to a full one.
      start.column = start.width > 0 ? static_cast<int>(rng() % static_cast<unsigned>(start.width + 1)) : 0;
      ASSERT_NO_FATAL_FAILURE(
          expect_plain_like_scalar(k, in, start, "round " + std::to_string(round) + " size " + std::to_string(n)));
    }
  }
}

std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string repeated(std::size_t n, char c) { return std::string(n, c); }

// Groups of 16 bytes meet the width and the newlines in every way: from
// every column at the widths where a group of the longest escapes only
// just fits, with newlines and long escapes at the first and last byte of
// a group, runs of bytes that stand for themselves (also the ones that
// are escaped only when asked for), and runs of escapes long enough for a
// kernel to take them without its test, between letters.
TEST(PlainKernels, MatchTheScalarKernelAtGroupEdges) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"long escapes", repeated(70, '\xff')},
      {"letters", repeated(70, 'a')},
      {"letters then long escapes", repeated(16, 'a') + repeated(40, '\xff') + repeated(20, 'b')},
      {"runs of escapes between letters", repeated(100, '\xff') + repeated(40, 'a') + repeated(90, '\x01') +
                                              repeated(7, 'b') + repeated(75, '\x80') + repeated(33, 'c')},
      {"newline first in a group", "\n" + repeated(15, '\xff') + "\n" + repeated(40, '\xff')},
      {"newline last in a group", repeated(15, '\xff') + "\n" + repeated(15, 'a') + "\n" + repeated(30, '\xff')},
      {"newline after a group", repeated(16, '\xff') + "\n" + repeated(50, 'z')},
      {"newlines only", repeated(40, '\n')},
      {"newline runs", "ab\n\n\n" + repeated(13, '\xff') + "\n\n" + repeated(20, 'c') + "\r\n"},
      {"short lines of letters",
       "abcdefghijklmnopqrstuvwxyz0123456789 ABC\nabcdefghijklmnopq\nabcdefghijklmnopqrstuvw\n"
       "abcdefghijklmnopqrstuvwxyz0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"},
      {"carets and asked-for escapes", repeated(20, 'a') + "!&*?[]^^" + repeated(20, 'b') + "^" + repeated(15, 'c')},
      {"a caret at a group end", repeated(15, 'a') + "^" + repeated(15, 'a') + "!" + repeated(40, 'a')},
  };
  for (const auto& k : runnable(viz::plain_kernels())) {
    for (const auto& [what, input] : cases) {
      const auto in = bytes(input);
      for (const int width : {48, 49, 50, 51, 63, 64, 65, 79, 80}) {
        for (int column = 0; column <= width; ++column) {
          for (const bool gl : {false, true}) {
            for (const LineEnd& line_end : kLineEnds) {
              viz::PlainEncoder start;
              start.width = width;
              start.column = column;
              start.additional_escapes = gl;
              start.line_end = line_end;
              expect_plain_like_scalar(k, in, start, what);
            }
          }
        }
      }
    }
  }
}

// The block copy of the two-pass kernels meets its 64-character blocks in
// every way, with both line ends: LFs first and last in a block and just
// past one, lines a block long, a line one past the width, long lines, and
// escapes across a block edge where a line runs past the width.
TEST(PlainKernels, MatchTheScalarKernelAtBlockEdges) {
  const std::string line62 = repeated(62, 'a') + "\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"short lines", "ab\ncd\n\nefghij\n" + repeated(20, 'k') + "\n" + repeated(40, 'l') + "\n" + repeated(9, 'm')},
      {"LF last in a block", repeated(63, 'a') + "\n" + repeated(63, 'b') + "\n" + repeated(30, 'c') + "\n"},
      {"LF first in a block", "\n" + repeated(63, 'a') + "\n" + repeated(62, 'b') + "\n\n" + repeated(70, 'c')},
      {"lines of 62", line62 + line62 + line62 + line62 + line62},
      {"lines of 64 and 65", repeated(64, 'a') + "\n" + repeated(65, 'b') + "\n" + repeated(64, 'c') + "\n"},
      {"a long line among short ones", line62 + repeated(300, 'x') + "\n" + line62 + "ab\ncd\n"},
      {"escapes across a block edge",
       repeated(60, 'a') + repeated(10, '\xff') + "\n" + repeated(58, 'b') + repeated(30, '\x01') + "\n" + line62},
      {"newlines only", repeated(200, '\n')},
  };
  for (const auto& k : runnable(viz::plain_kernels())) {
    for (const auto& [what, input] : cases) {
      const auto in = bytes(input);
      for (const int width : {64, 65, 79, 32767}) {
        for (const int column : {0, 1, 2, 3, 30, 61, 62, 63, 64}) {
          for (const LineEnd& line_end : kLineEnds) {
            viz::PlainEncoder start;
            start.width = width;
            start.column = std::min(column, width);
            start.line_end = line_end;
            expect_plain_like_scalar(k, in, start, what);
          }
        }
      }
    }
  }
}

// Seeded text of the kinds the groups take apart: runs of letters of
// lengths about a group, broken by newlines, long escapes and carets.
TEST(PlainKernels, MatchTheScalarKernelOnRunsAndBreaks) {
  std::mt19937 rng(29);
  const std::size_t runs[] = {0, 1, 2, 14, 15, 16, 17, 30, 31, 32, 33, 47, 48, 49};
  const std::string breaks[] = {"\n", "\n\n", "\r\n", "\xff", "\xff\xff\xff", "^", "!", "\t", " \n"};
  const int widths[] = {48, 49, 50, 52, 64, 79, 100};
  for (const auto& k : runnable(viz::plain_kernels())) {
    for (int round = 0; round < 2000; ++round) {
      std::string input;
      while (input.size() < 300) {
        input += std::string(runs[rng() % std::size(runs)], static_cast<char>('a' + rng() % 26));
        input += breaks[rng() % std::size(breaks)];
      }
      viz::PlainEncoder start;
      start.width = widths[rng() % std::size(widths)];
      start.column = static_cast<int>(rng() % static_cast<unsigned>(start.width + 1));
      start.additional_escapes = rng() % 2 == 0;
      start.line_end = kLineEnds[rng() % 2];
      expect_plain_like_scalar(k, bytes(input), start, "round " + std::to_string(round));
    }
  }
}

// Decodes in with kernel k and with the scalar kernel, block after block as
// the reader calls them, and compares what they take and yield.
void expect_decode_like_scalar(const Kernel<viz::DecodeBlockFn>& k, const std::vector<unsigned char>& in,
                               const std::string& what) {
  const std::size_t n = in.size();
  std::vector<unsigned char> out_a(n + 8, 0), out_b(n + 8, 0);
  std::size_t produced_a = 0, produced_b = 0;
  // A kernel may take fewer characters than the scalar one; what it
  // takes must agree, and the scalar one continues from there.
  std::size_t taken_a = 0;
  while (taken_a + viz::kDecodeLookahead < n) {
    taken_a += k.fn(std::span(in).subspan(taken_a), out_a.data(), produced_a);
  }
  std::size_t taken_b = 0;
  while (taken_b + viz::kDecodeLookahead < n) {
    taken_b += viz::decode_block_scalar(std::span(in).subspan(taken_b), out_b.data(), produced_b);
  }
  ASSERT_EQ(taken_a, taken_b) << k.name << " " << what << " size " << n;
  ASSERT_EQ(text(out_a.data(), out_a.data() + produced_a), text(out_b.data(), out_b.data() + produced_b))
      << k.name << " " << what << " size " << n;
  ASSERT_LE(produced_a, taken_a);  // the stores stay within the characters taken
}

TEST(DecodeKernels, MatchTheScalarKernel) {
  std::mt19937 rng(17);
  const std::string alphabets[] = {"^^^^0a9fFNRTg\r\n A~\x80\xff", "^0123456789abcdef", "^\r\n", "xyz^"};
  for (const auto& k : runnable(viz::decode_kernels())) {
    for (int round = 0; round < 3000; ++round) {
      const std::size_t n = viz::kDecodeLookahead + 1 + kSizes[rng() % std::size(kSizes)];
      expect_decode_like_scalar(
          k, random_bytes(rng, n, alphabets[rng() % std::size(alphabets)]), "round " + std::to_string(round));
    }
  }
}

// Runs of carets of both parities, and the escapes after them, at every
// place around the edges of the words of 64 positions, so that an escape
// runs on into the next word by none, one or two positions.
TEST(DecodeKernels, MatchTheScalarKernelAtWordEdges) {
  const std::string after[] = {"a", "0a", "f^", "0^", "N", "\n", "\r\n", "^", "g0"};
  for (const auto& k : runnable(viz::decode_kernels())) {
    for (std::size_t run = 1; run <= 6; ++run) {
      for (const std::string& tail : after) {
        for (std::size_t at = 0; at < 200; ++at) {
          if (at % 64 > 4 && at % 64 < 56) continue;
          std::string s = repeated(at, 'x') + repeated(run, '^') + tail + "^41^^^N\n";
          s.resize(std::max<std::size_t>(s.size(), 260), 'y');
          expect_decode_like_scalar(
              k, bytes(s), "run " + std::to_string(run) + " at " + std::to_string(at) + " then " + tail);
        }
      }
    }
  }
}

TEST(LineKernels, MatchTheScalarKernel) {
  std::mt19937 rng(19);
  // Line starts where the decimal and hex addresses take one more digit.
  const std::uint64_t starts[] = {
      0, 99984,
      999904,  // the second group of four lines takes the seventh digit in its middle
      // The last line of the second group takes one more digit (lines of
      // 16 and 32 bytes, decimal and hex), which ends the run of groups
      // of the narrower addresses one group early.
      999888, 999776, 1048464, 16776992, 999936, 1048544, 9999872, 16777120, 16777184, 99999744,
      199999936,  // the digits above the lower eight change in the second group, their count does not
      999999488, 4294966272u, 99999999744u, 1ull << 40, 1ull << 62, 999999999999999744ull};
  for (const auto& k : runnable(hexpeek::line_kernels())) {
    for (const hexpeek::LayoutRow& row : hexpeek::kLayouts) {
      const hexpeek::Layout layout = row.layout;
      for (const std::uint64_t start : starts) {
        // The kernels take lines in groups and the odd ones after them.
        for (const std::size_t lines : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{8},
                                        std::size_t{9 + rng() % 40}}) {
          // Odd counts of lines from and to odd addresses, as a text-mode
          // stream's buffer and the output between lines hold them (ARMv7
          // faults on a load or store that takes them for aligned).
          const std::size_t shift = lines % 2;
          auto in = random_bytes(rng, shift + lines * static_cast<std::size_t>(row.line_bytes), kAlphabets[rng() % 2]);
          const unsigned char* const from = in.data() + shift;
          // Every byte value, where the input has room for them.
          for (std::size_t i = shift; i < in.size() && i < shift + 256; ++i) {
            in[i] = static_cast<unsigned char>(i + start);
          }
          for (const LineEnd& end : kLineEnds) {
            hexpeek::LineAddress a, b;
            a.set(start);
            b.set(start);
            std::vector<unsigned char> out_a(shift + lines * hexpeek::kMaxLine), out_b(lines * hexpeek::kMaxLine);
            const auto* end_a = k.fn(layout, out_a.data() + shift, from, lines, a, end);
            const auto* end_b = hexpeek::format_lines_scalar(layout, out_b.data(), from, lines, b, end);
            ASSERT_EQ(text(out_a.data() + shift, end_a), text(out_b.data(), end_b))
                << k.name << " layout " << static_cast<int>(layout) << " start " << start << " lines " << lines;
            ASSERT_EQ(a.at, b.at);
            // The next call goes on from the address a call leaves, in all its forms.
            std::vector<unsigned char> next_a(hexpeek::kMaxLine), next_b(hexpeek::kMaxLine);
            ASSERT_EQ(text(next_a.data(), hexpeek::format_lines_scalar(layout, next_a.data(), from, 1, a, end)),
                      text(next_b.data(), hexpeek::format_lines_scalar(layout, next_b.data(), from, 1, b, end)))
                << k.name << " layout " << static_cast<int>(layout) << " start " << start << " lines " << lines;
          }
        }
      }
    }
  }
}

TEST(CompareKernels, MatchTheScalarKernel) {
  std::mt19937 rng(23);
  for (const auto& k : runnable(bytematch::compare_kernels())) {
    for (int round = 0; round < 2000; ++round) {
      const std::size_t n = kSizes[rng() % std::size(kSizes)] + (rng() % 2 ? 8192 : 0);
      const auto a = random_bytes(rng, n, "");
      auto b = a;
      for (unsigned flips = rng() % 3; flips > 0 && n > 0; --flips) {
        b[rng() % n] ^= static_cast<unsigned char>(1 + rng() % 255);
      }
      ASSERT_EQ(k.fn(a.data(), b.data(), n), bytematch::first_mismatch_scalar(a.data(), b.data(), n))
          << k.name << " " << n;
    }
  }
}

TEST(NewlineKernels, MatchTheScalarKernel) {
  std::mt19937 rng(37);
  const std::string alphabets[] = {"", "\n", "a\n", "\n\n\n\nb"};
  for (const auto& k : runnable(bytematch::newline_kernels())) {
    for (int round = 0; round < 500; ++round) {
      // Up to past the runs after which the counters are emptied.
      const std::size_t n = kSizes[rng() % std::size(kSizes)] + (rng() % 2 ? 8192 : 0);
      // One byte more, so that no size leaves the kernels a null pointer.
      const auto in = random_bytes(rng, n + 1, alphabets[rng() % std::size(alphabets)]);
      ASSERT_EQ(k.fn(in.data(), n), bytematch::count_newlines_scalar(in.data(), n)) << k.name << " " << n;
    }
  }
}

// Text without stops, but with the bytes a lookup or compare could take for
// one: the CR and Ctrl-Z with the top bit set or 32 above, LF, NUL.
std::vector<unsigned char> text_without_stops(std::mt19937& rng, std::size_t n) {
  static const std::string kNear("\x8d\x9a\x2d\x3a\x0a\x00\x0c\x1b\x19\x0e\xff ab", 14);
  return random_bytes(rng, n, kNear);
}

// One stop (CR or Ctrl-Z) at every position of inputs of every length
// around the registers and steps, a second one after it, and a CR right
// before the start that no kernel may see.
TEST(TextStopKernels, FindTheFirstStop) {
  std::mt19937 rng(59);
  std::vector<std::size_t> sizes(kSizes, kSizes + std::size(kSizes));
  for (std::size_t n = 0; n <= 260; ++n) sizes.push_back(n);
  for (const auto& k : runnable(text_stop_kernels())) {
    for (const std::size_t n : sizes) {
      std::vector<unsigned char> buf = text_without_stops(rng, n + 1);
      buf[0] = '\r';
      const unsigned char* const p = buf.data() + 1;
      const unsigned char* const end = p + n;
      ASSERT_EQ(k.fn(p, end) - p, static_cast<std::ptrdiff_t>(n)) << k.name << " no stop in " << n;
      for (std::size_t at = 0; at < n; at += (n > 300 ? 7 : 1)) {
        buf[1 + at] = at % 2 ? '\r' : kCtrlZ;
        if (at + 5 < n) buf[1 + at + 5] = '\r';
        ASSERT_EQ(k.fn(p, end) - p, static_cast<std::ptrdiff_t>(at)) << k.name << " stop at " << at << " of " << n;
        buf[1 + at] = 'a';
        if (at + 5 < n) buf[1 + at + 5] = 'a';
      }
    }
  }
}

// The listed lines from positions where the last two digits, the hundreds
// and the eight columns turn over, with runs of unequal pairs of every
// length between the equal ones.
TEST(ListKernels, MatchTheScalarKernel) {
  std::mt19937 rng(31);
  const std::int64_t starts[] = {1, 2, 9, 85, 90, 99, 100, 101, 184, 185, 999, 1000, 99990, 9999999, 99999700};
  for (const auto& k : runnable(bytematch::list_kernels())) {
    for (int round = 0; round < 3000; ++round) {
      const std::int64_t position = starts[rng() % std::size(starts)] + static_cast<std::int64_t>(rng() % 40);
      const std::size_t n = 1 + rng() % std::min<std::int64_t>(300, 100000000 - position);
      const auto a = random_bytes(rng, n, "");
      auto b = random_bytes(rng, n, "");
      // Equal pairs: none, a few, or often.
      const unsigned equal_in = std::array<unsigned, 4>{0, 200, 30, 3}[rng() % 4];
      for (std::size_t i = 0; equal_in != 0 && i < n; ++i) {
        if (rng() % equal_in == 0) b[i] = a[i];
      }
      const bool all = rng() % 2 == 0;
      const LineEnd line_end = kLineEnds[rng() % 2];
      bytematch::PositionColumn column;
      ASSERT_TRUE(column.show(position));
      std::uint64_t word_a = column.word(), word_b = column.word();
      std::vector<unsigned char> out_a(n * 24), out_b(n * 24);
      const std::size_t listed_a = k.fn(out_a.data(), a.data(), b.data(), n, all, position, word_a, line_end);
      const std::size_t listed_b =
          bytematch::list_lines_scalar(out_b.data(), a.data(), b.data(), n, all, position, word_b, line_end);
      const std::size_t line = bytematch::kPositionColumns + bytematch::kPairTail + line_end.size;
      ASSERT_EQ(listed_a, listed_b) << k.name << " round " << round << " position " << position << " size " << n;
      ASSERT_EQ(text(out_a.data(), out_a.data() + listed_a * line), text(out_b.data(), out_b.data() + listed_b * line))
          << k.name << " round " << round << " position " << position << " size " << n;
      ASSERT_EQ(word_a, word_b) << k.name << " round " << round << " position " << position;
    }
  }
}

// ---- Room that ends at a guard page: a kernel that reads past its input, or
// writes past its room, faults there at once, also with the masked and wide
// loads and stores that the sanitizers do not see.

#if defined(BYTETOOLS_GUARD_PAGES)

class Guarded {
 public:
  explicit Guarded(std::size_t size) : size_(size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (size + page - 1) / page;
    mapped_ = (pages + 1) * page;
    void* p = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<unsigned char*>(p);
    if (::mprotect(base_ + pages * page, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    data_ = base_ + pages * page - size;
  }
  explicit Guarded(const std::vector<unsigned char>& bytes) : Guarded(bytes.size()) {
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~Guarded() { ::munmap(base_, mapped_); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  unsigned char* data() const { return data_; }
  std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  unsigned char* base_ = nullptr;
  std::size_t mapped_ = 0;
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

TEST(PlainKernels, StayWithinTheInputAndTheRoom) {
  std::mt19937 rng(31);
  for (const auto& k : runnable(viz::plain_kernels())) {
    for (const std::size_t n : kSizes) {
      for (const std::string& alphabet : kAlphabets) {
        const Guarded in(random_bytes(rng, n, alphabet));
        for (const LineEnd& line_end : kLineEnds) {
          const std::size_t room = viz::plain_room(line_end.size, n);
          for (const int width : {3, 79, 32767}) {
            viz::PlainEncoder a, b;
            a.width = b.width = width;
            a.additional_escapes = b.additional_escapes = rng() % 2 == 0;
            a.line_end = b.line_end = line_end;
            const Guarded out(room);
            std::vector<unsigned char> expected(room);
            ASSERT_EQ(text(out.data(), k.fn(in.bytes(), out.data(), a)),
                      text(expected.data(), viz::encode_plain_scalar(in.bytes(), expected.data(), b)))
                << k.name << " size " << n << " width " << width;
          }
        }
      }
    }
  }
}

TEST(DecodeKernels, StayWithinTheInputAndTheRoom) {
  std::mt19937 rng(37);
  const std::string alphabets[] = {"^^^^0a9fFNRTg\r\n A~\x80\xff", "xyz", "^"};
  for (const auto& k : runnable(viz::decode_kernels())) {
    for (const std::size_t size : kSizes) {
      for (const std::string& alphabet : alphabets) {
        const std::size_t n = viz::kDecodeLookahead + 1 + size;
        const Guarded in(random_bytes(rng, n, alphabet));
        const Guarded out(n);
        std::vector<unsigned char> expected(n);
        std::size_t taken = 0, produced = 0, expected_taken = 0, expected_produced = 0;
        while (taken + viz::kDecodeLookahead < n) taken += k.fn(in.bytes().subspan(taken), out.data(), produced);
        while (expected_taken + viz::kDecodeLookahead < n) {
          expected_taken +=
              viz::decode_block_scalar(in.bytes().subspan(expected_taken), expected.data(), expected_produced);
        }
        ASSERT_EQ(text(out.data(), out.data() + produced), text(expected.data(), expected.data() + expected_produced))
            << k.name << " size " << n;
      }
    }
  }
}

TEST(LineKernels, StayWithinTheInputAndTheRoom) {
  std::mt19937 rng(41);
  for (const auto& k : runnable(hexpeek::line_kernels())) {
    for (const hexpeek::LayoutRow& row : hexpeek::kLayouts) {
      // Single lines and the lines after whole groups of four, at the end.
      for (const std::size_t lines : {1, 2, 3, 4, 5, 7, 8, 9}) {
        const Guarded in(random_bytes(rng, lines * static_cast<std::size_t>(row.line_bytes), ""));
        for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{999936}}) {
          for (const LineEnd& end : kLineEnds) {
            hexpeek::LineAddress a, b;
            a.set(start);
            b.set(start);
            const Guarded out(lines * hexpeek::kMaxLine);
            std::vector<unsigned char> expected(lines * hexpeek::kMaxLine);
            ASSERT_EQ(text(out.data(), k.fn(row.layout, out.data(), in.data(), lines, a, end)),
                      text(expected.data(),
                           hexpeek::format_lines_scalar(row.layout, expected.data(), in.data(), lines, b, end)))
                << k.name << " layout " << static_cast<int>(row.layout) << " lines " << lines << " start " << start;
          }
        }
      }
    }
  }
}

TEST(CompareKernels, StayWithinTheInputs) {
  std::mt19937 rng(43);
  for (const auto& k : runnable(bytematch::compare_kernels())) {
    for (const std::size_t size : kSizes) {
      for (const std::size_t n : {size, size + 8192}) {
        auto bytes = random_bytes(rng, n, "");
        const Guarded a(bytes);
        // Equal to the end, then unequal in the last byte.
        for (const bool last_differs : {false, true}) {
          if (last_differs && n > 0) bytes[n - 1] ^= 1;
          const Guarded b(bytes);
          ASSERT_EQ(k.fn(a.data(), b.data(), n), bytematch::first_mismatch_scalar(a.data(), b.data(), n))
              << k.name << " size " << n;
        }
      }
    }
  }
}

TEST(NewlineKernels, StayWithinTheInput) {
  std::mt19937 rng(47);
  for (const auto& k : runnable(bytematch::newline_kernels())) {
    for (const std::size_t size : kSizes) {
      for (const std::size_t n : {size, size + 8192}) {
        const auto bytes = random_bytes(rng, n, "a\n");
        const Guarded in(bytes);
        ASSERT_EQ(k.fn(in.data(), n), bytematch::count_newlines_scalar(in.data(), n)) << k.name << " size " << n;
      }
    }
  }
}

TEST(TextStopKernels, StayWithinTheInput) {
  std::mt19937 rng(61);
  for (const auto& k : runnable(text_stop_kernels())) {
    for (const std::size_t n : kSizes) {
      const Guarded in(text_without_stops(rng, n));
      ASSERT_EQ(k.fn(in.data(), in.data() + n), in.data() + n) << k.name << " size " << n;
    }
  }
}

// The listing's room holds n lines of 24 bytes; a kernel that writes whole
// groups of lines must not pass it.
TEST(ListKernels, StayWithinTheInputsAndTheRoom) {
  std::mt19937 rng(53);
  for (const auto& k : runnable(bytematch::list_kernels())) {
    for (const std::size_t n : {1, 15, 16, 17, 31, 32, 33, 47, 100, 256}) {
      for (const bool all : {false, true}) {
        auto x = random_bytes(rng, n, "");
        auto y = random_bytes(rng, n, "");
        for (std::size_t i = 0; i < n; ++i) {
          if (x[i] == y[i]) y[i] ^= 1;
        }
        // An equal pair late in the last group, or none.
        if (n >= 2 && rng() % 2 == 0) y[n - 2] = x[n - 2];
        const Guarded a(x), b(y);
        const Guarded out(n * 24);
        std::vector<unsigned char> expected(n * 24);
        for (const std::int64_t position : {std::int64_t{1}, std::int64_t{185}, std::int64_t{99999000}}) {
          bytematch::PositionColumn column;
          ASSERT_TRUE(column.show(position));
          std::uint64_t word_a = column.word(), word_b = column.word();
          const LineEnd line_end = kLineEnds[1];
          const std::size_t listed = k.fn(out.data(), a.data(), b.data(), n, all, position, word_a, line_end);
          ASSERT_EQ(listed, bytematch::list_lines_scalar(
                                expected.data(), a.data(), b.data(), n, all, position, word_b, line_end));
          ASSERT_EQ(text(out.data(), out.data() + listed * 24), text(expected.data(), expected.data() + listed * 24))
              << k.name << " size " << n << " position " << position;
        }
      }
    }
  }
}

#else

TEST(GuardPages, NeedMemoryMapping) { GTEST_SKIP() << "no memory mapping here, so no guard pages"; }

#endif

}  // namespace

void list_kernels(std::ostream& os) {
  for (const ListedKernel& k : every_kernel()) {
    os << k.engine << ' ' << k.name;
    if (const std::string_view flags = cpuinfo_flags(k.isa); !flags.empty()) os << ' ' << flags;
    os << '\n';
  }
}

}  // namespace bytetools
