// The comparison: any two byte strings, in every mode, through streams with
// any buffer sizes, give exactly the reports, outcome and move decision of a
// plain comparison of one pair per step written out below.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bytematch.hpp"
#include "fuzz_io.hpp"
#include "reference_compare.hpp"

namespace {

using namespace bytetools;
using bytematch::CompareSettings;
using bytematch::Ending;

constexpr char kName1[] = "one";
constexpr char kName2[] = "two";

// Stream buffers: mostly small, so that the reads split the files at odd
// places, sometimes larger than the stretches compared a block at a time.
std::size_t pick_buffer(fuzz::Input& in) {
  const std::uint8_t kind = in.take();
  if (kind & 0x80) return 8192 + static_cast<std::size_t>(in.take()) * 64;
  return 2 + kind % 64 * (in.take() % 8 + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in{data, size};
  const std::uint8_t flags = in.take();
  CompareSettings s;
  s.file1_name = kName1;
  s.file2_name = kName2;
  s.verbosity = flags % 3;
  s.all_pairs = flags & 4;
  s.report = (flags & 8) ? bytematch::Report::off : bytematch::Report::on;
  s.move_on_match = flags & 16;
  const std::size_t buffer1 = pick_buffer(in);
  const std::size_t buffer2 = pick_buffer(in);
  const std::size_t out_buffer = pick_buffer(in);
  const std::uint8_t length = in.take();
  const std::size_t repeat = length < 240 ? 1 : 1 + (length - 239) * 16u;  // now and then a long FILE1
  const std::size_t split = (static_cast<std::size_t>(in.take()) << 8 | in.take()) % (in.size + 1);
  std::string a;
  for (std::size_t i = 0; i < repeat; ++i) a.append(reinterpret_cast<const char*>(in.data), split);
  std::string b(reinterpret_cast<const char*>(in.data + split), in.size - split);
  // Near-copies, so that long equal stretches occur.
  if (flags & 32) {
    std::string copy = a;
    for (std::size_t i = 0; i < b.size() / 2 && !copy.empty(); i += 2) {
      copy[static_cast<std::uint8_t>(b[i]) * 37 % copy.size()] = b[i + 1];
    }
    if (flags & 64) copy.resize(copy.size() - copy.size() / 3);
    if (flags & 128) copy += b.substr(0, b.size() / 4);
    b = copy;
  }

  const int fd1 = fuzz::memory_file(a.data(), a.size());
  const int fd2 = fuzz::memory_file(b.data(), b.size());
  const int out_fd = fuzz::empty_memory_file();
  bytematch::CompareResult result;
  bool move = false;
  int status = -1;
  {
    InStream f1(::dup(fd1), Mode::binary, buffer1);
    InStream f2(::dup(fd2), Mode::binary, buffer2);
    OutStream out(::dup(out_fd), Mode::text, out_buffer);
    result = bytematch::compare_streams(f1, f2, s, out);
    if (result.ending != Ending::read_error) {
      status = bytematch::outcome_status(s, result);
      move = bytematch::should_move(s, result);
      bytematch::write_match_line(s, result, out);
    }
    if (!out.close()) std::abort();
  }
  const std::string got = fuzz::contents(out_fd);
  ::close(fd1);
  ::close(fd2);
  ::close(out_fd);

  const test::ReferenceComparison r = test::reference_compare(a, b, s);
  std::string expected;
  for (const char c : r.reports + r.match_line) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  if (got != expected) std::abort();
  if (result.ending != r.result.ending || status != r.status || move != r.move) std::abort();
  if (result.char_position != r.result.char_position || result.line_number != r.result.line_number) std::abort();
  if (result.pair_listed != r.result.pair_listed) std::abort();
  // Whether any pair was unequal decides the move; in the first-difference
  // mode only the pairs up to the first unequal one are seen.
  if (result.any_unequal != r.result.any_unequal) std::abort();
  return 0;
}
