// Buffered byte streams over file descriptors, in binary or text mode.
//
// Text mode is the old console convention: on output every LF goes out as
// CR LF; on input a CR LF pair arrives as LF, any other CR arrives as it is,
// and the first Ctrl-Z (0x1A) ends the input for good. Binary mode passes
// every byte unchanged. The translation happens once per buffer fill or per
// bulk write, so the one-byte calls stay a compare and an index.
//
// An output stream that has more than one block's worth to write hands its
// full blocks to the stream layer's I/O thread (io_thread.hpp), where the
// build has it and the process may use more than one processor: the tool
// fills one block while the thread writes those filled before. What is written, and
// in which order across all outputs, stays the same; an output that fits
// in one block starts no thread at all. Input is always read by the stream
// itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>

#include "line_end.hpp"

namespace bytetools {

enum class Mode { binary, text };

// 64 KiB: the kernel's copies into and out of a tool's two buffers, and the
// tool's own pass over them, then stay within a second-level cache of
// 512 KiB; with 128 KiB buffers they do not, and comparing two files takes
// three times as long.
inline constexpr std::size_t kStreamBufferSize = 64 * 1024;
// The most room that reserve() finds in a default output buffer in every
// state of the stream.
inline constexpr std::size_t kStreamBlockSize = kStreamBufferSize;
// An output written by the I/O thread goes in kBehindBlocks blocks of this
// many buffers each (256 KiB), 1 MiB in all, which keeps a run's peak
// memory below 3 MiB. Four blocks rather than two of 512 KiB: the tool
// hands a block on half as late, and the side that waits is woken only
// when more than one block is ready for it, so that wakes stay as few.
inline constexpr std::size_t kBehindBuffers = 4;
inline constexpr std::size_t kBehindBlocks = 4;
// What a pipe that a stream writes is widened to, once: its reader then
// takes up to this much at one wake, where a pipe of the system's default
// size holds 64 KiB.
inline constexpr std::size_t kPipeSize = 256 * 1024;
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
  // stream reads them, since its translation must see every byte.
  void skip(std::uint64_t n);

  bool failed() const { return failed_; }
  int fd() const { return fd_; }

  // Closes the descriptor; the standard input is never closed.
  void close();

 private:
  bool refill();
  bool take_read(long r);
  std::size_t translate_text(unsigned char* base, std::size_t n);

  int fd_;
  Mode mode_;
  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> buf_;
  unsigned char* data_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool pending_cr_ = false;  // text mode: a CR was the last byte of a read
  // Bytes read or sought past on the descriptor. Every stream a tool reads
  // begins at the start of its file, so this is the file position.
  std::uint64_t position_ = 0;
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
  // Waits until every block sent on so far is written; what the buffer
  // holds stays there. A stream that writes for itself has none in flight.
  void await_sent();
  // Flushes and closes the descriptor (standard streams are only flushed).
  bool close();
  // Also true as soon as the I/O thread has seen a write fail.
  bool failed() const {
    return failed_ || (thread_failed_ != nullptr && thread_failed_->load(std::memory_order_relaxed));
  }
  // Whether the I/O thread writes for the stream.
  bool writing_behind() const { return behind_ != nullptr; }

 private:
  struct Behind;

  void write_raw(const unsigned char* p, std::size_t n);
  unsigned char* reserve_scratch(std::size_t n, Room kind);
  void commit_scratch(std::size_t k);
  // Makes the whole buffer free. The one place a filled block leaves the
  // stream: queued with the I/O thread when it writes for the stream, else
  // written here.
  void send();
  bool write_now();
  bool start_behind();

  int fd_;
  Mode mode_;
  LineEnd line_end_;
  bool may_write_behind_;
  std::size_t capacity_;  // of the buffer, which is the first block
  std::unique_ptr<unsigned char[]> buf_;
  unsigned char* data_;  // the buffer, or the block held
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool sent_ = false;  // a full block has gone out
  std::unique_ptr<Behind> behind_;
  const std::atomic<bool>* thread_failed_ = nullptr;
  std::unique_ptr<unsigned char[]> scratch_;
  std::size_t scratch_size_ = 0;
  bool in_scratch_ = false;
  Room scratch_kind_ = Room::data;
};

}  // namespace bytetools
