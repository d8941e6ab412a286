// The escaped-text kernels alone: each one this processor runs, a slice of
// 12 KiB at a time (as a tool's buffer hands them over), so that what is
// timed is the kernel and not the reading and writing around it. The
// slices rotate through 4 MiB of input, far more than a branch predictor
// learns: a kernel replayed over one small buffer learns its branches and
// looks up to twice as fast as it runs in the tool on fresh data.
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
#include <span>
#include <string>
#include <vector>

#include "escape.hpp"
#include "kernels.hpp"
#include "line.hpp"

namespace {

using namespace bytetools;

constexpr std::size_t kInput = 12 * 1024;  // one slice
constexpr std::size_t kSlices = 4 * 1024 * 1024 / kInput;

std::vector<unsigned char> random_input(std::mt19937& rng) {
  std::vector<unsigned char> v(kInput * kSlices);
  for (auto& c : v) c = static_cast<unsigned char>(rng());
  return v;
}

// Lines of short words, some ended by CR LF, now and then a tab and a form feed.
std::vector<unsigned char> text_input(std::mt19937& rng) {
  std::vector<unsigned char> v;
  while (v.size() < kInput * kSlices) {
    for (unsigned w = rng() % 15; w > 0; --w) {
      for (unsigned k = 1 + rng() % 9; k > 0; --k) v.push_back(static_cast<unsigned char>('a' + rng() % 26));
      v.push_back(' ');
    }
    if (rng() % 5 == 0) v.push_back('\r');
    v.push_back('\n');
    if (rng() % 100 == 0) v.insert(v.end(), {'\t', '\f'});
  }
  v.resize(kInput * kSlices);
  return v;
}

std::vector<unsigned char> encoded(std::span<const unsigned char> in) {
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

// The best of many short runs, each of `rounds` calls of once(slice) on
// the slices in turn; bytes(slice) is what a call takes.
template <class Bytes, class F>
double best_ns_per_byte(int rounds, Bytes&& bytes, F&& once) {
  double best = 1e30;
  std::size_t slice = 0;
  for (int r = 0; r < 60; ++r) {
    double n = 0;
    const double t0 = thread_ns();
    for (int k = 0; k < rounds; ++k) {
      once(slice);
      n += static_cast<double>(bytes(slice));
      slice = (slice + 1) % kSlices;
    }
    best = std::min(best, (thread_ns() - t0) / n);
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
        const double ns = best_ns_per_byte(
            rounds, [](std::size_t) { return kInput; },
            [&](std::size_t slice) {
              viz::PlainEncoder state;
              state.line_end = line_ends[e];
              const unsigned char* const in = inputs[i].data() + slice * kInput;
              std::size_t n = 0;
              for (std::size_t p = 0; p < kInput; p += viz::kPlainSlice) {
                const std::size_t m = std::min(viz::kPlainSlice, kInput - p);
                n += static_cast<std::size_t>(k.fn({in + p, m}, out.data(), state) - out.data());
              }
              g_sink = n;
            });
        std::printf("encode %-6s %-8.*s %.3f ns/byte (%s)\n", kinds[i], static_cast<int>(k.name.size()), k.name.data(),
                    ns, end_names[e]);
      }
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    // Each slice encoded on its own, so that each one is a whole text.
    std::vector<std::vector<unsigned char>> texts;
    std::size_t longest = 0;
    for (std::size_t slice = 0; slice < kSlices; ++slice) {
      texts.push_back(encoded(std::span(inputs[i]).subspan(slice * kInput, kInput)));
      longest = std::max(longest, texts.back().size());
    }
    std::vector<unsigned char> out(longest);
    for (const auto& k : viz::decode_kernels()) {
      if (!cpu_supports(k.isa)) continue;
      const double ns = best_ns_per_byte(
          rounds / 2, [&](std::size_t slice) { return texts[slice].size(); },
          [&](std::size_t slice) {
            const std::vector<unsigned char>& text = texts[slice];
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
      const double ns = best_ns_per_byte(
          rounds, [&](std::size_t) { return lines * static_cast<std::size_t>(row.line_bytes); },
          [&](std::size_t slice) {
            hexpeek::LineAddress a;
            a.set(1 << 20);
            g_sink = static_cast<std::size_t>(
                k.fn(row.layout, out.data(), inputs[0].data() + slice * kInput, lines, a, line_ends[1]) - out.data());
          });
      std::printf("lines  %-11s %-8.*s %.3f ns/byte\n", layout_names[static_cast<std::size_t>(row.layout)],
                  static_cast<int>(k.name.size()), k.name.data(), ns);
    }
  }
}
