// The plain layout with NEON, in two passes over a slice as with AVX2. The
// first writes the escapes of 16 bytes at a time into a buffer that stays in
// the first-level cache, each character inside an escape marked by its high
// bit and each newline as "^N" and a bare LF: the escapes from nibble
// lookups, unpacked into four-byte slots, packed four slots at a time by a
// lookup chosen by their lengths. The second folds that text over 64-byte
// blocks of NEON registers. Below the width of the longest escape the group
// walk takes the slice.
// The lanes come first: the group walk and the marked fold are written over them.
#include "lanes_neon.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels.hpp"
#include "plain_groups.hpp"
#include "plain_walk.hpp"

#define BYTETOOLS_MARKED_TARGET BYTETOOLS_NEON_TARGET
#include "marked_fold.hpp"

namespace bytetools::viz {
namespace {

using L = NeonLanes;
using V = L::V;

// The lowest of the four bits a lane has in L::nibbles.
constexpr std::uint64_t kLaneBits = 0x1111111111111111;

// Writes a marked escape of one to three characters at o (four bytes are stored).
inline unsigned char* put_marked(unsigned char* o, const Packed& e) {
  std::memcpy(o, &e, sizeof e);
  return o + e.length;
}

// Writes the texts of four slots packed together by their shuffle, at
// offset in kPackShuffle; returns their end, length on.
BYTETOOLS_NEON_INLINE unsigned char* put_slots(unsigned char* o, V slots, unsigned offset, unsigned length) {
  const auto* const shuffles = reinterpret_cast<const unsigned char*>(kPackShuffle.mask.data());
  L::store(o, L::lookup(slots, L::load(shuffles + offset)));
  return o + length;
}

// The nibble tables of the first pass in registers, the characters of the
// escapes among them marked.
struct Tables {
  L::Table rows, two_columns, letters, digits;
};

BYTETOOLS_NEON_INLINE Tables load_tables(const NibbleTables& t) {
  const V marks = L::splat(static_cast<char>(0x80));
  return {L::table(L::table16(t.rows)), L::table(L::table16(t.two_columns)),
          L::table(L::or_(L::table16(t.letters), marks)), L::table(L::or_(L::table16(kHexDigits), marks))};
}

// Writes the marked escapes of the 16 bytes b at o, packed four slots at a
// time, and returns their end; two and one are the lanes of the bytes with
// two-character escapes and of those that stand for themselves, two_bits
// the rows that name them.
BYTETOOLS_NEON_INLINE unsigned char* put_escapes(unsigned char* o, V b, V two_bits, V two, V one, const Tables& t) {
  const V low_nibble = L::and_(b, L::splat(0x0F));
  const V high_nibble = L::high_nibbles(b);
  const V newline = L::eq(b, L::splat('\n'));
  const V named = vtstq_u8(two_bits, L::splat(1));
  const V c0 = L::select(one, b, L::splat('^'));
  const V letter = L::select(named, L::lookup(t.letters, low_nibble), L::or_(b, L::splat(static_cast<char>(0x80))));
  const V c1 = L::select(two, letter, L::lookup(t.digits, high_nibble));
  const V c2 = L::select(newline, L::splat('\n'), L::lookup(t.digits, low_nibble));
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

// One or two escapes among the 16 bytes from p that stand for themselves,
// as at a line end of text (specials: one bit a lane in L::nibbles' form):
// the bytes b, each escape, and the bytes after it from the input again,
// each store over the end of the one before. Reads 32 bytes from p.
BYTETOOLS_NEON_INLINE unsigned char* put_few_escapes(unsigned char* o, const unsigned char* p, V b,
                                                     std::uint64_t specials, const std::array<Packed, 256>& marked) {
  const unsigned first = static_cast<unsigned>(std::countr_zero(specials)) / 4;
  const unsigned last = (63u - static_cast<unsigned>(std::countl_zero(specials))) / 4;
  L::store(o, b);
  unsigned char* q = put_marked(o + first, marked[p[first]]);
  L::store(q, L::load(p + first + 1));
  if (last != first) {
    q = put_marked(q + (last - first - 1), marked[p[last]]);
    L::store(q, L::load(p + last + 1));
  }
  return q + (15 - last);
}

// The marked escapes of the 16 bytes from p at o; returns their end. With
// few, p has 32 bytes and a group of one or two escapes is put by the input
// copied around them.
template <bool few>
BYTETOOLS_NEON_INLINE unsigned char* put_group(unsigned char* o, const unsigned char* p, const Tables& t,
                                               const std::array<Packed, 256>& marked) {
  const V b = L::load(p);
  const V two_bits =
      L::and_(L::lookup(t.rows, L::high_nibbles(b)), L::lookup(t.two_columns, L::and_(b, L::splat(0x0F))));
  const V two = L::nonzero(two_bits);
  const V one = L::andnot(two, L::in_range(b, 0x20, 0x7F - 0x20));
  const std::uint64_t specials = ~L::nibbles(one) & kLaneBits;
  if (specials == 0) {
    // 16 bytes that stand for themselves, as in most text.
    L::store(o, b);
    return o + 16;
  }
  if constexpr (few) {
    const std::uint64_t after_first = specials & (specials - 1);
    if ((after_first & (after_first - 1)) == 0) return put_few_escapes(o, p, b, specials, marked);
  }
  return put_escapes(o, b, two_bits, two, one, t);
}

// Pass one: the escapes of in, marked, at buf; returns their end.
BYTETOOLS_NEON_TARGET
unsigned char* escape_marked(std::span<const unsigned char> in, unsigned char* buf, bool additional_escapes) {
  const Tables t = load_tables(kNibbleTables[additional_escapes]);
  const std::array<Packed, 256>& marked = marked::kMarked[additional_escapes];
  unsigned char* o = buf;
  std::size_t i = 0;
  for (; i + 48 <= in.size(); i += 32) {
    o = put_group<true>(o, in.data() + i, t, marked);
    o = put_group<true>(o, in.data() + i + 16, t, marked);
  }
  if (i + 32 <= in.size()) {
    o = put_group<true>(o, in.data() + i, t, marked);
    i += 16;
  }
  if (i + 16 <= in.size()) {
    o = put_group<false>(o, in.data() + i, t, marked);
    i += 16;
  }
  for (; i < in.size(); ++i) o = put_marked(o, marked[in[i]]);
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
