// The stream layer's I/O thread: it writes out the filled blocks of output
// streams while the tool fills their other blocks. One thread serves every
// stream of the process; it runs while any stream has handed it a ring.
//
// Every write goes out in the order it was handed over, whatever its
// stream, and a stream that writes for itself first waits until the
// thread's writes are made (drain): the bytes reach every descriptor in the
// order the tool wrote them. Built only with BYTETOOLS_OVERLAP on.
#pragma once

#include <atomic>
#include <cstddef>

namespace bytetools::io {

// An output stream's blocks, which the tool's thread fills in turn and the
// I/O thread writes in the same turn.
struct Ring {
  static constexpr std::size_t kBlocks = 4;
  enum class State : unsigned char { held, queued, busy };

  int fd = -1;
  unsigned char* block[kBlocks] = {};

  // Under the thread's lock.
  State state[kBlocks] = {};
  std::size_t length[kBlocks] = {};
  std::atomic<bool> failed{false};  // a write has failed: nothing more is written
};

// Whether a second thread can pay at all: false when the process may run
// on one processor only (its affinity, asked once).
bool worth_a_thread();

// Hands the ring to the thread, starting it when it is not running; false
// when it cannot be started (the stream then writes for itself). Every
// block starts as held by the tool.
bool attach(Ring& ring);
// Takes the ring back once its writes are made; the thread ends with the
// last ring.
void detach(Ring& ring);

// Hands block i over, its first n bytes to be written after every write
// handed over before (a ring that has failed writes nothing more).
void submit(Ring& ring, std::size_t i, std::size_t n);
// Waits until block i has been written, and holds it again. The thread is
// woken for the writes handed over when it sleeps, and the waiting side
// may sleep on until the thread has only one write left, when the blocks
// before that one are all free.
void await(Ring& ring, std::size_t i);
// Waits until every write handed over so far has been made, the one in
// progress included.
void drain();

}  // namespace bytetools::io
