// The stream layer's I/O thread: it reads ahead into the blocks of input
// streams and writes out the blocks of output streams, while the tool's
// thread works on the blocks it holds. One thread serves every stream of
// the process; it runs while any stream has handed it a ring of blocks.
//
// Every write goes out in the order it was handed over, whatever its
// stream, and a stream that writes for itself first waits for the thread's
// writes to be done: the bytes reach every descriptor in the order the tool
// wrote them. The thread reads only regular files (which never keep a read
// waiting on another program), each one's blocks in ring order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace bytetools::io {

// Whether the streams may hand their blocks to the thread at all.
#if defined(BYTETOOLS_OVERLAP) && !BYTETOOLS_OVERLAP
inline constexpr bool kOverlap = false;
#else
inline constexpr bool kOverlap = true;
#endif

// A stream's buffer cut into blocks that the tool's thread and the I/O
// thread pass between them in ring order.
struct Ring {
  static constexpr std::size_t kMaxBlocks = 2;
  enum class State : unsigned char { held, queued, busy, done };

  int fd = -1;
  bool input = false;
  std::size_t blocks = 0;
  std::size_t block_size = 0;
  unsigned char* base = nullptr;
  std::size_t read_at = 0;     // where in a block an input's read puts its bytes
  std::uint64_t readable = 0;  // the bytes an input may still ask for (the thread's alone once attached)

  // Under the thread's lock.
  State state[kMaxBlocks] = {};
  long result[kMaxBlocks] = {};         // an input block's read: bytes, 0 at the end, -1 on an error
  std::size_t length[kMaxBlocks] = {};  // an output block's bytes
  std::size_t next = 0;                 // the input block the thread reads next
  bool stopped = false;                 // an input that has ended (or is to be read no more)
  std::atomic<bool> failed{false};      // an output whose write has failed: nothing more is written

  unsigned char* block(std::size_t i) const { return base + i * block_size; }
};

// Hands the ring to the thread, starting it when it is not running; false
// when it cannot be started (the stream then does its own reading or
// writing). The ring's blocks all start as held by the tool.
bool attach(Ring& ring);
// Takes the ring back, once the thread is done with each of its blocks;
// the thread ends with the last ring. An output is drained beforehand.
void detach(Ring& ring);

// Hands block i over: an input's to be filled, an output's n bytes to be written.
void submit(Ring& ring, std::size_t i, std::size_t n = 0);
// Waits until block i has been handed back, and holds it again. For an
// input the result of its read is returned.
long await(Ring& ring, std::size_t i);
// Reads no more into the ring: an input that has come to its end.
void stop(Ring& ring);
// Waits until every write handed over so far has been made.
void drain();

}  // namespace bytetools::io
