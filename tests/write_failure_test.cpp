// After the first failed write, every tool's work stops: the input is not
// read to its end, and the output stream tells of the failure.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "bytematch.hpp"
#include "dump.hpp"
#include "harness.hpp"
#include "hexpeek.hpp"
#include "vizdec.hpp"
#include "vizenc.hpp"

namespace bytetools {
namespace {

constexpr off_t kInputSize = 16 << 20;

// Runs each tool's streaming function in process against a device that refuses all data, then uses
// the input descriptor's offset to see how far reading went.
TEST(FailedWrite, EndsTheWork) {
  test::TempDir dir;
  std::string data(static_cast<std::size_t>(kInputSize), 'a');
  for (std::size_t i = 0; i < data.size(); i += 61) data[i] = '\n';
  dir.write("in", data);
  // The second file is identical, so the nonzero status expected from the comparison cannot come
  // from a difference in the data.
  dir.write("same", data);
  viz::EncodeSettings continued;
  continued.continued = true;
  hexpeek::DumpSettings dump;
  // The count covers the whole input, so a dump that stops early does so because of the failed
  // write and not because it reached its limit.
  dump.count = kInputSize;
  bytematch::CompareSettings all_pairs;
  all_pairs.file1_name = "in";
  all_pairs.file2_name = "same";
  all_pairs.verbosity = 2;
  all_pairs.all_pairs = true;
  const struct {
    const char* tool;
    std::function<void(InStream&, OutStream&)> work;
  } cases[] = {
      {"vizenc", [](InStream& in, OutStream& out) { viz::encode_stream(in, out, viz::EncodeSettings{}); }},
      {"vizenc -cont", [&](InStream& in, OutStream& out) { viz::encode_stream(in, out, continued); }},
      {"vizdec", [](InStream& in, OutStream& out) { viz::decode_stream(in, out); }},
      {"hexpeek", [&](InStream& in, OutStream& out) { hexpeek::dump_bytes(in, out, dump); }},
      {"bytematch -VA",
       [&](InStream& in, OutStream& out) {
         InStream second(::open((dir / "same").c_str(), O_RDONLY), Mode::binary);
         const bytematch::CompareResult r = bytematch::compare_streams(in, second, all_pairs, out);
         EXPECT_FALSE(bytematch::should_move(all_pairs, r)) << "a comparison cut short moves nothing";
         EXPECT_NE(bytematch::outcome_status(all_pairs, r), 0);
       }},
  };
  // The input is opened again for each case, so its offset starts at 0.
  for (const auto& c : cases) {
    const int in_fd = ::open((dir / "in").c_str(), O_RDONLY);
    ASSERT_GE(in_fd, 0);
    InStream in(in_fd, Mode::binary);
    // Opening /dev/full succeeds; it is the writes that fail, as on a full disk.
    OutStream out(::open("/dev/full", O_WRONLY), Mode::binary, 4096);
    c.work(in, out);
    EXPECT_TRUE(out.failed()) << c.tool;
    // Seeking by 0 from the current place reports the offset without moving it. The limit of a
    // quarter, 4 MiB of 16, leaves room for input read ahead into buffers before the failure
    // shows.
    EXPECT_LT(::lseek(in_fd, 0, SEEK_CUR), kInputSize / 4) << c.tool << " read on after the write failed";
  }
}

}  // namespace
}  // namespace bytetools
