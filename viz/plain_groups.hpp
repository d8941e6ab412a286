// The plain layout's group walk, written once for every instruction set:
// 16 bytes at a time, their escapes from nibble lookups into the tables of
// plain_walk.hpp, folded and packed together by shuffles. A kernel
// file includes it after the lanes of its instruction set
// (common/lanes_SET.hpp), which define BYTETOOLS_LANES_INLINE.
#pragma once

#if !defined(BYTETOOLS_LANES_INLINE)
#error "a kernel file includes its lanes before the group walk"
#endif

#include <array>
#include <cstdint>
#include <cstring>

#include "kernels.hpp"
#include "plain_walk.hpp"

namespace bytetools::viz::group_walk {

// The escapes of a register of bytes: their three characters, their
// lengths, and the bytes that stand for themselves.
template <class L>
struct Escapes {
  typename L::V c0, c1, c2, length, one;
};

// The nibble tables in registers, loaded once before a loop (stores through
// the output could otherwise be taken to change them).
template <class L>
struct NibbleRegisters {
  typename L::V rows, two_columns, letters, digits;
};

template <class L>
BYTETOOLS_LANES_INLINE NibbleRegisters<L> load(const NibbleTables& t) {
  return {L::table16(t.rows), L::table16(t.two_columns), L::table16(t.letters), L::table16(kHexDigits)};
}

// The escapes of the bytes in b, a register of any width.
template <class L>
BYTETOOLS_LANES_INLINE Escapes<L> escapes(typename L::V b, const NibbleRegisters<L>& t) {
  using V = typename L::V;
  const V ones = L::splat(1);
  const V high_nibble = L::high_nibbles(b);
  const V low_nibble = L::and_(b, L::splat(0x0F));
  const V two_bits = L::and_(L::lookup(t.rows, high_nibble), L::lookup(t.two_columns, low_nibble));
  const V two = L::nonzero(two_bits);
  const V named = L::eq(L::and_(two_bits, ones), ones);
  Escapes<L> e;
  const V one = e.one = L::andnot(two, L::in_range(b, 0x20, 0x7F - 0x20));
  e.length = L::sub(L::sub(L::splat(3), L::and_(two, ones)), L::and_(one, L::splat(2)));
  const V letter = L::select(named, L::lookup(t.letters, low_nibble), b);
  e.c0 = L::select(one, b, L::splat('^'));
  e.c1 = L::select(two, letter, L::lookup(t.digits, high_nibble));
  e.c2 = L::lookup(t.digits, low_nibble);
  return e;
}

// Whether the 16 bytes of b stand for themselves: printable bytes without a
// two-character escape. The first test alone turns most other groups away.
template <class L>
BYTETOOLS_LANES_INLINE bool all_themselves(typename L::V b, const NibbleRegisters<L>& t) {
  using V = typename L::V;
  if (!L::all(L::in_range(b, 0x20, 0x7F - 0x20))) return false;
  const V two_bits =
      L::and_(L::lookup(t.rows, L::high_nibbles(b)), L::lookup(t.two_columns, L::and_(b, L::splat(0x0F))));
  return L::none(two_bits);
}

// The escapes of n bytes, one Packed each.
template <class L>
BYTETOOLS_LANES_INLINE void pack_escapes(const unsigned char* p, std::size_t n, Packed* out, bool additional_escapes) {
  using V = typename L::V;
  const NibbleRegisters<L> t = load<L>(kNibbleTables[additional_escapes]);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const Escapes<L> e = escapes<L>(L::load(p + i), t);
    V s[4];
    L::interleave4(e.c0, e.c1, e.c2, e.length, s);
    for (int k = 0; k < 4; ++k) L::store(out + i + 4 * k, s[k]);
  }
  const std::array<Packed, 256>& table = kPacked[additional_escapes];
  for (; i < n; ++i) out[i] = table[p[i]];
}

