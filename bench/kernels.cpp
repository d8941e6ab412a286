// The escaped-text kernels alone: each one this processor runs, over one
// buffer that stays in the first-level cache, many times, so that what is
// timed is the kernel and not the reading and writing around it.
//
//     kernels [ROUNDS]
//
// prints nanoseconds per input byte for each kernel on random bytes and on
// text, encoding and decoding, and for each dump line kernel at each layout.
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "escape.hpp"
#include "kernels.hpp"
#include "line.hpp"

namespace {

using namespace bytetools;

constexpr std::size_t kInput = 12 * 1024;

std::vector<unsigned char> random_input(std::mt19937& rng) {
  std::vector<unsigned char> v(kInput);
  for (auto& c : v) c = static_cast<unsigned char>(rng());
  return v;
}

// Lines of short words, some ended by CR LF, now and then a tab and a form feed.
std::vector<unsigned char> text_input(std::mt19937& rng) {
  std::vector<unsigned char> v;
  while (v.size() < kInput) {
    for (unsigned w = rng() % 15; w > 0; --w) {
      for (unsigned k = 1 + rng() % 9; k > 0; --k) v.push_back(static_cast<unsigned char>('a' + rng() % 26));
      v.push_back(' ');
    }
    if (rng() % 5 == 0) v.push_back('\r');
    v.push_back('\n');
    if (rng() % 100 == 0) v.insert(v.end(), {'\t', '\f'});
  }
  v.resize(kInput);
  return v;
}

std::vector<unsigned char> encoded(const std::vector<unsigned char>& in) {
  std::vector<unsigned char> out(viz::plain_room(1, in.size()) + 8);
  viz::PlainEncoder state;
  unsigned char* o = out.data();
  for (std::size_t i = 0; i < in.size(); i += viz::kPlainSlice) {
    const std::size_t n = std::min(viz::kPlainSlice, in.size() - i);
    o = viz::encode_plain_scalar({in.data() + i, n}, o, state);
  }
  o = viz::finish_plain(o, state);
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

// The thread's own processor time: a shared machine's other work then
// counts only where it slows this thread down.
double thread_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The best of many short runs.
template <class F>
double best_ns_per_byte(std::size_t bytes, int rounds, F&& once) {
  double best = 1e30;
  for (int r = 0; r < 60; ++r) {
    const double t0 = thread_ns();
    for (int k = 0; k < rounds; ++k) once();
    best = std::min(best, (thread_ns() - t0) / (static_cast<double>(bytes) * rounds));
  }
  return best;
}

volatile std::size_t g_sink;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  std::mt19937 rng(20261225);
  const std::vector<unsigned char> inputs[] = {random_input(rng), text_input(rng)};
  const char* const kinds[] = {"random", "text"};
  // The line ends of a binary and of a text-mode stream.
  const LineEnd line_ends[] = {{{'\n', 0}, 1}, {{'\r', '\n'}, 2}};
  const char* const end_names[] = {"LF", "CRLF"};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<unsigned char> out(viz::plain_room(2, viz::kPlainSlice));
    for (std::size_t e = 0; e < 2; ++e) {
      for (const auto& k : viz::plain_kernels()) {
        if (!cpu_supports(k.isa)) continue;
        const double ns = best_ns_per_byte(inputs[i].size(), rounds, [&] {
          viz::PlainEncoder state;
          state.line_end = line_ends[e];
          std::size_t n = 0;
          for (std::size_t p = 0; p < inputs[i].size(); p += viz::kPlainSlice) {
            const std::size_t m = std::min(viz::kPlainSlice, inputs[i].size() - p);
            n += static_cast<std::size_t>(k.fn({inputs[i].data() + p, m}, out.data(), state) - out.data());
          }
          g_sink = n;
        });
        std::printf("encode %-6s %-8.*s %.3f ns/byte (%s)\n", kinds[i], static_cast<int>(k.name.size()), k.name.data(),
                    ns, end_names[e]);
      }
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const std::vector<unsigned char> text = encoded(inputs[i]);
    std::vector<unsigned char> out(text.size());
    for (const auto& k : viz::decode_kernels()) {
      if (!cpu_supports(k.isa)) continue;
      const double ns = best_ns_per_byte(text.size(), rounds / 2, [&] {
        std::size_t taken = 0, produced = 0;
        while (taken + viz::kDecodeLookahead < text.size()) {
          taken += k.fn(std::span(text).subspan(taken), out.data(), produced);
        }
        g_sink = produced;
      });
      std::printf("decode %-6s %-8.*s %.3f ns/char\n", kinds[i], static_cast<int>(k.name.size()), k.name.data(), ns);
    }
  }
  const char* const layout_names[] = {"ascii", "ebcdic", "hex-dec", "hex-hex"};  // in the order of Layout
  for (const hexpeek::LayoutRow& row : hexpeek::kLayouts) {
    const std::size_t lines = kInput / static_cast<std::size_t>(row.line_bytes);
    std::vector<unsigned char> out(lines * hexpeek::kMaxLine);
    for (const auto& k : hexpeek::line_kernels()) {
      if (!cpu_supports(k.isa)) continue;
      const double ns = best_ns_per_byte(kInput, rounds, [&] {
        hexpeek::LineAddress a;
        a.set(1 << 20);
        g_sink = static_cast<std::size_t>(
            k.fn(row.layout, out.data(), inputs[0].data(), lines, a, line_ends[1]) - out.data());
      });
      std::printf("lines  %-11s %-8.*s %.3f ns/byte\n", layout_names[static_cast<std::size_t>(row.layout)],
                  static_cast<int>(k.name.size()), k.name.data(), ns);
    }
  }
}
