#include "io_thread.hpp"

#include <chrono>
#include <cstdint>

#include "platform.hpp"

namespace bytetools::io {
namespace {

// The thread only ever calls read and write: a small stack does.
constexpr std::size_t kStackSize = 64 * 1024;
constexpr std::size_t kMaxRings = 8;
constexpr std::size_t kMaxWrites = kMaxRings * Ring::kMaxBlocks;
// A thread that has to wait for the other first watches for this long: to
// put a thread to sleep and wake it again costs about as much processor
// time as that, and most waits between the two are shorter.
constexpr std::chrono::microseconds kWatch{20};

// Watches count until it moves on from seen, for kWatch at most; true when it has.
bool watch(const std::atomic<std::uint32_t>& count, std::uint32_t seen) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (count.load(std::memory_order_acquire) != seen) return true;
      platform::relax();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

class Engine {
 public:
  bool attach(Ring& ring) {
    gate_.lock();
    if (rings_ == kMaxRings) {
      gate_.unlock();
      return false;
    }
    for (std::size_t i = 0; i < ring.blocks; ++i) ring.state[i] = Ring::State::held;
    ring.next = 0;
    ring.stopped = false;
    ring_[rings_++] = &ring;
    const bool start = !running_;
    running_ = true;
    gate_.unlock();
    if (start && !thread_.start(&Engine::run, this, kStackSize)) {
      gate_.lock();
      remove(ring);
      running_ = false;
      gate_.unlock();
      return false;
    }
    return true;
  }

  void detach(Ring& ring) {
    gate_.lock();
    if (ring.input) end_input(ring);
    for (std::size_t i = 0; i < ring.blocks; ++i) {
      while (ring.state[i] == Ring::State::queued || ring.state[i] == Ring::State::busy) wait_for_thread();
    }
    remove(ring);
    const bool last = rings_ == 0;
    if (last) {
      stopping_ = true;
      gate_.wake();
    }
    gate_.unlock();
    if (last) {
      thread_.join();
      gate_.lock();
      running_ = false;
      stopping_ = false;
      gate_.unlock();
    }
  }

  void submit(Ring& ring, std::size_t i, std::size_t n) {
    gate_.lock();
    if (ring.input ? ring.stopped : ring.failed.load(std::memory_order_relaxed)) {
      ring.state[i] = Ring::State::done;
      ring.result[i] = 0;
    } else {
      ring.state[i] = Ring::State::queued;
      handed_.fetch_add(1, std::memory_order_release);
      if (!ring.input) {
        ring.length[i] = n;
        writes_[(first_write_ + queued_writes_++) % kMaxWrites] = {&ring, i};
      }
    }
    const bool wake = thread_waiting_ && ring.state[i] == Ring::State::queued;
    gate_.unlock();
    if (wake) gate_.wake();
  }

  long await(Ring& ring, std::size_t i) {
    gate_.lock();
    while (ring.state[i] == Ring::State::queued || ring.state[i] == Ring::State::busy) wait_for_thread();
    ring.state[i] = Ring::State::held;
    const long r = ring.result[i];
    gate_.unlock();
    return r;
  }

  void stop(Ring& ring) {
    gate_.lock();
    end_input(ring);
    gate_.unlock();
  }

  void drain() {
    gate_.lock();
    while (queued_writes_ > 0 || writing_) wait_for_thread();
    gate_.unlock();
  }

 private:
  struct Write {
    Ring* ring;
    std::size_t block;
  };

  static void run(void* self) { static_cast<Engine*>(self)->serve(); }

  // Reads and writes alternate, so that neither a slow reader of the output
  // nor a long input keeps the other side waiting for more than one block.
  void serve() {
    gate_.lock();
    for (;;) {
      Ring* const reader = next_reader();
      if (queued_writes_ > 0 && (prefer_write_ || reader == nullptr)) {
        write_one();
        prefer_write_ = false;
      } else if (reader != nullptr) {
        read_one(*reader);
        prefer_write_ = true;
      } else if (stopping_) {
        break;
      } else {
        const std::uint32_t seen = handed_.load(std::memory_order_relaxed);
        gate_.unlock();
        const bool moved = watch(handed_, seen);
        gate_.lock();
        if (!moved && handed_.load(std::memory_order_relaxed) == seen && !stopping_) {
          thread_waiting_ = true;
          gate_.wait();
          thread_waiting_ = false;
        }
      }
    }
    gate_.unlock();
  }

