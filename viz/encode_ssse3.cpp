// The plain layout with SSSE3: the escapes of 16 bytes at a time from
// nibble lookups into tables derived from the escape table, packed together
// by shuffles.
#include <tmmintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels.hpp"
#include "plain_walk.hpp"

namespace bytetools::viz {
namespace {

struct Escapes16 {
  __m128i c0, c1, c2, length;
};

// The nibble tables in registers, loaded once before a loop (stores through
// the output could otherwise be taken to change them).
struct NibbleRegisters {
  __m128i rows, two_columns, letters, digits;
};

BYTETOOLS_TARGET_INLINE("ssse3") NibbleRegisters load(const NibbleTables& t) {
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(t.rows)),
          _mm_load_si128(reinterpret_cast<const __m128i*>(t.two_columns)),
          _mm_load_si128(reinterpret_cast<const __m128i*>(t.letters)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits))};
}

// The escapes of the 16 bytes in b: their three characters and their lengths.
BYTETOOLS_TARGET_INLINE("ssse3") Escapes16 escapes16(__m128i b, const NibbleRegisters& t) {
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i digits = t.digits;
  const __m128i high_nibble = _mm_and_si128(_mm_srli_epi16(b, 4), low_nibbles);
  const __m128i low_nibble = _mm_and_si128(b, low_nibbles);
  const __m128i two_bits = _mm_and_si128(_mm_shuffle_epi8(t.rows, high_nibble), _mm_shuffle_epi8(t.two_columns, low_nibble));
  const __m128i two = _mm_andnot_si128(_mm_cmpeq_epi8(two_bits, _mm_setzero_si128()), _mm_set1_epi8(-1));
  const __m128i named = _mm_cmpeq_epi8(_mm_and_si128(two_bits, ones), ones);
  // Signed compares: 0x80 and up count as negative, so they fall outside.
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(b, _mm_set1_epi8(0x7F)));
  const __m128i one = _mm_andnot_si128(two, printable);
  Escapes16 e;
  e.length = _mm_sub_epi8(_mm_sub_epi8(_mm_set1_epi8(3), _mm_and_si128(two, ones)), _mm_and_si128(one, _mm_set1_epi8(2)));
  const __m128i letter = _mm_or_si128(_mm_and_si128(named, _mm_shuffle_epi8(t.letters, low_nibble)), _mm_andnot_si128(named, b));
  e.c0 = _mm_or_si128(_mm_and_si128(one, b), _mm_andnot_si128(one, _mm_set1_epi8('^')));
  e.c1 = _mm_or_si128(_mm_and_si128(two, letter), _mm_andnot_si128(two, _mm_shuffle_epi8(digits, high_nibble)));
  e.c2 = _mm_shuffle_epi8(digits, low_nibble);
  return e;
}

// Whether the 16 bytes of b stand for themselves: printable bytes, 0x20 to
// 0x7E, which one more puts above 0x20 as signed bytes, without a
// two-character escape. The first test alone turns most other groups away.
BYTETOOLS_TARGET_INLINE("ssse3") bool all_themselves(__m128i b, const NibbleRegisters& t) {
  const __m128i printable = _mm_cmpgt_epi8(_mm_add_epi8(b, _mm_set1_epi8(1)), _mm_set1_epi8(0x20));
  if (_mm_movemask_epi8(printable) != 0xFFFF) return false;
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i high_nibble = _mm_and_si128(_mm_srli_epi16(b, 4), low_nibbles);
  const __m128i low_nibble = _mm_and_si128(b, low_nibbles);
  const __m128i two_bits = _mm_and_si128(_mm_shuffle_epi8(t.rows, high_nibble), _mm_shuffle_epi8(t.two_columns, low_nibble));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(two_bits, _mm_setzero_si128())) == 0xFFFF;
}

// The four registers of four-byte slots (three characters and the length)
// of the 16 escapes, in order.
struct Slots {
  __m128i s[4];
};

BYTETOOLS_TARGET_INLINE("ssse3") Slots slots(const Escapes16& e) {
  const __m128i c01_lo = _mm_unpacklo_epi8(e.c0, e.c1), c01_hi = _mm_unpackhi_epi8(e.c0, e.c1);
  const __m128i c2l_lo = _mm_unpacklo_epi8(e.c2, e.length), c2l_hi = _mm_unpackhi_epi8(e.c2, e.length);
  return {{_mm_unpacklo_epi16(c01_lo, c2l_lo), _mm_unpackhi_epi16(c01_lo, c2l_lo), _mm_unpacklo_epi16(c01_hi, c2l_hi),
           _mm_unpackhi_epi16(c01_hi, c2l_hi)}};
}

