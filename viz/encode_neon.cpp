// The plain layout with NEON, in two passes over a slice as with AVX2. The
// first writes the escapes of 16 bytes at a time into a buffer that stays in
// the first-level cache, each character inside an escape marked by its high
// bit and each newline as "^N" and a bare LF: the escapes from nibble
// lookups, unpacked into four-byte slots, packed four slots at a time by a
// lookup chosen by their lengths (on ARMv7 a group with more than two
// escapes is written a byte at a time from the marked table, and after one
// with many, as in binary data, the groups that follow are written so
// without their test). The second folds that text over 64-byte blocks of
// NEON registers. Below the width of the longest escape the group walk
// takes the slice.
// The lanes come first: the group walk and the marked fold are written over them.
#include "lanes_neon.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels.hpp"
#include "plain_groups.hpp"
#include "plain_walk.hpp"

#define BYTETOOLS_MARKED_TARGET BYTETOOLS_NEON_TARGET
#include "marked_fold.hpp"

namespace bytetools::viz {
namespace {

using L = NeonLanes;
using V = L::V;

// The lanes of a mask as bits, as each form gathers them at least cost:
// four bits a lane on aarch64 (the lowest of each kept), one on ARMv7,
// whose words are 32 bits.
#if defined(__aarch64__)
using LaneBits = std::uint64_t;
constexpr unsigned kBitsALane = 4;
BYTETOOLS_NEON_INLINE LaneBits lane_bits(V mask) { return L::nibbles(mask) & 0x1111111111111111; }
#else
using LaneBits = std::uint32_t;
constexpr unsigned kBitsALane = 1;
BYTETOOLS_NEON_INLINE LaneBits lane_bits(V mask) { return L::mask16(mask); }
#endif

// Lane i is table[index[i]], or 0 for an index from 16 on. ARMv7 looks
// up eight lanes at a time from the two halves of the table's register;
// written out, table, index and result stay in their registers, where the
// compiler would move halves to and from the pairs its lookups take and
// keep tables and slots on the stack.
#if defined(__aarch64__)
BYTETOOLS_NEON_INLINE V lookup16(V table, V index) { return vqtbl1q_u8(table, index); }
#else
BYTETOOLS_NEON_INLINE V lookup16(V table, V index) {
  V r;
  asm("vtbl.8 %e0, {%e1, %f1}, %e2\n\tvtbl.8 %f0, {%e1, %f1}, %f2" : "=&w"(r) : "w"(table), "w"(index));
  return r;
}
#endif

// Writes the texts of four slots packed together by their shuffle, at
// offset in kPackShuffle; returns their end, length on.
BYTETOOLS_NEON_INLINE unsigned char* put_slots(unsigned char* o, V slots, unsigned offset, unsigned length) {
  const auto* const shuffles = reinterpret_cast<const unsigned char*>(kPackShuffle.mask.data());
  L::store(o, lookup16(slots, L::load(shuffles + offset)));
  return o + length;
}

// The nibble tables with two bits more, so that the and of a byte's row and
// column also tells a byte that is printable (0x20 to 0x7E): 0x10 in rows 2
// to 6, 0x20 in row 7, and in the columns 0x10 and, but in the last, 0x20.
constexpr NibbleTables with_printable(NibbleTables t) {
  for (std::size_t row = 2; row < 7; ++row) t.rows[row] |= 0x10;
  t.rows[7] |= 0x20;
  for (std::size_t column = 0; column < 16; ++column) t.two_columns[column] |= column == 15 ? 0x10 : 0x30;
  return t;
}

// Indexed by [additional escapes].
constexpr NibbleTables kPrintableTables[2] = {with_printable(kNibbleTables[0]), with_printable(kNibbleTables[1])};

#if defined(__aarch64__)
// The nibble tables of the first pass in registers, the characters of the
// escapes among them marked.
struct Tables {
  V rows, two_columns, letters, digits;
};

BYTETOOLS_NEON_INLINE Tables load_tables(bool additional_escapes) {
  const NibbleTables& t = kPrintableTables[additional_escapes];
  const V marks = L::splat(static_cast<char>(0x80));
  return {L::table16(t.rows), L::table16(t.two_columns), L::or_(L::table16(t.letters), marks),
          L::or_(L::table16(kHexDigits), marks)};
}

// Writes the marked escapes of the 16 bytes b at o, packed four slots at a
// time, and returns their end; two and one are the lanes of the bytes with
// two-character escapes and of those that stand for themselves, two_bits
// the table bits that found them (the lowest: a named control).
BYTETOOLS_NEON_INLINE unsigned char* put_escapes(unsigned char* o, V b, V two_bits, V two, V one, const Tables& t) {
  const V low_nibble = L::and_(b, L::splat(0x0F));
  const V high_nibble = L::high_nibbles(b);
  const V newline = L::eq(b, L::splat('\n'));
  const V named = vtstq_u8(two_bits, L::splat(1));
  const V c0 = L::select(one, b, L::splat('^'));
  const V letter = L::select(named, lookup16(t.letters, low_nibble), L::or_(b, L::splat(static_cast<char>(0x80))));
  const V c1 = L::select(two, letter, lookup16(t.digits, high_nibble));
  const V c2 = L::select(newline, L::splat('\n'), lookup16(t.digits, low_nibble));
  // Lengths less one: 2, less one for a two-character escape but for a
  // newline's "^N" and LF, less two for a byte that stands for itself.
  const V less_one = L::add(L::add(L::add(L::splat(2), L::andnot(newline, two)), one), one);
  const V length = L::add(less_one, L::splat(1));
  V s[4];
  L::interleave4(c0, c1, c2, length, s);
  // For each slot of four, a 16-bit lane: the offset of its shuffle in
  // kPackShuffle (16 times the lengths less one, two bits each, the first
  // lowest: the top byte of a product), and in the next their total.
  const uint32x4_t product = vmulq_u32(vreinterpretq_u32_u8(less_one), vdupq_n_u32(0x01041040));
  const uint32x4_t index = vshlq_n_u32(vshrq_n_u32(product, 24), 4);
  const uint16x8_t lanes = vreinterpretq_u16_u32(vsliq_n_u32(index, vpaddlq_u16(vpaddlq_u8(length)), 16));
  o = put_slots(o, s[0], vgetq_lane_u16(lanes, 0), vgetq_lane_u16(lanes, 1));
  o = put_slots(o, s[1], vgetq_lane_u16(lanes, 2), vgetq_lane_u16(lanes, 3));
  o = put_slots(o, s[2], vgetq_lane_u16(lanes, 4), vgetq_lane_u16(lanes, 5));
  return put_slots(o, s[3], vgetq_lane_u16(lanes, 6), vgetq_lane_u16(lanes, 7));
}
#else
// ARMv7 writes a group with more than two escapes a byte at a time from
// the marked table, a word an entry: the byte, its entry, the entry stored
// whole and the length from its top byte, four instructions a byte, where
// the lookups of a group and their unpacking took about six: each 16-lane
// lookup is two of eight, and 16 registers cannot hold the tables and the
// slots. Only the kinds of the bytes come from the nibble tables, in
// registers.
struct Tables {
  V rows, two_columns;
};

BYTETOOLS_NEON_INLINE Tables load_tables(bool additional_escapes) {
  const NibbleTables& t = kPrintableTables[additional_escapes];
  return {L::table16(t.rows), L::table16(t.two_columns)};
}

// The output of a group with many escapes, from which the next ones are
// walked without their test; random bytes make about 34 a group.
constexpr std::ptrdiff_t kWalkFrom = 24;

// The marked escapes of the 16 bytes from p at o; returns their end.
BYTETOOLS_NEON_INLINE unsigned char* walk_group(unsigned char* o, const unsigned char* p, const std::uint32_t* words) {
  // Written out: the compiler kept two output pointers and took the length
  // apart from its add, five instructions a byte.
  for (std::size_t k = 0; k < 16; ++k) {
    std::uint32_t e;
    asm("ldrb %[e], [%[p]], #1\n\t"
        "ldr %[e], [%[words], %[e], lsl #2]\n\t"
        "str %[e], %[at]\n\t"
        "add %[o], %[o], %[e], lsr #24"
        : [e] "=&r"(e), [o] "+r"(o), [p] "+r"(p), [at] "=m"(*reinterpret_cast<unsigned char(*)[4]>(o))
        : [words] "r"(words), "m"(*reinterpret_cast<const unsigned char(*)[1]>(p)));
  }
  return o;
}
#endif

// The marked table a word an entry, the length in its top byte, for the
// groups that ARMv7 writes a byte at a time.
static_assert(sizeof(Packed) == 4 && offsetof(Packed, length) == 3 && std::endian::native == std::endian::little);

constexpr std::array<std::uint32_t, 256> words_of(const std::array<Packed, 256>& marked) {
  std::array<std::uint32_t, 256> words{};
  for (std::size_t b = 0; b < 256; ++b) words[b] = std::bit_cast<std::uint32_t>(marked[b]);
  return words;
}

// Indexed by [additional escapes].
constexpr std::array<std::uint32_t, 256> kMarkedWords[2] = {words_of(marked::kMarked[0]), words_of(marked::kMarked[1])};

// The marked escapes of the 16 bytes from p at o; returns their end. With
// few, p has 32 bytes and a group of one or two escapes is put by the input
// copied around them.
template <bool few>
BYTETOOLS_NEON_INLINE unsigned char* put_group(
    unsigned char* o, const unsigned char* p, const Tables& t, const std::array<Packed, 256>& marked,
    [[maybe_unused]] const std::uint32_t* words, [[maybe_unused]] bool& many) {
  const V b = L::load(p);
  const V two_bits = L::and_(lookup16(t.rows, L::high_nibbles(b)), lookup16(t.two_columns, L::and_(b, L::splat(0x0F))));
  const V two = vtstq_u8(two_bits, L::splat(0x0F));
  const V one = L::andnot(two, vtstq_u8(two_bits, L::splat(0x30)));
  const LaneBits specials = lane_bits(L::xor_(one, L::splat(static_cast<char>(0xFF))));
  if (specials == 0) {
    // 16 bytes that stand for themselves, as in most text.
    L::store(o, b);
    return o + 16;
  }
  if constexpr (few) {
    const LaneBits after_first = specials & (specials - 1);
    if ((after_first & (after_first - 1)) == 0) {
      constexpr unsigned kTop = 8 * sizeof(LaneBits) - 1;
      const unsigned first = static_cast<unsigned>(std::countr_zero(specials)) / kBitsALane;
      const unsigned last = (kTop - static_cast<unsigned>(std::countl_zero(specials))) / kBitsALane;
      return marked::put_few_escapes<L>(o, p, b, first, last, marked);
    }
  }
#if defined(__aarch64__)
  return put_escapes(o, b, two_bits, two, one, t);
#else
  unsigned char* const end = walk_group(o, p, words);
  many = end - o >= kWalkFrom;
  return end;
#endif
}

// Pass one: the escapes of in, marked, at buf; returns their end.
BYTETOOLS_NEON_TARGET
unsigned char* escape_marked(std::span<const unsigned char> in, unsigned char* buf, bool additional_escapes) {
  Tables t = load_tables(additional_escapes);
  const std::array<Packed, 256>& marked = marked::kMarked[additional_escapes];
  const std::uint32_t* const words = kMarkedWords[additional_escapes].data();
  // Whether a group walked on ARMv7 had many escapes.
  bool many = false;
  unsigned char* o = buf;
  std::size_t i = 0;
#if defined(__aarch64__)
  for (; i + 48 <= in.size(); i += 32) {
    o = put_group<true>(o, in.data() + i, t, marked, words, many);
    o = put_group<true>(o, in.data() + i + 16, t, marked, words, many);
  }
  if (i + 32 <= in.size()) {
    o = put_group<true>(o, in.data() + i, t, marked, words, many);
    i += 16;
  }
#else
  for (; i + 48 <= in.size(); i += 32) {
    o = put_group<true>(o, in.data() + i, t, marked, words, many);
    o = put_group<true>(o, in.data() + i + 16, t, marked, words, many);
    // After a group with many escapes, as in binary data, the groups that
    // follow are walked without the test while they have as many.
    if (many) {
      many = false;
      for (; i + 80 <= in.size(); i += 32) {
        const unsigned char* const walked = o;
        o = walk_group(o, in.data() + i + 32, words);
        o = walk_group(o, in.data() + i + 48, words);
        if (o - walked < 2 * kWalkFrom) {
          i += 32;
          break;
        }
      }
      // The tables loaded again after the walk, by a load the compiler
      // cannot take for the first: kept through the walk, they went to the
      // stack and came back at every step of the tested groups.
      asm volatile("vld1.8 {%e0, %f0}, [%2]\n\tvld1.8 {%e1, %f1}, [%3]"
                   : "=w"(t.rows), "=w"(t.two_columns)
                   : "r"(kPrintableTables[additional_escapes].rows),
                     "r"(kPrintableTables[additional_escapes].two_columns), "m"(kPrintableTables[additional_escapes]));
    }
  }
  if (i + 32 <= in.size()) {
    o = put_group<true>(o, in.data() + i, t, marked, words, many);
    i += 16;
  }
#endif
  if (i + 16 <= in.size()) {
    o = put_group<false>(o, in.data() + i, t, marked, words, many);
    i += 16;
  }
  for (; i < in.size(); ++i) o = marked::put_marked(o, marked[in[i]]);
  return o;
}

// The group walk, for the widths the fold does not take.
BYTETOOLS_NEON_TARGET
unsigned char* encode_groups(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  return group_walk::encode_plain<L>(in, out, state);
}

}  // namespace

BYTETOOLS_NEON_TARGET
unsigned char* encode_plain_neon(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  return marked::encode_two_pass<L>(in, out, state, escape_marked, encode_groups);
}

}  // namespace bytetools::viz
