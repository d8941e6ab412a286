// The dump: the skip to the start offset, then the lines up to the end.
// Whole lines in the middle of the dump go to the line kernel straight from
// the input buffer; a line with absent positions, or one that straddles two
// fills of the input buffer, is gathered first.
#include <algorithm>

#include "dump.hpp"

namespace bytetools::hexpeek {
namespace {

constexpr Kernel<FormatLinesFn> kLineKernels[] = {
#if defined(BYTETOOLS_X86_KERNELS)
    {Isa::avx512, "avx512", format_lines_avx512}, {Isa::avx2, "avx2", format_lines_avx2},
    {Isa::sse2, "sse2", format_lines_sse2},
#endif
#if defined(BYTETOOLS_NEON_KERNELS)
    {Isa::neon, "neon", format_lines_neon},
#endif
    {Isa::scalar, "scalar", format_lines_scalar},
};

// Lines formatted per reserve of output room.
constexpr std::size_t kLinesPerBatch = kStreamBlockSize / kMaxLine;

class Dumper {
 public:
  Dumper(OutStream& out, Layout layout, FormatLinesFn lines)
      : out_(out), layout_(layout), line_(line_bytes(layout)), lines_(lines), line_end_(out.line_end()) {}

  // Past the end of the input the count still reaches the start, and the
  // first line is placed as if the bytes were there.
  void skip(InStream& in, std::int64_t start) {
    if (start > 0) {
      in.skip(static_cast<std::uint64_t>(start));
      p_ = start;
    }
    from_ = column();
    open_ = from_ != 0;
  }

  // A byte is shown only below end, so p_ stays within 64 bits.
  void run(InStream& in, std::int64_t end) {
    // A failed write ends the dump: nothing more is read or formatted.
    while (!out_.failed()) {
      if (!open_ && end >= line_ && p_ <= end - line_ && whole_lines(in, end)) continue;
      const int c = in.get();
      const int k = column();
      if (c == kEnd) {
        if (open_) emit({from_, k});
        return;
      }
      if (k == 0 && p_ >= end) return;
      // The byte at the end position has been read, and is not shown.
      if (p_ >= end) {
        emit({from_, k, k % kGroup == 0});
        return;
      }
      open_ = true;
      bytes_[k] = static_cast<unsigned char>(c);
      if (++p_ % line_ == 0) emit({from_, line_});
    }
  }

 private:
  int column() const { return static_cast<int>(p_ % line_); }

  // The whole lines the input buffer holds, none of them at the end; false
  // when it holds none.
  bool whole_lines(InStream& in, std::int64_t end) {
    const auto chunk = in.available();
    const auto lines = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size() / line_), (end - p_) / line_));
    if (lines == 0) return false;
    const unsigned char* b = chunk.data();
    LineAddress a;
    a.set(static_cast<std::uint64_t>(p_));
    for (std::size_t left = lines; left > 0;) {
      // As many lines as the room left in the output buffer holds, so that
      // it goes out full.
      const std::size_t fit = out_.room(Room::lines) / kMaxLine;
      const std::size_t n = std::min(left, fit >= kLinesPerBatch / 8 ? fit : kLinesPerBatch);
      unsigned char* const room = out_.reserve(n * kMaxLine, Room::lines);
      out_.commit(static_cast<std::size_t>(lines_(layout_, room, b, n, a, line_end_) - room));
      left -= n;
      b += n * static_cast<std::size_t>(line_);
    }
    in.consume(lines * static_cast<std::size_t>(line_));
    p_ += static_cast<std::int64_t>(lines) * line_;
    return true;
  }

  // The line of p_ (or the one p_ has just closed), with its present positions.
  void emit(Present present) {
    const std::int64_t start = present.to == line_ ? p_ - line_ : p_ - column();
    LineAddress a;
    a.set(static_cast<std::uint64_t>(start));
    unsigned char* const room = out_.reserve(kMaxLine, Room::lines);
    out_.commit(static_cast<std::size_t>(format_partial_line(layout_, room, bytes_, present, a, line_end_) - room));
    open_ = false;
    from_ = 0;
  }

  OutStream& out_;
  const Layout layout_;
  const int line_;
  const FormatLinesFn lines_;
  const LineEnd line_end_;
  std::int64_t p_ = 0;                       // bytes taken from the input, skipped ones included
  int from_ = 0;                             // the first position of the open line that has a byte
  bool open_ = false;                        // a line has been begun and not yet written
  unsigned char bytes_[kMaxLineBytes] = {};  // the open line, by position
};

}  // namespace

unsigned char* format_lines_scalar(Layout layout, unsigned char* d, const unsigned char* b, std::size_t n,
                                   LineAddress& a, LineEnd line_end) {
  return format_lines_with<ScalarPieces>(layout, d, b, n, a, line_end);
}

unsigned char* format_partial_line(Layout layout, unsigned char* d, const unsigned char* b, Present present,
                                   const LineAddress& a, LineEnd line_end) {
  return with_layout(
      layout, [&]<Layout kLayout>() { return format_line<ScalarPieces, kLayout>(d, b, present, a, line_end); });
}

std::span<const Kernel<FormatLinesFn>> line_kernels() { return kLineKernels; }

const Kernel<FormatLinesFn>& line_kernel() {
  static const Kernel<FormatLinesFn>& chosen = choose_kernel(line_kernels());
  return chosen;
}

void dump_bytes(InStream& in, OutStream& out, const DumpSettings& settings, FormatLinesFn lines) {
  const Layout layout = settings.layout;
  if (settings.header) {
    out.write(row_of(layout).header);
    out.put_newline();
  }
  Dumper dumper(out, layout, lines);
  dumper.skip(in, settings.start);
  dumper.run(in, settings.end());
}

void dump_bytes(InStream& in, OutStream& out, const DumpSettings& settings) {
  dump_bytes(in, out, settings, line_kernel().fn);
}

}  // namespace bytetools::hexpeek