// Writes the texts of four slots packed together; `lane` holds their
// shuffle's index and, above it, their total length.
template <class L>
BYTETOOLS_LANES_INLINE unsigned char* put_slots(unsigned char* o, typename L::V slots, std::uint64_t lane) {
  L::store(o, L::lookup(slots, L::load(kPackShuffle.mask[lane & 0xFF].data())));
  return o + ((lane >> 8) & 0xFF);
}

// The widest a group of 16 escapes can be; from this room on a group never folds.
inline constexpr int kGroupMost = 16 * static_cast<int>(kMaxEscape);

// The first byte of a group that does not fit in room, when each escape
// follows the ones before it on the line, or 16.
template <class L>
BYTETOOLS_LANES_INLINE unsigned first_overflow(typename L::V length, int room) {
  using V = typename L::V;
  if (room >= kGroupMost) return 16;
  V ends = L::add(length, L::template shift_up<1>(length));
  ends = L::add(ends, L::template shift_up<2>(ends));
  ends = L::add(ends, L::template shift_up<4>(ends));
  ends = L::add(ends, L::template shift_up<8>(ends));
  return L::first_above(ends, room);
}

// The texts of a group, one to four characters each.
template <class L>
struct Texts16 {
  typename L::V c0, c1, c2, c3, length;
};

// Writes the 16 texts packed together at o, and returns their end.
template <class L>
BYTETOOLS_LANES_INLINE unsigned char* put_group(unsigned char* o, const Texts16<L>& e) {
  typename L::V s[4];
  L::interleave4(e.c0, e.c1, e.c2, e.c3, s);
  std::uint64_t lanes[2];
  L::slot_lanes(e.length, lanes);
  o = put_slots<L>(o, s[0], lanes[0]);
  o = put_slots<L>(o, s[1], lanes[0] >> 32);
  o = put_slots<L>(o, s[2], lanes[1]);
  return put_slots<L>(o, s[3], lanes[1] >> 32);
}

// The texts of a group with its line ends (kLineEnd bytes, the first and
// the last in end_first and end_last): a newline's after "^N", a break's
// before the escape k (16: none), which moves one character on.
template <class L, std::size_t kLineEnd>
BYTETOOLS_LANES_INLINE Texts16<L> texts_with_line_ends(
    const Escapes<L>& e, typename L::V is_newline, unsigned k, typename L::V iota, typename L::V end_first,
    typename L::V end_last) {
  using V = typename L::V;
  const V at_break = L::eq(iota, L::splat(static_cast<char>(k)));
  Texts16<L> x;
  const V c2 = L::select(is_newline, end_first, e.c2);
  x.c0 = L::select(at_break, end_last, e.c0);
  x.c1 = L::select(at_break, e.c0, e.c1);
  x.c2 = L::select(at_break, e.c1, c2);
  if constexpr (kLineEnd == 2) {
    x.c3 = L::select(is_newline, end_last, c2);
    x.length = L::sub(L::sub(e.length, L::add(is_newline, is_newline)), at_break);
    if (k < 16) {
      // The line end's first byte after the escape before the break.
      const V before = L::eq(iota, L::splat(static_cast<char>(k - 1)));
      x.c1 = L::select(L::and_(before, L::eq(e.length, L::splat(1))), end_first, x.c1);
      x.c2 = L::select(L::andnot(L::eq(e.length, L::splat(3)), before), end_first, x.c2);
      x.c3 = L::select(before, end_first, x.c3);
      x.length = L::sub(x.length, before);
    }
  } else {
    x.c3 = c2;
    x.length = L::sub(L::sub(e.length, is_newline), at_break);
  }
  return x;
}

// The column after a group of escapes of these lengths, from column: the
// line after the last newline or the break (before k; 16: none) holds the
// escapes from there on; without either it goes on.
template <class L>
BYTETOOLS_LANES_INLINE int column_after(int column, typename L::V length, typename L::V is_newline,
                                        unsigned first_newline, unsigned k, typename L::V iota) {
  const bool newline = first_newline < 16;
  const unsigned start = newline ? L::after_last(is_newline) : k & 15u;
  const typename L::V on_line = L::andnot(L::lt(iota, L::splat(static_cast<char>(start))), length);
  return (newline || k < 16 ? 0 : column) + static_cast<int>(L::sum(on_line));
}