// The escapes of n bytes, one Packed each.
BYTETOOLS_TARGET("ssse3") void pack_escapes(const unsigned char* p, std::size_t n, Packed* out, bool additional_escapes) {
  const NibbleRegisters t = load(kNibbleTables[additional_escapes]);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const Slots s = slots(escapes16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), t));
    auto* o = reinterpret_cast<__m128i*>(out + i);
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(o + k, s.s[k]);
  }
  const std::array<Packed, 256>& table = kPacked[additional_escapes];
  for (; i < n; ++i) out[i] = table[p[i]];
}

// Writes the texts of four slots packed together; `lane` holds their
// shuffle's index and, above it, their total length.
BYTETOOLS_TARGET_INLINE("ssse3") unsigned char* put_slots(unsigned char* o, __m128i slots, std::uint64_t lane) {
  const auto* mask = reinterpret_cast<const __m128i*>(kPackShuffle.mask[lane & 0xFF].data());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(slots, _mm_load_si128(mask)));
  return o + ((lane >> 8) & 0xFF);
}

BYTETOOLS_TARGET_INLINE("ssse3") std::uint64_t low64(__m128i v) {
  std::uint64_t x;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&x), v);
  return x;
}

// The widest a group of 16 escapes can be; from this room on a group never folds.
constexpr int kGroupMost = 16 * static_cast<int>(kMaxEscape);

// The bits of the bytes of a group that do not fit in room, when each
// escape follows the ones before it on the line: from the first such byte
// on, all of them.
BYTETOOLS_TARGET_INLINE("ssse3") unsigned overflows(__m128i length, int room) {
  __m128i ends = _mm_add_epi8(length, _mm_slli_si128(length, 1));
  ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 2));
  ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 4));
  ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 8));
  return room >= kGroupMost
             ? 0u
             : static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(ends, _mm_set1_epi8(static_cast<char>(room)))));
}

// The texts of a group, one to four characters each.
struct Texts16 {
  __m128i c0, c1, c2, c3, length;
};

// Writes the 16 texts packed together at o, and returns their end.
BYTETOOLS_TARGET_INLINE("ssse3") unsigned char* put_group(unsigned char* o, const Texts16& e) {
  // Four slots of four bytes per register, then each packed by its shuffle.
  const __m128i ones8 = _mm_set1_epi8(1);
  const __m128i index_weights = _mm_setr_epi8(1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4);
  const __m128i index_weights2 = _mm_setr_epi16(1, 16, 1, 16, 1, 16, 1, 16);
  const __m128i index = _mm_madd_epi16(_mm_maddubs_epi16(_mm_sub_epi8(e.length, ones8), index_weights), index_weights2);
  const __m128i sums = _mm_madd_epi16(_mm_maddubs_epi16(e.length, ones8), _mm_set1_epi16(1));
  const __m128i packed = _mm_or_si128(index, _mm_slli_epi32(sums, 8));
  const std::uint64_t lanes01 = low64(packed);
  const std::uint64_t lanes23 = low64(_mm_unpackhi_epi64(packed, packed));
  const __m128i c01_lo = _mm_unpacklo_epi8(e.c0, e.c1), c01_hi = _mm_unpackhi_epi8(e.c0, e.c1);
  const __m128i c23_lo = _mm_unpacklo_epi8(e.c2, e.c3), c23_hi = _mm_unpackhi_epi8(e.c2, e.c3);
  o = put_slots(o, _mm_unpacklo_epi16(c01_lo, c23_lo), lanes01);
  o = put_slots(o, _mm_unpackhi_epi16(c01_lo, c23_lo), lanes01 >> 32);
  o = put_slots(o, _mm_unpacklo_epi16(c01_hi, c23_hi), lanes23);
  return put_slots(o, _mm_unpackhi_epi16(c01_hi, c23_hi), lanes23 >> 32);
}

