// Buffered byte streams over file descriptors, in binary or text mode.
//
// Text mode is the old console convention: on output every LF goes out as
// CR LF; on input a CR LF pair arrives as LF, any other CR arrives as it is,
// and the first Ctrl-Z (0x1A) ends the input for good. Binary mode passes
// every byte unchanged. The translation happens once per buffer fill or per
// bulk write, so the one-byte calls stay a compare and an index.
//
// A stream that has more than one buffer's worth to move hands its reading
// or writing to the stream layer's I/O thread (io_thread.hpp): its buffer
// is then cut into blocks, and the tool works in one while the thread fills
// or empties the other. What is read and written, and in which order, stays
// the same; a call that fits in the first buffer starts no thread at all.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>

#include "io_thread.hpp"
#include "line_end.hpp"

namespace bytetools {

enum class Mode { binary, text };

// 64 KiB: the kernel's copies into and out of a tool's two buffers, and the
// tool's own pass over them, then stay within a second-level cache of
// 512 KiB; with 128 KiB buffers they do not, and comparing two files takes
// three times as long.
inline constexpr std::size_t kStreamBufferSize = 64 * 1024;
// The most room that reserve() finds in a default buffer in every state of
// the stream, the cut into blocks included.
inline constexpr std::size_t kStreamBlockSize = kStreamBufferSize / io::Ring::kMaxBlocks;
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
    if (pos_ < len_) return data_[pos_++];
    return refill() ? data_[pos_++] : kEnd;
  }

  // The bytes buffered and not yet taken, after filling the buffer when it
  // is empty. An empty span means the end of the input (or a read error).
  std::span<const unsigned char> available() {
    if (pos_ == len_) refill();
    return {data_ + pos_, len_ - pos_};
  }
  void consume(std::size_t n) { pos_ += n; }

  // Passes over the next n bytes, or all that are left. A binary stream on
  // a file that can seek moves its position instead of reading them; a text
  // stream reads them, since its translation must see every byte, and so
  // does a stream that reads ahead, whose file position is the thread's.
  void skip(std::uint64_t n);

  bool failed() const { return failed_; }
  int fd() const { return fd_; }
  // Whether the I/O thread reads for the stream.
  bool reading_ahead() const { return ahead_; }

  // Closes the descriptor; the standard input is never closed.
  void close();

 private:
  bool refill();
  bool refill_ahead();
  bool take_read(long r);
  bool start_ahead();
  std::size_t translate_text(unsigned char* base, std::size_t n);

  int fd_;
  Mode mode_;
  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> buf_;
  unsigned char* data_;  // where pos_ and len_ count: the buffer, or the block held
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool pending_cr_ = false;  // text mode: a CR was the last byte of a read
  // Bytes read or sought past on the descriptor. Every stream a tool reads
  // begins at the start of its file, so this is the file position.
  std::uint64_t position_ = 0;
  bool full_first_read_ = false;  // the first read filled the buffer: more is likely to come
  std::uint8_t reads_ = 0;        // the stream's own reads, up to 2
  bool ahead_ = false;
  bool holding_ = false;  // the tool holds block held_
  std::size_t held_ = 0;
  io::Ring ring_;
};

// The two kinds of output room. Data room holds bytes as the writer means
// them, and in a text-mode stream each LF in it goes out as CR LF. Line room
// holds finished text whose line ends the writer wrote from line_end(), and
// goes out as it stands, with no second pass over it.
enum class Room { data, lines };

class OutStream {
 public:
  OutStream(int fd, Mode mode, std::size_t buffer_size = kStreamBufferSize);
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;
  ~OutStream();

  void put_newline();
  void write(const void* data, std::size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }

  // Room for n bytes, always: in the buffer when it can hold them, else in
  // the stream's own scratch room. commit(k) then sends the first k of them;
  // a later call to any writing function gives up the room.
  unsigned char* reserve(std::size_t n, Room kind = Room::data) {
    if (kind == Room::lines || mode_ == Mode::binary) {
      if (capacity_ - pos_ < n) send();
      if (n <= capacity_) {
        in_scratch_ = false;
        return data_ + pos_;
      }
    }
    return reserve_scratch(n, kind);
  }
  void commit(std::size_t k) {
    if (in_scratch_) {
      commit_scratch(k);
    } else {
      pos_ += k;
    }
  }
  LineEnd line_end() const { return line_end_; }
  // The room reserve() hands out before it must send the buffer on: a
  // writer that cuts its work to it sends whole buffers. Room that always
  // lies in scratch room (data room in text mode) has no such bound.
  std::size_t room(Room kind = Room::data) const {
    return kind == Room::lines || mode_ == Mode::binary ? capacity_ - pos_ : std::numeric_limits<std::size_t>::max();
  }

  // Writes out the buffer, and waits until everything written before is
  // out. Returns false once any write has failed.
  bool flush();
  // Flushes and closes the descriptor (standard streams are only flushed).
  bool close();
  // Also true as soon as the I/O thread has seen a write fail.
  bool failed() const { return failed_ || ring_.failed.load(std::memory_order_relaxed); }
  // Whether the I/O thread writes for the stream.
  bool writing_behind() const { return behind_; }

 private:
  void write_raw(const unsigned char* p, std::size_t n);
  unsigned char* reserve_scratch(std::size_t n, Room kind);
  void commit_scratch(std::size_t k);
  // Makes the whole buffer free: writes it out, or hands it to the thread.
  void send();
  bool write_now();
  bool start_behind();

  int fd_;
  Mode mode_;
  LineEnd line_end_;
  std::size_t capacity_;  // of the buffer, or of a block
  std::unique_ptr<unsigned char[]> buf_;
  unsigned char* data_;  // the buffer, or the block held
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool behind_ = false;
  std::size_t held_ = 0;
  io::Ring ring_;
  std::unique_ptr<unsigned char[]> scratch_;
  std::size_t scratch_size_ = 0;
  bool in_scratch_ = false;
  Room scratch_kind_ = Room::data;
};

}  // namespace bytetools