// Encodes groups of 16 bytes while 16 are left, and returns where it
// stopped. Every group is written whole: a newline as "^N" and the line
// end, a break as a line end in front of the escape that does not fit.
// After a break or a newline at most 16 escapes follow in the group, which
// fit on the new line at any width of at least kGroupMost, so a group
// breaks at most once, and only before its first newline. Needs such a
// width, and column <= width.
//
// A two-byte line end does not fit in front of an escape in its slot of
// four: its first byte goes after the escape before, and a break before the
// group's first byte is written ahead of the group. A break just before a
// newline has no slot for that: such a group, which comes once in many
// lines, is folded byte by byte.
template <class L, std::size_t kLineEnd>
BYTETOOLS_LANES_INLINE unsigned char* encode_groups(const unsigned char*& p_ref, const unsigned char* const end,
                                                    unsigned char* dst, PlainEncoder& state) {
  using V = typename L::V;
  constexpr bool two_byte_end = kLineEnd == 2;
  const NibbleRegisters<L> t = load<L>(kNibbleTables[state.additional_escapes]);
  const V iota = L::iota();
  const V newline_byte = L::splat('\n');
  const LineEnd line_end = state.line_end;
  const V end_first = L::splat(static_cast<char>(line_end.bytes[0]));
  const V end_last = L::splat(static_cast<char>(line_end.bytes[kLineEnd - 1]));
  const unsigned char* p = p_ref;
  int column = state.column;
  const int width = state.width;  // a local: the stores through dst could otherwise change it
  for (; end - p >= 16; p += 16) {
    const V b = L::load(p);
    // The common case in text: 16 bytes that stand for themselves, with room.
    if (width - column >= 16 && all_themselves<L>(b, t)) {
      L::store(dst, b);
      dst += 16;
      column += 16;
      continue;
    }
    const Escapes<L> e = escapes<L>(b, t);
    const V is_newline = L::eq(b, newline_byte);
    // The break, if any: before the first byte that does not fit, the fold
    // test taking a newline with the length of "^N"; none after a newline.
    const unsigned first_newline = L::first(is_newline);
    unsigned k = first_overflow<L>(e.length, width - column);
    if (k > first_newline) k = 16;
    if (two_byte_end && k < 16) {
      if (k == 0) {
        dst = line_end.put(dst);
        column = 0;
        k = 16;
      } else if (k == first_newline) {
        Packed escapes[16];
        for (std::size_t i = 0; i < 16; ++i) escapes[i] = kPacked[state.additional_escapes][p[i]];
        state.column = column;
        dst = fold_escapes_for<kLineEnd>(p, 16, escapes, dst, state);
        column = state.column;
        continue;
      }
    }
    dst = put_group<L>(dst, texts_with_line_ends<L, kLineEnd>(e, is_newline, k, iota, end_first, end_last));
    column = column_after<L>(column, e.length, is_newline, first_newline, k, iota);
  }
  p_ref = p;
  state.column = column;
  return dst;
}

// The plain layout: groups while the width lets them, the rest folded from
// escapes worked out 16 at a time.
template <class L>
BYTETOOLS_LANES_INLINE unsigned char* encode_plain(std::span<const unsigned char> in, unsigned char* out,
                                                   PlainEncoder& state) {
  const unsigned char* p = in.data();
  const unsigned char* const end = p + in.size();
  if (state.width >= kGroupMost) {
    out = state.line_end.size == 2 ? encode_groups<L, 2>(p, end, out, state) : encode_groups<L, 1>(p, end, out, state);
  }
  Packed escapes[kPlainSlice];
  const auto rest = static_cast<std::size_t>(end - p);
  pack_escapes<L>(p, rest, escapes, state.additional_escapes);
  return fold_escapes(p, rest, escapes, out, state);
}

}  // namespace bytetools::viz::group_walk
