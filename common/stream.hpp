// Buffered byte streams over file descriptors, in binary or text mode.
//
// Text mode is the old console convention: on output every LF goes out as
// CR LF; on input a CR LF pair arrives as LF, any other CR arrives as it is,
// and the first Ctrl-Z (0x1A) ends the input for good. Binary mode passes
// every byte unchanged. The translation happens once per buffer fill or per
// bulk write, so the one-byte calls stay a compare and an index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace bytetools {

enum class Mode { binary, text };

// 64 KiB: the kernel's copies into and out of a tool's two buffers, and the
// tool's own pass over them, then stay within a second-level cache of
// 512 KiB; with 128 KiB buffers they do not, and comparing two files takes
// three times as long.
inline constexpr std::size_t kStreamBufferSize = 64 * 1024;
inline constexpr int kEnd = -1;

class InStream {
 public:
  InStream(int fd, Mode mode, std::size_t buffer_size = kStreamBufferSize);
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;
  ~InStream();

  // Next byte (0..255), or kEnd at the end of the input or after a read
  // error; failed() tells the two apart.
  int get() {
    if (pos_ < len_) return buf_[pos_++];
    return refill() ? buf_[pos_++] : kEnd;
  }

  // The bytes buffered and not yet taken, after filling the buffer when it
  // is empty. An empty span means the end of the input (or a read error).
  std::span<const unsigned char> available() {
    if (pos_ == len_) refill();
    return {buf_.get() + pos_, len_ - pos_};
  }
  void consume(std::size_t n) { pos_ += n; }

  // Passes over the next n bytes, or all that are left. A binary stream on
  // a file that can seek moves its position instead of reading them; a text
  // stream reads them, since its translation must see every byte.
  void skip(std::uint64_t n);

  bool failed() const { return failed_; }
  int fd() const { return fd_; }

  // Closes the descriptor; the standard input is never closed.
  void close();

 private:
  bool refill();
  std::size_t translate_text(std::size_t start, std::size_t n);

  int fd_;
  Mode mode_;
  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool pending_cr_ = false;  // text mode: a CR was the last byte of a read
};

class OutStream {
 public:
  OutStream(int fd, Mode mode, std::size_t buffer_size = kStreamBufferSize);
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;
  ~OutStream();

  void put(unsigned char c) {
    if (c == '\n' && mode_ == Mode::text) {
      put_newline();
    } else if (pos_ < capacity_) {
      buf_[pos_++] = c;
    } else {
      put_slow(c);
    }
  }
  void put_newline();
  void write(const void* data, std::size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }

  // Direct access to the buffer for callers that format whole lines. The
  // region handed out takes raw bytes: no text-mode translation is applied,
  // so in text mode it must not hold LF (use put_newline for line ends).
  // n must not exceed max_reserve().
  unsigned char* reserve(std::size_t n) {
    if (capacity_ - pos_ < n) flush();
    return buf_.get() + pos_;
  }
  void commit(std::size_t n) { pos_ += n; }
  std::size_t max_reserve() const { return capacity_; }

  // Writes out the buffer. Returns false once any write has failed.
  bool flush();
  // Flushes and closes the descriptor (standard streams are only flushed).
  bool close();
  bool failed() const { return failed_; }
  int fd() const { return fd_; }
  Mode mode() const { return mode_; }

 private:
  void put_slow(unsigned char c);
  void write_raw(const unsigned char* p, std::size_t n);

  int fd_;
  Mode mode_;
  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> buf_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace bytetools
