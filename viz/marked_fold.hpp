// The second pass of the two-pass encoders, written once over their
// instructions. The first pass leaves the escapes of a slice in a buffer,
// each character inside an escape marked by its high bit (escaped text is
// otherwise seven-bit) and each newline as "^N" and a bare LF; the second
// folds that text: a whole line at a time up to the next LF, or up to the
// width, backed off to the start of an escape the width would split.
//
// Written over the 64-byte blocks of a set's lanes: a kernel file includes
// it after its lanes (common/lanes_SET.hpp), which define
// BYTETOOLS_LANES_INLINE, and defines BYTETOOLS_MARKED_TARGET, its
// instruction-set attribute.
#pragma once

#if !defined(BYTETOOLS_MARKED_TARGET) || !defined(BYTETOOLS_LANES_INLINE)
#error "a kernel file defines its attributes and includes its lanes before the marked fold"
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block64.hpp"
#include "escape.hpp"
#include "kernels.hpp"
#include "plain_walk.hpp"

namespace bytetools::viz::marked {

// The widest the first pass makes a slice, and the reach of its stores and loads.
inline constexpr std::size_t kEscapedMost = kPlainSlice * kMaxEscape;
inline constexpr std::size_t kReach = 64;
inline constexpr std::size_t kBlock = 64;

// Each byte's escape as a first pass writes it: marked, a newline as "^N"
// and its LF, with its length after it.
constexpr std::array<Packed, 256> build_marked(bool additional_escapes) {
  std::array<Packed, 256> t = kPacked[additional_escapes];
  for (Packed& e : t) {
    e.text[1] = static_cast<char>(e.text[1] | 0x80);
    e.text[2] = static_cast<char>(e.text[2] | 0x80);
  }
  t['\n'] = {{'^', static_cast<char>('N' | 0x80), '\n'}, 3};
  return t;
}

// Indexed by [additional escapes].
inline constexpr std::array<Packed, 256> kMarked[2] = {build_marked(false), build_marked(true)};

// The zeros below the lowest set bit of a mask of 64 positions, and above
// the highest. A 32-bit ARM counts them in words: its counts of 64 bits are
// calls to the runtime.
inline int zeros_below(std::uint64_t m) {
#if defined(__arm__)
  const auto low = static_cast<std::uint32_t>(m);
  return low != 0 ? std::countr_zero(low) : 32 + std::countr_zero(static_cast<std::uint32_t>(m >> 32));
#else
  return std::countr_zero(m);
#endif
}

inline int zeros_above(std::uint64_t m) {
#if defined(__arm__)
  const auto high = static_cast<std::uint32_t>(m >> 32);
  return high != 0 ? std::countl_zero(high) : 32 + std::countl_zero(static_cast<std::uint32_t>(m));
#else
  return std::countl_zero(m);
#endif
}

// Writes a marked escape of one to three characters at o (four bytes are stored).
inline unsigned char* put_marked(unsigned char* o, const Packed& e) {
  std::memcpy(o, &e, sizeof e);
  return o + e.length;
}

// One or two escapes, at first and last, among the bytes b of a register
// from p that stand for themselves, as at a line end of text: the bytes b,
// each escape, and the bytes after it from the input again, each store over
// the end of the one before. Reads two registers' bytes from p.
template <class L>
BYTETOOLS_LANES_INLINE unsigned char* put_few_escapes(
    unsigned char* o, const unsigned char* p, typename L::V b, unsigned first, unsigned last,
    const std::array<Packed, 256>& marked) {
  L::store(o, b);
  unsigned char* q = put_marked(o + first, marked[p[first]]);
  L::store(q, L::load(p + first + 1));
  if (last != first) {
    q = put_marked(q + (last - first - 1), marked[p[last]]);
    L::store(q, L::load(p + last + 1));
  }
  return q + (L::kLanes - 1 - last);
}

// The search and copy of the second pass, a block at a time.
template <class L>
struct Marked {
  using B = Block64<L>;

  // The first LF from `from` to end, or end. Most lines are found in the
  // first block, with no branch on where.
  BYTETOOLS_LANES_INLINE static const unsigned char* find_line_end(const unsigned char* from, const unsigned char* end) {
    for (const unsigned char* q = from; q < end; q += kBlock) {
      // (NEON tests the block before it gathers its bits, which cost more;
      // ARMv7 tests it by loads of its own.)
      if constexpr (requires { L::any64_eq(q, '\n'); }) {
        if (!L::any64_eq(q, '\n')) continue;
      }
      const typename B::Mask m = B::load(q).eq('\n');
      if constexpr (
          requires { L::any64(m.m); } && !requires { L::any64_eq(q, '\n'); }) {
        if (!L::any64(m.m)) continue;
      }
      const std::uint64_t bits = m.bits();
      if (bits != 0) {
        const unsigned char* const found = q + zeros_below(bits);
        return found < end ? found : end;
      }
    }
    return end;
  }

