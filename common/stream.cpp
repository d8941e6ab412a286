#include "stream.hpp"

#include <cerrno>
#include <cstring>

#include "platform.hpp"

namespace bytetools {
namespace {

// The largest position a file can have; no byte is stored at it.
constexpr std::uint64_t kLastPosition = static_cast<std::uint64_t>(INT64_MAX);

}  // namespace

InStream::InStream(int fd, Mode mode, std::size_t buffer_size)
    : fd_(fd), mode_(mode), capacity_(buffer_size < 2 ? 2 : buffer_size), buf_(new unsigned char[capacity_]),
      data_(buf_.get()) {}

InStream::~InStream() { close(); }

void InStream::close() {
  if (ahead_) {
    io::detach(ring_);
    ahead_ = false;
  }
  if (fd_ > 2) platform::close_fd(fd_);
  fd_ = -1;
  ended_ = true;
  pos_ = len_ = 0;
}

bool InStream::refill() {
  pos_ = len_ = 0;
  if (ahead_) return refill_ahead();
  data_ = buf_.get();
  while (!ended_) {
    if (full_first_read_ && reads_ == 1 && start_ahead()) return refill_ahead();
    // In text mode byte 0 is kept free for a CR held back from the last read.
    const std::size_t start = mode_ == Mode::text ? 1 : 0;
    // No read asks for bytes past the largest file position: the system
    // refuses such a read whole, also when the bytes before it are there.
    const std::uint64_t left = kLastPosition - position_;
    const std::size_t want = left < capacity_ - start ? static_cast<std::size_t>(left) : capacity_ - start;
    const long r = want == 0 ? 0 : platform::read_fd(fd_, buf_.get() + start, want);
    if (reads_ < 2) ++reads_;
    full_first_read_ = reads_ == 1 && r == static_cast<long>(capacity_ - start);
    if (!take_read(r)) break;
    if (pos_ < len_) return true;
  }
  return pos_ < len_;
}

// What one read brought into data_ (in text mode after the byte kept free
// for a held-back CR); false at the end or an error, after which that CR,
// if any, is the last byte.
bool InStream::take_read(long r) {
  if (r <= 0) {
    ended_ = true;
    failed_ = r < 0;
    if (pending_cr_) {
      pending_cr_ = false;
      data_[0] = '\r';
      pos_ = 0;
      len_ = 1;
    }
    return false;
  }
  position_ += static_cast<std::uint64_t>(r);
  len_ = mode_ == Mode::binary ? static_cast<std::size_t>(r) : translate_text(data_, static_cast<std::size_t>(r));
  return true;
}

// Only a regular file is read ahead: reading one never waits on another
// program. Standard input is not, since what it holds past the tool's last
// read is left to whatever reads it next.
bool InStream::start_ahead() {
  reads_ = 2;
  if (!io::kOverlap) return false;
  const std::size_t block = capacity_ / io::Ring::kMaxBlocks;
  if (fd_ <= 2 || block < 2 || !platform::file_id(fd_).regular) return false;
  ring_.fd = fd_;
  ring_.input = true;
  ring_.blocks = io::Ring::kMaxBlocks;
  ring_.block_size = block;
  ring_.base = buf_.get();
  ring_.read_at = mode_ == Mode::text ? 1 : 0;
  ring_.readable = kLastPosition - position_;
  if (!io::attach(ring_)) return false;
  for (std::size_t i = 0; i < ring_.blocks; ++i) io::submit(ring_, i);
  ahead_ = true;
  holding_ = false;
  held_ = 0;
  return true;
}

// The blocks come back in ring order; each one taken hands the one before
// it back to be filled again.
bool InStream::refill_ahead() {
  while (!ended_) {
    if (holding_) {
      io::submit(ring_, held_);
      held_ = (held_ + 1) % ring_.blocks;
    }
    holding_ = true;
    const long r = io::await(ring_, held_);
    data_ = ring_.block(held_);
    if (!take_read(r)) break;
    if (ended_) io::stop(ring_);
    if (pos_ < len_) return true;
  }
  return pos_ < len_;
}

void InStream::skip(std::uint64_t n) {
  const std::size_t buffered = len_ - pos_;
  if (n <= buffered) {
    pos_ += static_cast<std::size_t>(n);
    return;
  }
  n -= buffered;
  pos_ = len_ = 0;
  if (mode_ == Mode::binary && !ended_ && !ahead_ && platform::seek_forward(fd_, n)) {
    position_ += n;
    return;
  }
  while (n > 0 && refill()) {
    const std::size_t k = n < len_ - pos_ ? static_cast<std::size_t>(n) : len_ - pos_;
    pos_ += k;
    n -= k;
  }
}

// Translates n raw bytes read at base[1]; sets pos_ and returns the end.
std::size_t InStream::translate_text(unsigned char* base, std::size_t n) {
  unsigned char* const raw = base + 1;
  if (const void* z = std::memchr(raw, 0x1A, n)) {
    n = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - raw);
    ended_ = true;
  }
  unsigned char* p = raw;
  unsigned char* end = raw + n;
  if (pending_cr_) {
    pending_cr_ = false;
    if (n == 0 || raw[0] != '\n') *--p = '\r';
  }
  // A CR at the very end may be the first half of a pair split across reads.
  if (!ended_ && end > p && end[-1] == '\r') {
    pending_cr_ = true;
    --end;
  }
  pos_ = static_cast<std::size_t>(p - base);
  unsigned char* out = p;
  while (p < end) {
    auto* cr = static_cast<unsigned char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    if (cr == nullptr) cr = end;
    const auto run = static_cast<std::size_t>(cr - p);
    if (out != p) std::memmove(out, p, run);
    out += run;
    if (cr == end) break;
    // A CR followed by LF is dropped; any other CR is kept.
    if (cr + 1 == end || cr[1] != '\n') *out++ = '\r';
    p = cr + 1;
  }
  return static_cast<std::size_t>(out - base);
}

