// The plain layout with AVX2, in two passes over a slice as with AVX-512.
// The first writes the escapes of 32 bytes at a time into a buffer that
// stays in the first-level cache, each character inside an escape marked by
// its high bit and each newline as "^N" and a bare LF: the escapes from
// nibble lookups, unpacked into four-byte slots, packed four slots at a time
// by a shuffle chosen by their lengths, the low lanes stored before the
// high ones. The second folds that text a line at a time.
// The lanes come first: the group walk's pieces are written over them; the
// halves of the registers go out with the 16-lane stores of SSSE3.
#include "lanes_avx2.hpp"
#include "lanes_ssse3.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels.hpp"
#include "plain_groups.hpp"
#include "plain_walk.hpp"

#define BYTETOOLS_MARKED_TARGET BYTETOOLS_TARGET(avx2)
#include "marked_fold.hpp"

namespace bytetools::viz {
namespace {

using L = Avx2Lanes;

// The escapes of 32 bytes as the group walk makes them, marked, and a
// newline as "^N" and its LF, which is no character of an escape.
BYTETOOLS_TARGET_INLINE(avx2)
group_walk::Escapes<L> escapes32(__m256i b, const group_walk::NibbleRegisters<L>& t) {
  group_walk::Escapes<L> e = group_walk::escapes<L>(b, t);
  const __m256i marks = L::splat(static_cast<char>(0x80));
  const __m256i newline = L::eq(b, L::splat('\n'));
  e.length = L::sub(e.length, newline);
  e.c1 = L::or_(e.c1, marks);
  e.c2 = L::select(newline, L::splat('\n'), L::or_(e.c2, marks));
  return e;
}

using marked::kMarked;
using marked::put_marked;

// Writes 32 escapes at o, packed four slots at a time, and returns their end.
BYTETOOLS_TARGET_INLINE(avx2) unsigned char* put_escapes(unsigned char* o, const group_walk::Escapes<L>& e) {
  __m256i s[4];
  L::interleave4(e.c0, e.c1, e.c2, e.length, s);
  // Through memory, which also serves 32-bit processors.
  alignas(32) std::uint64_t lanes[4];
  L::slot_lanes(e.length, lanes);
  for (int h = 0; h < 2; ++h) {
    for (int k = 0; k < 4; ++k) {
      o = group_walk::put_slots<Ssse3Lanes>(o, L::half(s[k], h), lanes[2 * h + k / 2] >> (32 * (k % 2)));
    }
  }
  return o;
}

// At most two escapes among the 32 bytes from p that stand for themselves,
// as in most text (specials: their bits): the bytes b, each escape, and
// the bytes after it from the input again, each store over the end of the
// one before. Two escapes are always written, without a branch on how many
// there are, as text makes that a toss-up: where there are fewer, the
// plain bytes 30 and 31 stand in for them, whose escapes are themselves.
// Reads 64 bytes from p.
BYTETOOLS_TARGET_INLINE(avx2)
unsigned char* put_few_escapes(unsigned char* o, const unsigned char* p, __m256i b, std::uint32_t specials,
                               const std::array<Packed, 256>& marked) {
  // The first at most 30 and the highest at least 0, by bits put in: as
  // cases of their own the compiler tests for them with branches.
  const auto first = static_cast<unsigned>(std::countr_zero(specials | 1u << 30));
  const int highest = 31 - std::countl_zero(specials | 1u);
  const auto last = static_cast<unsigned>(std::max(highest, static_cast<int>(first) + 1));
  L::store(o, b);
  unsigned char* q = put_marked(o + first, marked[p[first]]);
  L::store(q, L::load(p + first + 1));
  q = put_marked(q + (last - first - 1), marked[p[last]]);
  L::store(q, L::load(p + last + 1));
  return q + (31 - last);
}

// Pass one: the escapes of in, marked, at buf; returns their end.
BYTETOOLS_TARGET(avx2)
unsigned char* escape_marked(std::span<const unsigned char> in, unsigned char* buf, bool additional_escapes) {
  const group_walk::NibbleRegisters<L> t = group_walk::load<L>(kNibbleTables[additional_escapes]);
  const std::array<Packed, 256>& marked = kMarked[additional_escapes];
  unsigned char* o = buf;
  std::size_t i = 0;
  for (; i + 32 <= in.size(); i += 32) {
    const __m256i b = L::load(in.data() + i);
    const group_walk::Escapes<L> e = escapes32(b, t);
    const auto specials = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(e.one));
    if (std::popcount(specials) <= 2 && i + 64 <= in.size()) {
      o = put_few_escapes(o, in.data() + i, b, specials, marked);
    } else {
      o = put_escapes(o, e);
    }
  }
  for (; i < in.size(); ++i) o = put_marked(o, marked[in[i]]);
  return o;
}

}  // namespace

BYTETOOLS_TARGET(avx2)
unsigned char* encode_plain_avx2(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  return marked::encode_two_pass<Avx2Lanes>(in, out, state, escape_marked);
}

}  // namespace bytetools::viz