  // With the lock held: takes the first write and makes it, unless its
  // stream has already failed.
  void write_one() {
    const Write w = writes_[first_write_];
    first_write_ = (first_write_ + 1) % kMaxWrites;
    --queued_writes_;
    Ring& ring = *w.ring;
    if (!ring.failed.load(std::memory_order_relaxed)) {
      ring.state[w.block] = Ring::State::busy;
      writing_ = true;
      gate_.unlock();
      const bool ok = platform::write_all(ring.fd, ring.block(w.block), ring.length[w.block]);
      gate_.lock();
      writing_ = false;
      if (!ok) ring.failed.store(true, std::memory_order_relaxed);
    }
    ring.state[w.block] = Ring::State::done;
    wake_tool();
  }

  // With the lock held: the next input, in turn, that has a block to fill.
  Ring* next_reader() {
    for (std::size_t k = 0; k < rings_; ++k) {
      Ring* const ring = ring_[(next_ring_ + k) % rings_];
      if (ring->input && !ring->stopped && ring->state[ring->next] == Ring::State::queued) {
        next_ring_ = (next_ring_ + k + 1) % rings_;
        return ring;
      }
    }
    return nullptr;
  }

  // With the lock held: fills the ring's next block.
  void read_one(Ring& ring) {
    const std::size_t i = ring.next;
    ring.next = (i + 1) % ring.blocks;
    ring.state[i] = Ring::State::busy;
    gate_.unlock();
    // No read asks for bytes past the largest file position, which the
    // system would refuse whole.
    const std::size_t room = ring.block_size - ring.read_at;
    const std::size_t want = ring.readable < room ? static_cast<std::size_t>(ring.readable) : room;
    const long r = want == 0 ? 0 : platform::read_fd(ring.fd, ring.block(i) + ring.read_at, want);
    if (r > 0) ring.readable -= static_cast<std::uint64_t>(r);
    gate_.lock();
    ring.result[i] = r;
    ring.state[i] = Ring::State::done;
    // Once a read has met the end (or an error), nothing after it is read.
    if (r <= 0) end_input(ring);
    wake_tool();
  }

  // With the lock held: wakes the tool's thread when it waits. The lock is
  // let go of first, so that the tool does not wake only to wait for it.
  void wake_tool() {
    returned_.fetch_add(1, std::memory_order_release);
    if (!tool_waiting_) return;
    gate_.unlock();
    gate_.wake();
    gate_.lock();
  }

  // With the lock held: the blocks not yet read come back empty.
  static void end_input(Ring& ring) {
    ring.stopped = true;
    for (std::size_t i = 0; i < ring.blocks; ++i) {
      if (ring.state[i] == Ring::State::queued) {
        ring.state[i] = Ring::State::done;
        ring.result[i] = 0;
      }
    }
  }

  // With the lock held: waits for the thread to hand something back.
  void wait_for_thread() {
    const std::uint32_t seen = returned_.load(std::memory_order_relaxed);
    gate_.unlock();
    const bool moved = watch(returned_, seen);
    gate_.lock();
    if (moved || returned_.load(std::memory_order_relaxed) != seen) return;
    tool_waiting_ = true;
    gate_.wait();
    tool_waiting_ = false;
  }

  void remove(Ring& ring) {
    for (std::size_t k = 0; k < rings_; ++k) {
      if (ring_[k] != &ring) continue;
      ring_[k] = ring_[--rings_];
      break;
    }
    next_ring_ = 0;
  }

  platform::Gate gate_;
  platform::Thread thread_;
  Ring* ring_[kMaxRings] = {};
  std::size_t rings_ = 0;
  std::size_t next_ring_ = 0;
  Write writes_[kMaxWrites] = {};
  std::size_t first_write_ = 0;
  std::size_t queued_writes_ = 0;
  bool writing_ = false;
  bool prefer_write_ = true;
  bool running_ = false;
  bool stopping_ = false;
  bool thread_waiting_ = false;
  bool tool_waiting_ = false;
  // Counts of the blocks handed to the thread and handed back, which the
  // other side watches before it sleeps.
  std::atomic<std::uint32_t> handed_{0};
  std::atomic<std::uint32_t> returned_{0};
};

Engine& engine() {
  static Engine e;
  return e;
}

}  // namespace

bool attach(Ring& ring) { return kOverlap && engine().attach(ring); }
void detach(Ring& ring) { engine().detach(ring); }
void submit(Ring& ring, std::size_t i, std::size_t n) { engine().submit(ring, i, n); }
long await(Ring& ring, std::size_t i) { return engine().await(ring, i); }
void stop(Ring& ring) { engine().stop(ring); }
void drain() { engine().drain(); }

}  // namespace bytetools::io