  // Copies n characters with their marks cleared, a block at a time, so
  // that a line of most widths takes one step; returns o + n, and stores up
  // to kReach - 1 bytes past them.
  BYTETOOLS_LANES_INLINE static unsigned char* copy_clear(unsigned char* o, const unsigned char* from, std::size_t n) {
    for (std::size_t k = 0; k < n; k += kBlock) clear64(o + k, from + k);
    return o + n;
  }

  // Copies a block with its marks cleared (on ARMv7 by the lanes' own
  // copy, which takes fewer loads and stores).
  BYTETOOLS_LANES_INLINE static void clear64(unsigned char* o, const unsigned char* from) {
    if constexpr (requires { L::and64(o, from, L::splat(0x7F)); }) {
      L::and64(o, from, L::splat(0x7F));
    } else {
      (B::load(from) & 0x7F).store(o);
    }
  }

  // Copies a block with its marks cleared, and returns its LFs, one bit
  // each, the first lowest.
  BYTETOOLS_LANES_INLINE static std::uint64_t block_clear(unsigned char* o, const unsigned char* from) {
    const B a = B::load(from);
    (a & 0x7F).store(o);
    return a.eq('\n').bits();
  }

  // put_crs for a whole block with up to three LFs, with a byte expand
  // (L::expand): the block and what follows it spread over two blocks at o
  // with a CR put before each of its LFs, without a branch on how many
  // there are, which text makes a toss-up. The CR of the i-th LF at
  // position k goes to k + i.
  BYTETOOLS_LANES_INLINE static unsigned char* put_crs_expanded(
      unsigned char* o, const unsigned char* from, std::uint64_t lf) {
    const std::uint64_t rest = lf & (lf - 1), last = rest & (rest - 1);
    const std::uint64_t first = lf ^ rest, second = rest ^ last;
    const std::uint64_t crs_low = first | (second << 1) | (last << 2);
    const std::uint64_t crs_high = (second >> 63) | (last >> 62);
    const auto cr = L::splat('\r');
    L::store(o, L::expand(cr, ~crs_low, (B::load(from) & 0x7F).r[0]));
    const auto low_taken = static_cast<std::size_t>(64 - std::popcount(crs_low));
    L::store(o + kBlock, L::expand(cr, ~crs_high, (B::load(from + low_taken) & 0x7F).r[0]));
    return o + kBlock + static_cast<std::size_t>(std::popcount(lf));
  }

  // Having block_clear's copy of a block at o, makes room for a CR before
  // each of its LFs, one bit each in lf: the rest of the block is copied
  // again one place further on from each LF. Returns the end of the block
  // at o, which has n characters, and stores up to kReach - 1 bytes past it.
  BYTETOOLS_LANES_INLINE static unsigned char* put_crs(unsigned char* o, const unsigned char* from, std::uint64_t lf,
                                                       std::size_t n) {
    if constexpr (requires(typename L::V v) { L::expand(v, std::uint64_t{}, v); }) {
      if (n == kBlock && std::popcount(lf) <= 3) return put_crs_expanded(o, from, lf);
    }
    std::size_t shift = 0;
    for (; lf != 0; lf &= lf - 1) {
      const auto at = static_cast<std::size_t>(zeros_below(lf));
      o[at + shift] = '\r';
      ++shift;
      clear64(o + at + shift, from + at);
    }
    return o + n + shift;
  }
};

// Copies the marked text from p on a block at a time, while no line in it
// runs past the width: the LFs of the text are its line ends, written as a
// bare LF or, with cr_lf, as CR LF, and most text has many short lines. Two
// LFs of one block are never a width apart, so only the first LF of a block,
// or a block without one, is tested. Returns the characters taken, which end
// at the start of an escape, leaves the column at their end and o at the end
// of what they wrote.
template <class L, bool cr_lf>
BYTETOOLS_MARKED_TARGET inline std::size_t copy_short_lines(
    const unsigned char* p, const unsigned char* end, unsigned char*& o, std::size_t width, std::size_t& column) {
  static_assert(kBlock <= kReach && kBlock == 64);
  const auto left = static_cast<std::size_t>(end - p);
  // Where the line at p began, counted from p.
  std::ptrdiff_t line = -static_cast<std::ptrdiff_t>(column);
  const auto limit = static_cast<std::ptrdiff_t>(width);
  // The output of the characters before k: with CR LF, one more for each LF.
  unsigned char* w = o;
  std::size_t k = 0;
  // Whether the line at `line` has had its break at the width here.
  bool broke = false;
  while (k < left) {
    std::uint64_t lf = Marked<L>::block_clear(w, p + k);
    const std::size_t n = std::min(kBlock, left - k);
    if (n < 64) lf &= (std::uint64_t{1} << n) - 1;
    const auto at = static_cast<std::ptrdiff_t>(k);
    // The end of the line at `line`, or of the block when that is first.
    const std::ptrdiff_t reach =
        at + std::min(static_cast<std::ptrdiff_t>(n), static_cast<std::ptrdiff_t>(zeros_below(lf)));
    if (reach - line > limit) {
      // The line is full before its end: it breaks before the escape at
      // the width (as in fold_marked), and the copy starts again there,
      // as text has a long line now and then. A second break in one line
      // is rather binary data, and goes to fold_marked. The characters
      // before the break in this block, and the two it may back off into
      // the block before, are marked or plain, none an LF, so no CR
      // stands before them in its copy.
      if (broke) break;
      std::ptrdiff_t cut = line + limit;
      const std::ptrdiff_t second = p[cut] >> 7;
      cut -= second + (second & (p[cut - static_cast<std::ptrdiff_t>(cut != 0)] >> 7));
      w += cut - at;
      if constexpr (cr_lf) *w++ = '\r';
      *w++ = '\n';
      k = static_cast<std::size_t>(cut);
      line = cut;
      broke = true;
      continue;
    }
    if (lf != 0) {
      line = at + 64 - zeros_above(lf);
      broke = false;
    }
    if constexpr (cr_lf) {
      w = Marked<L>::put_crs(w, p + k, lf, n);
    } else {
      w += n;
    }
    k += n;
  }
  // Stopped inside an escape, it hands over at the escape's start, where the
  // fold may break. The characters it backs off are marked, none an LF.
  if (k < left && (p[k] & 0x80) != 0) {
    const std::size_t back = (p[k - 1] & 0x80) != 0 ? 2 : 1;
    k -= back;
    w -= back;
  }
  column = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(k) - line);
  o = w;
  return k;
}

