#include "stream.hpp"

#include <cerrno>
#include <cstring>

#include "platform.hpp"
#include "text_stop.hpp"
#if BYTETOOLS_OVERLAP
#include "io_thread.hpp"
#endif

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
  if (fd_ > 2) platform::close_fd(fd_);
  fd_ = -1;
  ended_ = true;
  pos_ = len_ = 0;
}

bool InStream::refill() {
  pos_ = len_ = 0;
  while (!ended_) {
    // In text mode byte 0 is kept free for a CR held back from the last read.
    const std::size_t start = mode_ == Mode::text ? 1 : 0;
    // No read asks for bytes past the largest file position: the system
    // refuses such a read whole, also when the bytes before it are there.
    const std::uint64_t left = kLastPosition - position_;
    const std::size_t want = left < capacity_ - start ? static_cast<std::size_t>(left) : capacity_ - start;
    const long r = want == 0 ? 0 : platform::read_fd(fd_, buf_.get() + start, want);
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

void InStream::skip(std::uint64_t n) {
  const std::size_t buffered = len_ - pos_;
  if (n <= buffered) {
    pos_ += static_cast<std::size_t>(n);
    return;
  }
  n -= buffered;
  pos_ = len_ = 0;
  if (mode_ == Mode::binary && !ended_ && platform::seek_forward(fd_, n)) {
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
// One pass finds the stops, the CRs and the first Ctrl-Z, together; the
// bytes between them move down only once a CR LF has been dropped.
std::size_t InStream::translate_text(unsigned char* base, std::size_t n) {
  static const TextStopFn next_stop = text_stop_kernel().fn;
  unsigned char* const raw = base + 1;
  unsigned char* const end = raw + n;
  pos_ = 1;
  if (pending_cr_) {
    pending_cr_ = false;
    if (raw[0] != '\n') {
      base[0] = '\r';
      pos_ = 0;
    }
  }
  // A CR at the very end may be the first half of a pair split across
  // reads; it waits for the next read unless a Ctrl-Z comes before it.
  const bool held = end[-1] == '\r';
  const unsigned char* const stop_end = held ? end - 1 : end;
  unsigned char* p = raw;
  unsigned char* out = raw;
  for (;;) {
    unsigned char* const stop = p + (next_stop(p, stop_end) - p);
    const auto run = static_cast<std::size_t>(stop - p);
    if (out != p) std::memmove(out, p, run);
    out += run;
    if (stop == stop_end) {
      pending_cr_ = held;
      break;
    }
    if (*stop == kCtrlZ) {
      ended_ = true;
      break;
    }
    // A CR followed by LF is dropped; any other CR is kept.
    if (stop + 1 == stop_end || stop[1] != '\n') *out++ = '\r';
    p = stop + 1;
  }
  return static_cast<std::size_t>(out - base);
}

#if BYTETOOLS_OVERLAP
static_assert(io::Ring::kBlocks == kBehindBlocks, "a stream written behind has a ring's blocks");

// What a stream written by the I/O thread holds besides its buffer, which
// is its first block: the thread's view of the blocks, and the others.
struct OutStream::Behind {
  io::Ring ring;
  std::unique_ptr<unsigned char[]> more[kBehindBlocks - 1];
  std::size_t held = 0;  // the block the tool fills
};

namespace {

// The block after block i, in the turn the tool fills them.
std::size_t next_block(std::size_t i) { return (i + 1) % kBehindBlocks; }

}  // namespace
#else
struct OutStream::Behind {};
#endif

namespace {

// Whether the I/O thread may write for a stream on fd. Standard error
// stays with the tool's thread, so that a message goes out when it is
// written.
bool may_write_behind(int fd) {
#if BYTETOOLS_OVERLAP
  return fd >= 0 && fd != 2 && io::worth_a_thread();
#else
  (void)fd;
  return false;
#endif
}

}  // namespace

OutStream::OutStream(int fd, Mode mode, std::size_t buffer_size)
    : fd_(fd), mode_(mode), line_end_(mode == Mode::text ? LineEnd{{'\r', '\n'}, 2} : LineEnd{{'\n', 0}, 1}),
      may_write_behind_(may_write_behind(fd)),
      capacity_((buffer_size < kMaxLineEnd ? kMaxLineEnd : buffer_size) * (may_write_behind_ ? kBehindBuffers : 1)),
      buf_(new unsigned char[capacity_]), data_(buf_.get()) {}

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
#if BYTETOOLS_OVERLAP
    io::drain();
#endif
    if (!platform::write_all(fd_, data_, pos_)) failed_ = true;
  }
  pos_ = 0;
  return !failed_;
}

// A stream that has filled its first block is likely to fill more: from
// then on the thread writes the full blocks while the tool fills the next,
// the blocks taken in turn. A
// pipe is widened once, before the first full block goes into it. After a
// failed write nothing more is written, by either thread.
void OutStream::send() {
  if (!sent_) {
    sent_ = true;
    if (fd_ >= 0 && fd_ != 2) platform::widen_pipe(fd_, kPipeSize);
  }
#if BYTETOOLS_OVERLAP
  if (behind_ != nullptr || (may_write_behind_ && fd_ >= 0 && !failed_ && start_behind())) {
    Behind& b = *behind_;
    io::submit(b.ring, b.held, pos_);
    b.held = next_block(b.held);
    io::await(b.ring, b.held);
    data_ = b.ring.block[b.held];
    pos_ = 0;
    return;
  }
#endif
  write_now();
}

bool OutStream::start_behind() {
#if BYTETOOLS_OVERLAP
  may_write_behind_ = false;
  auto b = std::make_unique<Behind>();
  b->ring.fd = fd_;
  b->ring.block[0] = buf_.get();
  for (std::size_t i = 1; i < kBehindBlocks; ++i) {
    b->more[i - 1].reset(new unsigned char[capacity_]);
    b->ring.block[i] = b->more[i - 1].get();
  }
  if (!io::attach(b->ring)) return false;
  behind_ = std::move(b);
  thread_failed_ = &behind_->ring.failed;
  return true;
#else
  return false;
#endif
}

bool OutStream::flush() {
#if BYTETOOLS_OVERLAP
  if (behind_ != nullptr) {
    Behind& b = *behind_;
    if (pos_ > 0) {
      io::submit(b.ring, b.held, pos_);
      b.held = next_block(b.held);
      data_ = b.ring.block[b.held];
      pos_ = 0;
    }
    for (std::size_t i = 0; i < kBehindBlocks; ++i) io::await(b.ring, i);
    return !failed();
  }
#endif
  return write_now();
}

void OutStream::await_sent() {
#if BYTETOOLS_OVERLAP
  if (behind_ == nullptr) return;
  Behind& b = *behind_;
  for (std::size_t i = next_block(b.held); i != b.held; i = next_block(i)) io::await(b.ring, i);
#endif
}

bool OutStream::close() {
  if (fd_ < 0) return !failed();
  flush();
#if BYTETOOLS_OVERLAP
  if (behind_ != nullptr) {
    io::detach(behind_->ring);
    failed_ = failed();
    thread_failed_ = nullptr;
    data_ = buf_.get();
    behind_.reset();
  }
#endif
  if (fd_ > 2 && !platform::close_fd(fd_)) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace bytetools