OutStream::OutStream(int fd, Mode mode, std::size_t buffer_size)
    : fd_(fd), mode_(mode), line_end_(mode == Mode::text ? LineEnd{{'\r', '\n'}, 2} : LineEnd{{'\n', 0}, 1}),
      capacity_(buffer_size < kMaxLineEnd ? kMaxLineEnd : buffer_size), buf_(new unsigned char[capacity_]),
      data_(buf_.get()) {}

OutStream::~OutStream() { close(); }

void OutStream::put_newline() {
  if (capacity_ - pos_ < kMaxLineEnd) send();
  for (std::size_t i = 0; i < line_end_.size; ++i) data_[pos_++] = line_end_.bytes[i];
}

unsigned char* OutStream::reserve_scratch(std::size_t n, Room kind) {
  if (scratch_size_ < n) {
    scratch_.reset(new unsigned char[n]);
    scratch_size_ = n;
  }
  in_scratch_ = true;
  scratch_kind_ = kind;
  return scratch_.get();
}

void OutStream::commit_scratch(std::size_t k) {
  in_scratch_ = false;
  if (mode_ == Mode::text && scratch_kind_ == Room::data) {
    write(scratch_.get(), k);
  } else {
    write_raw(scratch_.get(), k);
  }
}

void OutStream::write_raw(const unsigned char* p, std::size_t n) {
  while (n > 0) {
    if (pos_ == capacity_) send();
    const std::size_t room = capacity_ - pos_;
    const std::size_t k = n < room ? n : room;
    std::memcpy(data_ + pos_, p, k);
    pos_ += k;
    p += k;
    n -= k;
  }
}

void OutStream::write(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (mode_ == Mode::binary) {
    write_raw(p, n);
    return;
  }
  const unsigned char* end = p + n;
  while (p < end) {
    const auto* nl = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (nl == nullptr) {
      write_raw(p, static_cast<std::size_t>(end - p));
      return;
    }
    write_raw(p, static_cast<std::size_t>(nl - p));
    put_newline();
    p = nl + 1;
  }
}

// The writes that the thread has been handed go out first, whatever their
// stream, so that the bytes reach every descriptor in the order written.
bool OutStream::write_now() {
  if (pos_ > 0 && fd_ >= 0 && !failed_) {
    if constexpr (io::kOverlap) io::drain();
    if (!platform::write_all(fd_, buf_.get(), pos_)) failed_ = true;
  }
  pos_ = 0;
  return !failed_;
}

// A stream that has filled its buffer once is likely to fill it again: from
// then on the thread writes one block while the tool fills the other.
// Standard error stays with the tool's thread, so that a message goes out
// when it is written.
void OutStream::send() {
  if (!behind_) {
    if (write_now()) start_behind();
    return;
  }
  if (pos_ == 0) return;
  io::submit(ring_, held_, pos_);
  held_ = (held_ + 1) % ring_.blocks;
  io::await(ring_, held_);
  data_ = ring_.block(held_);
  pos_ = 0;
}

bool OutStream::start_behind() {
  if (!io::kOverlap) return false;
  const std::size_t block = capacity_ / io::Ring::kMaxBlocks;
  if (fd_ < 0 || fd_ == 2 || block < kMaxLineEnd) return false;
  ring_.fd = fd_;
  ring_.input = false;
  ring_.blocks = io::Ring::kMaxBlocks;
  ring_.block_size = block;
  ring_.base = buf_.get();
  if (!io::attach(ring_)) return false;
  behind_ = true;
  held_ = 0;
  data_ = ring_.block(0);
  capacity_ = block;
  return true;
}

bool OutStream::flush() {
  if (!behind_) return write_now();
  send();
  for (std::size_t i = 0; i < ring_.blocks; ++i) io::await(ring_, i);
  return !failed();
}

bool OutStream::close() {
  if (fd_ < 0) return !failed();
  flush();
  if (behind_) {
    io::detach(ring_);
    behind_ = false;
    failed_ = failed();
  }
  if (fd_ > 2 && !platform::close_fd(fd_)) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace bytetools