// Folds the marked text from buf to end at the width, from the column the
// state holds. Needs a width of at least the longest escape. A call of its
// own: inlined into the kernel's function it ran slower.
template <class L>
BYTETOOLS_MARKED_TARGET unsigned char* fold_marked(const unsigned char* buf, const unsigned char* end, unsigned char* o,
                                                   PlainEncoder& state) {
  const LineEnd line_end = state.line_end;
  const std::size_t width = static_cast<std::size_t>(state.width);
  std::size_t column = static_cast<std::size_t>(state.column);
  const unsigned char* p = buf;
  const unsigned char* next = Marked<L>::find_line_end(p, end);
  // The line ends the block copy writes: a bare LF, or CR LF as text-mode
  // standard output has them.
  const bool bare_lf = line_end.size == 1 && line_end.bytes[0] == '\n';
  const bool cr_lf = line_end.size == 2 && line_end.bytes[0] == '\r' && line_end.bytes[1] == '\n';
  const bool blocks = (bare_lf || cr_lf) && width >= kBlock;
  // Whether the lines from p on may be short: not after a break at the
  // width, nor after the LF of a line that had one, as in binary data.
  bool short_lines = blocks;
  bool broken = false;
  while (p < end) {
    if (short_lines) {
      p += cr_lf ? copy_short_lines<L, true>(p, end, o, width, column)
                 : copy_short_lines<L, false>(p, end, o, width, column);
      if (p == end) break;
    }
    if (next < p) next = Marked<L>::find_line_end(p, end);
    const std::size_t room = width - column;
    const auto to_next = static_cast<std::size_t>(next - p);
    if (to_next <= room) {
      o = Marked<L>::copy_clear(o, p, to_next);
      if (next == end) {
        column += to_next;
        break;
      }
      o = line_end.put(o);
      column = 0;
      p = next + 1;
      short_lines = blocks && !broken;
      broken = false;
      continue;
    }
    // The line is full before its end: the break goes before the escape at
    // the width, which is where a marked character belongs. A line always
    // begins with an escape, so the back-off stays on it. Marked characters
    // are the second and third of an escape: one back from the second, two
    // from the third, counted without a branch, as random bytes leave it a
    // toss-up (an empty room reads its own first character twice).
    const unsigned char* cut = p + room;
    const std::size_t second = cut[0] >> 7;
    const std::size_t third = second & (cut[-static_cast<std::ptrdiff_t>(room != 0)] >> 7);
    cut -= second + third;
    o = Marked<L>::copy_clear(o, p, static_cast<std::size_t>(cut - p));
    o = line_end.put(o);
    column = 0;
    p = cut;
    short_lines = false;
    broken = true;
  }
  state.column = static_cast<int>(column);
  return o;
}

// The plain layout in two passes over a slice: escape_marked(in, buf,
// additional escapes), the first, writes the marked escapes of in at buf
// and returns their end. Below the width of the longest escape a break can
// come before every escape, even on an empty line; the group walk takes
// those widths (the SSSE3 kernel's on x86).
template <class L, class FirstPass>
BYTETOOLS_MARKED_TARGET inline unsigned char* encode_two_pass(
    std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state, FirstPass escape_marked,
    unsigned char* (*narrow)(std::span<const unsigned char>, unsigned char*, PlainEncoder&) = encode_plain_ssse3) {
  if (state.width < static_cast<int>(kMaxEscape)) return narrow(in, out, state);
  alignas(L::kLanes) unsigned char buf[kEscapedMost + kReach];
  const unsigned char* const end = escape_marked(in, buf, state.additional_escapes);
  return fold_marked<L>(buf, end, out, state);
}

}  // namespace bytetools::viz::marked
