// The stream layer: text-mode translation at every buffer edge, the end of
// the input told apart from a read error, and write failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "platform.hpp"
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
      {"a\r\nb", "a\nb"},
      {"a\r", "a\r"},
      {"\r\r\n", "\r\n"},
      {"a\rb", "a\rb"},
      {"ab\x1a"
       "cd",
       "ab"},
      {"\r\x1a\n", "\r"},
      {"\x1a", ""},
      {"\n\r\n\r", "\n\n\r"},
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
  out.write(std::string(1000, 'x'));  // more than the buffer, written behind or not: a write fails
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

// ---- writing behind ------------------------------------------------------
//
// With the I/O thread (a build with it on, on more than one processor), an
// output stream that fills more than one block hands its blocks to it. The
// bytes and their order stay those of a stream that writes for itself, at
// every block size and across every block edge.

namespace bytetools {
namespace {

const bool kWritesBehind = BYTETOOLS_OVERLAP && platform::processors() > 1;

std::string mixed_bytes(std::size_t n, std::uint32_t seed, bool with_ctrl_z) {
  std::mt19937 rng(seed);
  const char alphabet[] = {'a', '\r', '\n', 'b', '\r', '\n', 'c', '\xff'};
  std::string s(n, '\0');
  for (char& c : s) c = rng() % 4 == 0 ? static_cast<char>(rng()) : alphabet[rng() % sizeof alphabet];
  if (!with_ctrl_z) std::replace(s.begin(), s.end(), '\x1a', 'z');
  return s;
}

TEST(Overlap, CopiesExactlyAtEveryBlockSize) {
  test::TempDir dir;
  for (const Mode mode : {Mode::binary, Mode::text}) {
    for (const std::size_t buffer : {4u, 7u, 64u, 4099u, static_cast<unsigned>(kStreamBufferSize)}) {
      const std::string raw = mixed_bytes(
          ((kBehindBlocks + 1) * kBehindBuffers + 1) * buffer + 3 + (buffer < 100 ? 2000 : 0),
          static_cast<std::uint32_t>(buffer), false);
      const std::string other = mixed_bytes(raw.size() / 2 + 5, static_cast<std::uint32_t>(buffer) + 1, false);
      dir.write("a", raw);
      dir.write("b", other);
      const std::string what =
          std::string(mode == Mode::text ? "text" : "binary") + " buffer " + std::to_string(buffer);
      {
        // Two inputs at once, as a comparison reads them, and one output
        // written through every kind of call.
        InStream a(::open((dir / "a").c_str(), O_RDONLY), mode, buffer);
        InStream b(::open((dir / "b").c_str(), O_RDONLY), mode, buffer);
        OutStream out(::open((dir / "o").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), mode, buffer);
        std::string got_b;
        for (int round = 0;; ++round) {
          const auto span = a.available();
          if (span.empty()) break;
          const std::size_t n = std::min<std::size_t>(span.size(), 1 + round % 5);
          switch (round % 3) {
            case 0: out.write(span.data(), n); break;
            case 1:
              for (std::size_t i = 0; i < n; ++i) out.write(span.data() + i, 1);
              break;
            default: {
              unsigned char* room = out.reserve(n);
              std::memcpy(room, span.data(), n);
              out.commit(n);
            }
          }
          a.consume(n);
          if (const int c = b.get(); c != kEnd) got_b += static_cast<char>(c);
        }
        for (int c = b.get(); c != kEnd; c = b.get()) got_b += static_cast<char>(c);
        EXPECT_EQ(out.writing_behind(), kWritesBehind) << what;
        EXPECT_FALSE(a.failed()) << what;
        EXPECT_EQ(a.get(), kEnd) << what << ": the end stays the end";
        EXPECT_TRUE(out.close()) << what;
        const std::string want_b = mode == Mode::text ? test::text_mode_reference(other) : other;
        ASSERT_TRUE(got_b == want_b) << what;
      }
      const std::string read = mode == Mode::text ? test::text_mode_reference(raw) : raw;
      ASSERT_TRUE(*dir.read("o") == (mode == Mode::text ? test::crlf(read) : read)) << what;
    }
  }
}

// A Ctrl-Z ends a text stream in whichever block it is read, however far
// the thread has read beyond it.
TEST(Overlap, CtrlZEndsTheInputInAnyBlock) {
  test::TempDir dir;
  for (const std::size_t at : {0u, 1u, 8191u, 8192u, 100000u}) {
    std::string raw = mixed_bytes(200000, static_cast<std::uint32_t>(at), false);
    raw[at] = '\x1a';
    dir.write("in", raw);
    InStream in(::open((dir / "in").c_str(), O_RDONLY), Mode::text, 16384);
    std::string got;
    for (auto span = in.available(); !span.empty(); span = in.available()) {
      got.append(reinterpret_cast<const char*>(span.data()), span.size());
      in.consume(span.size());
    }
    EXPECT_TRUE(got == test::text_mode_reference(raw)) << at;
    EXPECT_EQ(in.get(), kEnd) << at;
  }
}

// No read asks for anything past the largest file position, which the
// system would refuse whole.
TEST(Overlap, ReadsUpToTheLargestPosition) {
  // Where the folder's file system takes no such file, a RAM-backed one may.
  std::unique_ptr<test::TempDir> dir = std::make_unique<test::TempDir>();
  int fd = ::open((*dir / "h").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0 && ::ftruncate(fd, INT64_MAX) != 0 && ::access("/dev/shm", W_OK) == 0) {
    ::close(fd);
    dir = std::make_unique<test::TempDir>("/dev/shm");
    fd = ::open((*dir / "h").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  }
  ASSERT_GE(fd, 0);
  struct stat st {};
  if (::ftruncate(fd, INT64_MAX) != 0 || ::fstat(fd, &st) != 0 || st.st_size != INT64_MAX) {
    ::close(fd);
    GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
  }
  constexpr std::uint64_t kTail = 300000;
  ASSERT_EQ(::pwrite(fd, "end", 3, INT64_MAX - 3), 3);
  InStream in(fd, Mode::binary);
  in.skip(static_cast<std::uint64_t>(INT64_MAX) - kTail);
  std::uint64_t n = 0;
  std::string last;
  for (auto span = in.available(); !span.empty(); span = in.available()) {
    n += span.size();
    last.assign(reinterpret_cast<const char*>(span.data()), span.size());
    in.consume(span.size());
  }
  EXPECT_EQ(n, kTail);
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(last.substr(last.size() - 3), "end");
}

// What fits in the first block is written by the stream itself, so that a
// small call starts no thread.
TEST(Overlap, SmallOutputStartsNoThread) {
  test::TempDir dir;
  OutStream out(::open((dir / "o").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), Mode::binary);
  const std::string data(out.room(Room::lines), 'x');
  out.write(data);
  EXPECT_TRUE(out.flush());
  EXPECT_FALSE(out.writing_behind());
  EXPECT_TRUE(out.close());
  EXPECT_EQ(dir.read("o")->size(), data.size());
}

// A pipe that a stream fills a block into is widened once, before that
// block goes in; one that only gets what fits in a block is left as it is.
TEST(Overlap, PipeIsWidenedForTheFirstFullBlock) {
  for (const bool full : {false, true}) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const int before = ::fcntl(p[1], F_GETPIPE_SZ);
    std::string got;
    std::thread reader([&got, fd = p[0]] {
      char buf[4096];
      for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(r));
      ::close(fd);
    });
    int during = 0;
    std::size_t n = 0;
    {
      OutStream out(p[1], Mode::binary);
      n = out.room(Room::lines) + (full ? 1 : 0);
      out.write(std::string(n, 'p'));
      during = ::fcntl(p[1], F_GETPIPE_SZ);
      EXPECT_TRUE(out.close());
    }
    reader.join();
    EXPECT_EQ(got.size(), n);
    if (full) {
      EXPECT_GE(during, static_cast<int>(kPipeSize));
    } else {
      EXPECT_EQ(during, before);
    }
  }
}

// A stream the thread writes for and a small one that writes for itself,
// both on one file opened for appending, or on one pipe: what each sends
// reaches it in the order the program sent it, also while the thread still
// holds a block or is in the middle of writing one (a pipe read slowly
// keeps the thread's write going). The threads' timing varies, so the
// check is made a number of times.
TEST(Overlap, SharedSinkKeepsTheProgramsOrder) {
  test::TempDir dir;
  for (int round = 0; round < 8; ++round) {
    for (const bool piped : {false, true}) {
      int big_fd = -1, small_fd = -1;
      int p[2] = {-1, -1};
      if (piped) {
        ASSERT_EQ(::pipe(p), 0);
        big_fd = p[1];
        small_fd = ::dup(p[1]);
      } else {
        big_fd = ::open((dir / "shared").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        small_fd = ::open((dir / "shared").c_str(), O_WRONLY | O_APPEND);
      }
      ASSERT_GE(big_fd, 0);
      ASSERT_GE(small_fd, 0);
      std::string got;
      std::thread reader;
      if (piped) {
        reader = std::thread([&got, fd = p[0]] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          char buf[4096];
          for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;) {
            got.append(buf, static_cast<std::size_t>(r));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
          }
          ::close(fd);
        });
      }
      std::string want;
      {
        // Blocks larger than a widened pipe, so that the thread's write waits for the reader.
        OutStream big(big_fd, Mode::binary, kPipeSize / 2);
        OutStream small(small_fd, Mode::binary, 64);
        const std::size_t block = big.room(Room::lines);
        std::string data(5 * block + 100, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        // The byte after a block sends it on, and the thread is woken once
        // two wait for it; the pause lets it begin its write.
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
        big.write(data.substr(0, 2 * block + 1));
        pause();
        small.write("<one>");
        EXPECT_TRUE(small.flush());
        big.write(data.substr(2 * block + 1, 2 * block));
        pause();
        small.write("<two>");
        EXPECT_TRUE(small.close());
        big.write(data.substr(4 * block + 1));
        EXPECT_EQ(big.writing_behind(), kWritesBehind);
        EXPECT_TRUE(big.close());
        want =
            data.substr(0, 2 * block) + "<one>" + data.substr(2 * block, 2 * block) + "<two>" + data.substr(4 * block);
      }
      if (piped) {
        reader.join();
      } else {
        got = *dir.read("shared");
      }
      const auto diff = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
      ASSERT_TRUE(got == want) << (piped ? "pipe" : "file") << " round " << round << ": " << got.size()
                               << " bytes, the first difference at " << (diff.first - want.begin());
    }
  }
}

// A stream whose own write has failed writes nothing more, also once it
// has more than a block to write and the thread could take over: here a
// full pipe refuses the first write, and the pipe then has room again.
TEST(Overlap, NothingIsWrittenAfterAFailedWrite) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ASSERT_EQ(::fcntl(p[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t w; (w = ::write(p[1], filler.data(), filler.size())) > 0;) filled += static_cast<std::size_t>(w);
  {
    OutStream out(p[1], Mode::binary);
    out.write("refused");
    EXPECT_FALSE(out.flush());
    std::string drained(filled, '\0');
    ASSERT_EQ(::read(p[0], drained.data(), filled), static_cast<ssize_t>(filled));
    out.write(std::string(3 * out.room(Room::lines), 'x'));
    EXPECT_FALSE(out.close());
  }
  char c = 0;
  EXPECT_EQ(::read(p[0], &c, 1), 0) << "a byte was written after the failed write";
  ::close(p[0]);
}

// A write that fails on the thread ends the work as one that fails on the
// tool's: the stream tells of it within the blocks in flight, and what
// went out is the start of what was written.
TEST(Overlap, FailedWriteIsSeenWithinTheBlocksInFlight) {
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  constexpr std::size_t kTaken = 256 * 1024;
  std::string taken;
  std::thread reader([&taken, fd = p[0]] {
    char buf[4096];
    while (taken.size() < kTaken) {
      const ssize_t r = ::read(fd, buf, std::min(sizeof buf, kTaken - taken.size()));
      if (r <= 0) break;
      taken.append(buf, static_cast<std::size_t>(r));
    }
    ::close(fd);
  });
  std::string written;
  {
    OutStream out(p[1], Mode::binary);
    std::mt19937 rng(5);
    while (!out.failed() && written.size() < (64u << 20)) {
      std::string piece(4096, '\0');
      for (char& c : piece) c = static_cast<char>(rng());
      out.write(piece);
      written += piece;
    }
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.close());
    reader.join();
  }
  std::signal(SIGPIPE, old);
  // At most the pipe's buffer and the blocks in flight beyond what was taken.
  EXPECT_LT(written.size(), kTaken + kPipeSize + (kBehindBlocks + 1) * kBehindBuffers * kStreamBufferSize)
      << "the work went on after the write failed";
  EXPECT_TRUE(written.compare(0, taken.size(), taken) == 0);
}

}  // namespace
}  // namespace bytetools