BYTETOOLS_TARGET_INLINE("ssse3") __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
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
template <std::size_t kLineEnd>
BYTETOOLS_TARGET("ssse3")
unsigned char* encode_groups(const unsigned char*& p_ref, const unsigned char* const end, unsigned char* dst,
                             PlainEncoder& state) {
  const NibbleRegisters t = load(kNibbleTables[state.additional_escapes]);
  const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i newline_byte = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i threes = _mm_set1_epi8(3);
  const LineEnd line_end = state.line_end;
  constexpr bool two_byte_end = kLineEnd == 2;
  const __m128i end_first = _mm_set1_epi8(static_cast<char>(line_end.bytes[0]));
  const __m128i end_second = _mm_set1_epi8(static_cast<char>(line_end.bytes[1]));
  const unsigned char* p = p_ref;
  int column = state.column;
  const int width = state.width;  // a local: the stores through dst could otherwise change it
  for (; end - p >= 16; p += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The common case in text: 16 bytes that stand for themselves, with room.
    if (all_themselves(b, t) && width - column >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), b);
      dst += 16;
      column += 16;
      continue;
    }
    const Escapes16 e = escapes16(b, t);
    const __m128i is_newline = _mm_cmpeq_epi8(b, newline_byte);
    const unsigned newline = static_cast<unsigned>(_mm_movemask_epi8(is_newline));
    // The break, if any: before the first byte that does not fit, the fold
    // test taking a newline with the length of "^N"; none after a newline.
    const unsigned first_newline = static_cast<unsigned>(__builtin_ctz(newline | 0x10000u));
    unsigned k = static_cast<unsigned>(__builtin_ctz(overflows(e.length, width - column) | 0x10000u));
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
    const __m128i at_break = _mm_cmpeq_epi8(iota, _mm_set1_epi8(static_cast<char>(k)));
    // A newline's line end after "^N"; a break's line end (its last byte)
    // in front of its escape, which moves one character on.
    Texts16 x;
    const __m128i c2 = select(is_newline, end_first, e.c2);
    x.c0 = select(at_break, newline_byte, e.c0);
    x.c1 = select(at_break, e.c0, e.c1);
    x.c2 = select(at_break, e.c1, c2);
    x.c3 = two_byte_end ? select(at_break, c2, select(is_newline, end_second, c2)) : c2;
    x.length = _mm_sub_epi8(_mm_sub_epi8(e.length, two_byte_end ? _mm_add_epi8(is_newline, is_newline) : is_newline), at_break);
    if (two_byte_end && k < 16) {
      // The line end's first byte after the escape before the break.
      const __m128i before = _mm_cmpeq_epi8(iota, _mm_set1_epi8(static_cast<char>(k - 1)));
      x.c1 = select(_mm_and_si128(before, _mm_cmpeq_epi8(e.length, ones)), carriage_return, x.c1);
      x.c2 = select(_mm_andnot_si128(_mm_cmpeq_epi8(e.length, threes), before), carriage_return, x.c2);
      x.c3 = select(before, carriage_return, x.c3);
      x.length = _mm_sub_epi8(x.length, before);
    }
    dst = put_group(dst, x);
    // The line after the last newline or the break holds the escapes from
    // there on; without either it goes on.
    const unsigned start =
        newline != 0 ? 32u - static_cast<unsigned>(__builtin_clz(newline)) : k & 15u;
    const __m128i on_line = _mm_and_si128(e.length, _mm_cmpgt_epi8(iota, _mm_set1_epi8(static_cast<char>(start - 1))));
    const __m128i sums = _mm_sad_epu8(on_line, _mm_setzero_si128());
    const int after = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
    column = (newline != 0 || k < 16 ? 0 : column) + after;
  }
  p_ref = p;
  state.column = column;
  return dst;
}

}  // namespace

BYTETOOLS_TARGET("ssse3")
unsigned char* encode_plain_ssse3(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  const unsigned char* p = in.data();
  const unsigned char* const end = p + in.size();
  if (state.width >= kGroupMost) {
    out = state.line_end.size == 2 ? encode_groups<2>(p, end, out, state) : encode_groups<1>(p, end, out, state);
  }
  Packed escapes[kPlainSlice];
  const auto rest = static_cast<std::size_t>(end - p);
  pack_escapes(p, rest, escapes, state.additional_escapes);
  return fold_escapes(p, rest, escapes, out, state);
}

}  // namespace bytetools::viz
