#include <cstring>

#include "kernels.hpp"
#include "plain_walk.hpp"

namespace bytetools::viz {
namespace {

constexpr Kernel<EncodePlainFn> kPlainKernels[] = {
#if defined(BYTETOOLS_X86_KERNELS)
    {Isa::avx512, "avx512", encode_plain_avx512}, {Isa::avx2, "avx2", encode_plain_avx2},
    {Isa::ssse3, "ssse3", encode_plain_ssse3},
#endif
#if defined(BYTETOOLS_NEON_KERNELS)
    {Isa::neon, "neon", encode_plain_neon},
#endif
    {Isa::scalar, "scalar", encode_plain_scalar},
};

// One byte's escape as continued output uses it. `trigger` is what the
// loop adds to the column for its single test: the escape's length for
// ordinary bytes, and for newline, carriage return and tab a value that
// always fails the test and so takes them off the fast path.
struct Cell {
  char text[kMaxEscape];
  std::uint8_t length;
  std::int32_t trigger;
};

constexpr std::int32_t kOffFastPath = 1 << 20;

constexpr std::array<Cell, 256> build_cells(bool additional_escapes) {
  const EscapeTable escapes = escape_table(additional_escapes, true);
  std::array<Cell, 256> cells{};
  for (std::size_t b = 0; b < 256; ++b) {
    const Escape& e = escapes[b];
    cells[b] = {{e.text[0], e.text[1], e.text[2]}, static_cast<std::uint8_t>(e.length), e.length};
  }
  for (const unsigned char c : {'\n', '\r', '\t'}) cells[c].trigger = kOffFastPath;
  return cells;
}

// Indexed by [additional escapes].
constexpr std::array<Cell, 256> kCells[2] = {build_cells(false), build_cells(true)};

unsigned char* put(unsigned char* d, std::string_view s) {
  std::memcpy(d, s.data(), s.size());
  return d + s.size();
}

}  // namespace

unsigned char* encode_plain_scalar(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  Packed escapes[kPlainSlice];
  const std::array<Packed, 256>& table = kPacked[state.additional_escapes];
  for (std::size_t i = 0; i < in.size(); ++i) escapes[i] = table[in[i]];
  return fold_escapes(in.data(), in.size(), escapes, out, state);
}

std::span<const Kernel<EncodePlainFn>> plain_kernels() { return kPlainKernels; }

const Kernel<EncodePlainFn>& plain_kernel() {
  static const Kernel<EncodePlainFn>& chosen = choose_kernel(plain_kernels());
  return chosen;
}

unsigned char* finish_plain(unsigned char* out, PlainEncoder& state) {
  if (state.column != 0) out = state.line_end.put(out);
  state.column = 0;
  return out;
}

unsigned char* encode_continued(std::span<const unsigned char> in, unsigned char* d, ContinuedEncoder& s) {
  const std::array<Cell, 256>& cells = kCells[s.additional_escapes];
  const int width = s.width;
  int column = s.column;
  bool pending_cr = s.pending_cr;
  bool line_open = s.line_open;
  // The fast path's limit: the width, or while a carriage return is pending
  // one that every byte exceeds, so that the next byte carries the "^R".
  int limit = pending_cr ? 0 : width;
  for (const unsigned char b : in) {
    const Cell& cell = cells[b];
    if (column + cell.trigger > limit) [[unlikely]] {
      // The fold test, always with the table length, even for the bytes
      // that are written otherwise.
      if (column + cell.length > width) {
        d = put(d, s.continuation);
        d = s.line_end.put(d);
        d = put(d, s.indent);
        column = s.indent_columns;
        line_open = !s.indent.empty();
      }
      if (b == '\n') {
        d = s.line_end.put(d);
        column = 0;
        pending_cr = false;
        line_open = false;
        limit = width;
        continue;
      }
      if (b == '\r') {
        pending_cr = true;
        limit = 0;
        continue;
      }
      // A tab counts to its stop; the column is wide enough that one past
      // the largest width cannot wrap it.
      if (b == '\t') column = column / 8 * 8 + 7;
      if (pending_cr) {
        d = put(d, "^R");  // not counted in the column
        pending_cr = false;
        limit = width;
      }
    }
    std::memcpy(d, cell.text, kMaxEscape);
    d += cell.length;
    column += cell.length;
    line_open = true;
  }
  s.column = column;
  s.pending_cr = pending_cr;
  s.line_open = line_open;
  return d;
}

unsigned char* finish_continued(unsigned char* out, ContinuedEncoder& state) {
  if (state.line_open) out = state.line_end.put(out);
  state.line_open = false;
  state.column = 0;
  return out;
}

}  // namespace bytetools::viz
