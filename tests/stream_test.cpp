// The stream layer: text-mode translation at every buffer edge, the end of
// the input told apart from a read error, and write failures.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
      out.write("a");
      out.write("\n");
      out.write("\r\nxy\n\n\x1a");
      out.put_newline();
      EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(*dir.read("o"), "a\r\n\r\r\nxy\r\n\r\n\x1a\r\n") << buffer;
    {
      OutStream out(::open((dir / "o").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), Mode::binary, buffer);
      out.write("\r\nxy\n");
      out.write("\n");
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

// A skip passes over the bytes that reading would have delivered, from any
// place in the buffer, in both modes, also past the end of the input.
TEST(InStreamSkip, PassesOverWhatReadingWould) {
  test::TempDir dir;
  std::mt19937 rng(12);
  const char alphabet[] = {'a', '\r', '\n', 'b', '\x1a'};
  const std::size_t buffers[] = {2, 3, 16, 4096};
  for (int round = 0; round < 400; ++round) {
    std::string raw(rng() % 300, '\0');
    for (char& c : raw) c = round % 3 == 0 ? static_cast<char>(rng()) : alphabet[rng() % sizeof alphabet];
    const Mode mode = round % 2 == 0 ? Mode::text : Mode::binary;
    const std::string all = mode == Mode::text ? test::text_mode_reference(raw) : raw;
    const std::size_t first = std::min<std::size_t>(rng() % (all.size() + 3), all.size());
    const std::size_t n = rng() % (all.size() + 20);
    const std::size_t buffer = buffers[rng() % std::size(buffers)];
    dir.write("in", raw);
    InStream in(::open((dir / "in").c_str(), O_RDONLY), mode, buffer);
    std::string got;
    for (std::size_t i = 0; i < first; ++i) got += static_cast<char>(in.get());
    in.skip(n);
    for (int c = in.get(); c != kEnd; c = in.get()) got += static_cast<char>(c);
    const std::string expected = all.substr(0, first) + all.substr(std::min(first + n, all.size()));
    ASSERT_EQ(got, expected) << "round " << round << " first " << first << " skip " << n << " buffer " << buffer;
  }
}

// On a file that can seek, a binary stream moves its position and reads
// nothing it skips; a pipe is read instead.
TEST(InStreamSkip, SeeksWhereTheFileCan) {
  test::TempDir dir;
  constexpr off_t kFar = off_t{1} << 30;
  {
    const int fd = ::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "END", 3, kFar), 3);
    ::close(fd);
  }
  const int fd = ::open((dir / "sparse").c_str(), O_RDONLY);
  InStream in(fd, Mode::binary);
  in.skip(static_cast<std::uint64_t>(kFar));
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), kFar) << "nothing was read";
  EXPECT_EQ(in.get(), 'E');

  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ASSERT_EQ(::write(p[1], "0123456789", 10), 10);
  ::close(p[1]);
  InStream piped(p[0], Mode::binary, 4);
  piped.skip(6);
  std::string rest;
  for (int c = piped.get(); c != kEnd; c = piped.get()) rest += static_cast<char>(c);
  EXPECT_EQ(rest, "6789");
}

}  // namespace
}  // namespace bytetools

namespace bytetools {
namespace {

// Room is there for any size, in the buffer or past it; data room goes out
// with LF as CR LF in text mode, line room as it was written.
TEST(StreamWrite, ReservedRoomAtEveryBufferSize) {
  test::TempDir dir;
  const std::string data = "ab\ncd\n\nef";
  for (const Mode mode : {Mode::binary, Mode::text}) {
    for (std::size_t buffer : {2u, 3u, 8u, 9u, 10u, 4096u}) {
      {
        OutStream out(::open((dir / "o").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), mode, buffer);
        for (int round = 0; round < 3; ++round) {
          unsigned char* room = out.reserve(data.size() + 5);
          std::memcpy(room, data.data(), data.size());
          out.commit(data.size());
          const LineEnd end = out.line_end();
          room = out.reserve(2 + kMaxLineEnd, Room::lines);
          room[0] = 'x';
          out.commit(static_cast<std::size_t>(end.put(room + 1) - room));
        }
        EXPECT_TRUE(out.close());
      }
      std::string want;
      for (int round = 0; round < 3; ++round) want += data + "x\n";
      EXPECT_EQ(*dir.read("o"), mode == Mode::text ? test::crlf(want) : want) << "buffer " << buffer;
    }
  }
}

}  // namespace
}  // namespace bytetools
