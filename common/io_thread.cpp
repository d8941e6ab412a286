#include "io_thread.hpp"

#include "platform.hpp"

namespace bytetools::io {
namespace {

// The thread only ever calls write: a small stack does.
constexpr std::size_t kStackSize = 64 * 1024;
constexpr std::size_t kMaxRings = 8;
constexpr std::size_t kMaxWrites = kMaxRings * Ring::kBlocks;

// A tool that waits for a block is woken once at most this many writes are
// left queued: it then finds the blocks before the last one free and fills
// them in one go while the thread writes that one, so that a tool whose
// writes are slower than its work is woken once in three blocks, not at
// every block, and the thread never runs dry meanwhile.
constexpr std::size_t kWakeToolAt = 1;
// A thread that sleeps is woken once this many writes are queued (or when
// the tool waits for one): it then writes them one after another, and a
// tool that keeps ahead of its writes wakes it once in two blocks.
constexpr std::size_t kWakeThreadAt = 2;

// Either side that has to wait sleeps at once: a wait is for a whole block,
// far longer than putting a thread to sleep and waking it costs, and
// watching for the other would burn all of it.
class Engine {
 public:
  bool attach(Ring& ring) {
    gate_.lock();
    if (rings_ == kMaxRings) {
      gate_.unlock();
      return false;
    }
    for (auto& s : ring.state) s = Ring::State::held;
    ++rings_;
    const bool start = !running_;
    running_ = true;
    gate_.unlock();
    if (start && !thread_.start(&Engine::run, this, kStackSize)) {
      gate_.lock();
      --rings_;
      running_ = false;
      gate_.unlock();
      return false;
    }
    return true;
  }

  void detach(Ring& ring) {
    gate_.lock();
    for (const auto& s : ring.state) {
      while (s != Ring::State::held) wait_for_thread();
    }
    const bool last = --rings_ == 0;
    if (last) stopping_ = true;
    const bool wake = last && thread_waiting_;
    gate_.unlock();
    if (wake) gate_.wake();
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
    bool wake = false;
    if (!ring.failed.load(std::memory_order_relaxed) && n > 0) {
      ring.state[i] = Ring::State::queued;
      ring.length[i] = n;
      writes_[(first_write_ + queued_writes_++) % kMaxWrites] = {&ring, i};
      wake = thread_waiting_ && queued_writes_ >= kWakeThreadAt;
    }
    gate_.unlock();
    if (wake) gate_.wake();
  }

  void await(Ring& ring, std::size_t i) {
    gate_.lock();
    while (ring.state[i] != Ring::State::held) wait_for_thread();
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

  void serve() {
    gate_.lock();
    for (;;) {
      if (queued_writes_ > 0) {
        write_one();
      } else if (stopping_) {
        break;
      } else {
        thread_waiting_ = true;
        gate_.wait();
        thread_waiting_ = false;
      }
    }
    gate_.unlock();
  }

  // With the lock held: takes the first write and makes it, unless its
  // stream has failed meanwhile.
  void write_one() {
    const Write w = writes_[first_write_];
    first_write_ = (first_write_ + 1) % kMaxWrites;
    --queued_writes_;
    Ring& ring = *w.ring;
    if (!ring.failed.load(std::memory_order_relaxed)) {
      ring.state[w.block] = Ring::State::busy;
      writing_ = true;
      gate_.unlock();
      const bool ok = platform::write_all(ring.fd, ring.block[w.block], ring.length[w.block]);
      gate_.lock();
      writing_ = false;
      if (!ok) ring.failed.store(true, std::memory_order_relaxed);
    }
    ring.state[w.block] = Ring::State::held;
    // The lock is let go of before the wake, so that the tool does not
    // wake only to wait for it.
    if (tool_waiting_ && queued_writes_ <= kWakeToolAt) {
      gate_.unlock();
      gate_.wake();
      gate_.lock();
    }
  }

  // With the lock held: sleeps until the thread hands something back,
  // first waking it for the writes it has been handed and sleeps on.
  void wait_for_thread() {
    if (thread_waiting_ && queued_writes_ > 0) gate_.wake();
    tool_waiting_ = true;
    gate_.wait();
    tool_waiting_ = false;
  }

  platform::Gate gate_;
  platform::Thread thread_;
  std::size_t rings_ = 0;
  Write writes_[kMaxWrites] = {};
  std::size_t first_write_ = 0;
  std::size_t queued_writes_ = 0;
  bool writing_ = false;
  bool running_ = false;
  bool stopping_ = false;
  bool thread_waiting_ = false;
  bool tool_waiting_ = false;
};

Engine& engine() {
  static Engine e;
  return e;
}

}  // namespace

bool worth_a_thread() {
  static const bool worth = platform::processors() > 1;
  return worth;
}

bool attach(Ring& ring) { return engine().attach(ring); }
void detach(Ring& ring) { engine().detach(ring); }
void submit(Ring& ring, std::size_t i, std::size_t n) { engine().submit(ring, i, n); }
void await(Ring& ring, std::size_t i) { engine().await(ring, i); }
void drain() { engine().drain(); }

}  // namespace bytetools::io
