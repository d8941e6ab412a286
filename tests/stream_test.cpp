// The stream layer: text-mode translation at every buffer edge, the end of
// the input told apart from a read error, and write failures.
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "reference.hpp"
#include "stream.hpp"

namespace bytetools {
namespace {

std::string read_through(const std::string& path, Mode mode, std::size_t buffer, bool bulk) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  InStream in(fd, mode, buffer);
  std::string got;
  if (bulk) {
    for (auto span = in.available(); !span.empty(); span = in.available()) {
      got.append(reinterpret_cast<const char*>(span.data()), span.size());
      in.consume(span.size());
    }
  } else {
    for (int c = in.get(); c != kEnd; c = in.get()) got += static_cast<char>(c);
  }
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(in.get(), kEnd) << "the end stays the end";
  return got;
}

TEST(TextModeRead, MatchesReferenceAtEveryBufferSize) {
  test::TempDir dir;
  std::mt19937 rng(20261222);
  const char alphabet[] = {'a', '\r', '\n', 'b', '\x1a'};
  for (int round = 0; round < 200; ++round) {
    std::string s;
    const int n = static_cast<int>(rng() % 40);
    const unsigned letters = round % 3 == 0 ? 5 : 4;  // a Ctrl-Z in every third round only
    for (int i = 0; i < n; ++i) s += alphabet[rng() % letters];
    dir.write("in", s);
    for (std::size_t buffer = 2; buffer <= 9; ++buffer) {
      ASSERT_EQ(read_through(dir / "in", Mode::text, buffer, round % 2 == 0), test::text_mode_reference(s))
          << "round " << round << " buffer " << buffer;
    }
  }
}

TEST(TextModeRead, EdgeCases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\r\nb", "a\nb"},        {"a\r", "a\r"},          {"\r\r\n", "\r\n"},     {"a\rb", "a\rb"},
      {"ab\x1a" "cd", "ab"},     {"\r\x1a\n", "\r"},      {"\x1a", ""},           {"\n\r\n\r", "\n\n\r"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    dir.write("in", c.in);
    for (std::size_t buffer : {2u, 3u, 4u, 1024u}) {
      EXPECT_EQ(read_through(dir / "in", Mode::text, buffer, false), c.out) << buffer;
    }
  }
}

TEST(BinaryRead, PassesEveryByte) {
  test::TempDir dir;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\r\n\x1a\r";
  dir.write("in", all);
  EXPECT_EQ(read_through(dir / "in", Mode::binary, 7, false), all);
  EXPECT_EQ(read_through(dir / "in", Mode::binary, 7, true), all);
}

TEST(StreamRead, ReadErrorIsNotTheEnd) {
  test::TempDir dir;
  dir.write("f", "data");
  const int fd = ::open((dir / "f").c_str(), O_WRONLY);
  InStream in(fd, Mode::text);
  EXPECT_EQ(in.get(), kEnd);
  EXPECT_TRUE(in.failed());
}

TEST(StreamWrite, TextModeWritesLfAsCrLf) {
  test::TempDir dir;
  for (std::size_t buffer : {2u, 3u, 5u, 4096u}) {
    {
      OutStream out(::open((dir / "o").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), Mode::text, buffer);
      out.put('a');
      out.put('\n');
      out.write("\r\nxy\n\n\x1a");
      out.put_newline();
      EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(*dir.read("o"), "a\r\n\r\r\nxy\r\n\r\n\x1a\r\n") << buffer;
    {
      OutStream out(::open((dir / "o").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), Mode::binary, buffer);
      out.write("\r\nxy\n");
      out.put('\n');
      EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(*dir.read("o"), "\r\nxy\n\n") << buffer;
  }
}

TEST(StreamWrite, FailureIsSticky) {
  OutStream out(::open("/dev/full", O_WRONLY), Mode::binary, 16);
  out.write("0123456789abcdefghij");  // more than the buffer: one flush fails
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.close());
}

}  // namespace
}  // namespace bytetools
