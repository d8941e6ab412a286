// What it costs one thread to hand work to another that sleeps, and to be
// handed it back: the price the stream layer's I/O thread pays per block
// when either side has to wait. Two threads pass a turn back and forth
// through the same lock and condition the I/O thread uses, first sleeping
// whenever they wait, then only watching (spinning) for it. Prints the wall
// and processor time of one round trip of each. The two threads run on two
// different processors of those the process may use, as the tool's and the
// I/O thread do on a machine with more than one (on one alone, the
// threads take turns on it, and the line says so).
//
//     handoff [ROUND-TRIPS]
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform.hpp"

namespace {

using bytetools::platform::Gate;
using bytetools::platform::Thread;

// The first two processors the process may use; -1 where there is no second.
struct Pair {
  int first = -1;
  int second = -1;
};

Pair processors() {
  Pair pair;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return pair;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set)) continue;
    (pair.first < 0 ? pair.first : pair.second) = c;
    if (pair.second >= 0) break;
  }
  return pair;
}

// Keeps the calling thread on processor c (nothing for c below 0).
void pin(int c) {
  if (c < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

struct Turns {
  Gate gate;
  int turn = 0;  // under the gate: 1 while the other thread is to move
  std::atomic<int> spun{0};
  long trips = 0;
  int processor = -1;  // the other thread's
};

void sleeper(void* p) {
  auto& t = *static_cast<Turns*>(p);
  pin(t.processor);
  t.gate.lock();
  for (long i = 0; i < t.trips; ++i) {
    while (t.turn != 1) t.gate.wait();
    t.turn = 0;
    t.gate.wake();
  }
  t.gate.unlock();
}

void spinner(void* p) {
  auto& t = *static_cast<Turns*>(p);
  pin(t.processor);
  for (long i = 0; i < t.trips; ++i) {
    while (t.spun.load(std::memory_order_acquire) != 1) bytetools::platform::relax();
    t.spun.store(0, std::memory_order_release);
  }
}

double processor_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class Trips>
void measure(const char* label, Turns& t, void (*other)(void*), Trips&& trips) {
  Thread thread;
  const double cpu0 = processor_seconds();
  const auto wall0 = std::chrono::steady_clock::now();
  if (!thread.start(other, &t, 64 * 1024)) {
    std::fputs("handoff: no thread\n", stderr);
    std::exit(2);
  }
  trips();
  thread.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = processor_seconds() - cpu0;
  const double n = static_cast<double>(t.trips);
  std::printf("%-9s %8.2f us wall %8.2f us cpu a round trip\n", label, wall * 1e6 / n, cpu * 1e6 / n);
}

}  // namespace

int main(int argc, char** argv) {
  const long trips = argc > 1 ? std::atol(argv[1]) : 20000;
  if (trips <= 0) {
    std::fputs("usage: handoff [ROUND-TRIPS]\n", stderr);
    return 2;
  }
  const Pair pair = processors();
  pin(pair.second >= 0 ? pair.first : -1);
  if (pair.second < 0) std::puts("(one processor: the two threads take turns on it, and do not spin)");
  Turns sleeping;
  sleeping.trips = trips;
  sleeping.processor = pair.second;
  measure("sleeping", sleeping, sleeper, [&] {
    sleeping.gate.lock();
    for (long i = 0; i < trips; ++i) {
      sleeping.turn = 1;
      sleeping.gate.wake();
      while (sleeping.turn != 0) sleeping.gate.wait();
    }
    sleeping.gate.unlock();
  });
  // On one processor a spin waits for the other thread's time slice.
  if (pair.second < 0) return 0;
  Turns spinning;
  spinning.trips = trips;
  spinning.processor = pair.second;
  measure("spinning", spinning, spinner, [&] {
    for (long i = 0; i < trips; ++i) {
      spinning.spun.store(1, std::memory_order_release);
      while (spinning.spun.load(std::memory_order_acquire) != 0) bytetools::platform::relax();
    }
  });
  return 0;
}
