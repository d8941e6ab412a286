// The file checks that keep data from being lost: an output never empties
// the file it is made from, and a move takes only the very file that was
// read, even when the name has been given to another file since, and
// leaves no temporary name behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "platform.hpp"

namespace bytetools::platform {
namespace {

TEST(OpenWrite, LeavesTheFileItKeepsAndEmptiesAnyOther) {
  const struct {
    const char* name;
    std::function<void(const test::TempDir&)> make_out;  // makes "out" in the folder, or nothing
    const char* output;                                  // the name opened for writing
    bool keep_input;                                     // compare with the open input
    bool opens;
    std::string input_after;
  } cases[] = {
      {"the input by its own name", [](const test::TempDir&) {}, "in", true, false, "data"},
      {"a hard link to the input",
       [](const test::TempDir& d) { ASSERT_EQ(::link((d / "in").c_str(), (d / "out").c_str()), 0); }, "out", true,
       false, "data"},
      {"a symbolic link to the input",
       [](const test::TempDir& d) { ASSERT_EQ(::symlink("in", (d / "out").c_str()), 0); }, "out", true, false, "data"},
      {"another file", [](const test::TempDir& d) { d.write("out", "old"); }, "out", true, true, "data"},
      {"a new name", [](const test::TempDir&) {}, "out", true, true, "data"},
      {"nothing to keep", [](const test::TempDir&) {}, "in", false, true, ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    dir.write("in", "data");
    c.make_out(dir);
    const int in = ::open((dir / "in").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    const int out = open_write((dir / c.output).c_str(), c.keep_input ? in : -1);
    EXPECT_EQ(out >= 0, c.opens) << c.name;
    if (out >= 0) ::close(out);
    ::close(in);
    EXPECT_EQ(dir.read("in"), c.input_after) << c.name;
    if (c.opens) {
      EXPECT_EQ(dir.read(c.output), "") << c.name << ": an output opened is empty";
    }
  }
}

TEST(OpenWrite, DevicesOpenAsBefore) {
  const int in = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(in, 0);
  const int out = open_write("/dev/null", in);
  EXPECT_GE(out, 0) << "the null device is never the input's data";
  if (out >= 0) ::close(out);
  ::close(in);
}

TEST(MoveOpenFile, MovesOnlyTheRegularFileThatWasRead) {
  const struct {
    const char* name;
    const char* from;                                     // the name handed to the move
    std::function<void(const test::TempDir&)> meanwhile;  // after the file was opened
    bool moves;
  } cases[] = {
      {"the file read", "a", [](const test::TempDir&) {}, true},
      {"another file renamed onto its name", "a",
       [](const test::TempDir& d) {
         d.write("c", "other");
         std::rename((d / "c").c_str(), (d / "a").c_str());
       },
       false},
      {"a link to the file read", "link", [](const test::TempDir&) {}, false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    dir.write("a", "same");
    dir.write("b", "same");
    ASSERT_EQ(::symlink("a", (dir / "link").c_str()), 0);
    const int fd = ::open((dir / c.from).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    c.meanwhile(dir);
    const std::optional<std::string> from_before = dir.read(c.from);
    EXPECT_EQ(move_open_file(fd, (dir / c.from).c_str(), (dir / "b").c_str()).moved, c.moves) << c.name;
    ::close(fd);
    EXPECT_EQ(dir.read("b"), c.moves ? from_before : std::optional<std::string>("same")) << c.name;
    EXPECT_EQ(dir.read(c.from), c.moves ? std::nullopt : from_before) << c.name;
    // No temporary name is left beside the target.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, c.moves ? 2u : 3u) << c.name;
  }
  test::TempDir dir;
  dir.write("a", "x");
  EXPECT_FALSE(move_open_file(-1, (dir / "a").c_str(), (dir / "b").c_str()).moved) << "no open file moves nothing";
  EXPECT_EQ(dir.read("a"), "x");
}

}  // namespace
}  // namespace bytetools::platform
