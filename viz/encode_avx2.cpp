// The plain layout with AVX2, in two passes over a slice as with AVX-512.
// The first writes the escapes of 32 bytes at a time into a buffer that
// stays in the first-level cache, each character inside an escape marked by
// its high bit and each newline as "^N" and a bare LF: the escapes from
// nibble lookups, unpacked into four-byte slots, packed four slots at a time
// by a shuffle chosen by their lengths, the low lanes stored before the
// high ones. The second folds that text a line at a time.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels.hpp"
#include "plain_walk.hpp"

#define BYTETOOLS_MARKED_TARGET BYTETOOLS_TARGET(avx2)
#include "marked_fold.hpp"

namespace bytetools::viz {
namespace {

// The nibble tables in registers, both lanes alike.
struct NibbleRegisters {
  __m256i rows, two_columns, letters, digits;
};

BYTETOOLS_TARGET_INLINE(avx2) __m256i both_lanes(const void* table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(table)));
}

BYTETOOLS_TARGET_INLINE(avx2) __m256i splat(char c) { return _mm256_set1_epi8(c); }

struct Escapes32 {
  __m256i c0, c1, c2, length, one;
};

// The escapes of 32 bytes, marked: their three characters and their lengths.
BYTETOOLS_TARGET_INLINE(avx2) Escapes32 escapes32(__m256i b, const NibbleRegisters& t) {
  const __m256i low_nibbles = splat(0x0F);
  const __m256i ones = splat(1);
  const __m256i marks = splat(static_cast<char>(0x80));
  const __m256i high_nibble = _mm256_and_si256(_mm256_srli_epi16(b, 4), low_nibbles);
  const __m256i low_nibble = _mm256_and_si256(b, low_nibbles);
  const __m256i two_bits =
      _mm256_and_si256(_mm256_shuffle_epi8(t.rows, high_nibble), _mm256_shuffle_epi8(t.two_columns, low_nibble));
  const __m256i two = _mm256_xor_si256(_mm256_cmpeq_epi8(two_bits, _mm256_setzero_si256()), splat(-1));
  const __m256i named = _mm256_cmpeq_epi8(_mm256_and_si256(two_bits, ones), ones);
  // Signed compares: 0x80 and up count as negative, so they fall outside.
  const __m256i printable = _mm256_and_si256(_mm256_cmpgt_epi8(b, splat(0x1F)), _mm256_cmpgt_epi8(splat(0x7F), b));
  const __m256i newline = _mm256_cmpeq_epi8(b, splat('\n'));
  Escapes32 e;
  e.one = _mm256_andnot_si256(two, printable);
  // A newline is "^N" and its LF, which is no character of an escape.
  e.length = _mm256_sub_epi8(
      _mm256_sub_epi8(_mm256_sub_epi8(splat(3), _mm256_and_si256(two, ones)), _mm256_and_si256(e.one, splat(2))),
      newline);
  const __m256i letter = _mm256_blendv_epi8(b, _mm256_shuffle_epi8(t.letters, low_nibble), named);
  e.c0 = _mm256_blendv_epi8(splat('^'), b, e.one);
  e.c1 = _mm256_or_si256(_mm256_blendv_epi8(_mm256_shuffle_epi8(t.digits, high_nibble), letter, two), marks);
  e.c2 = _mm256_blendv_epi8(_mm256_or_si256(_mm256_shuffle_epi8(t.digits, low_nibble), marks), splat('\n'), newline);
  return e;
}

// Each byte's escape as the first pass writes it: marked, a newline as "^N"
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
constexpr std::array<Packed, 256> kMarked[2] = {build_marked(false), build_marked(true)};

// Writes a marked escape of one to three characters at o (four bytes are stored).
inline unsigned char* put_marked(unsigned char* o, const Packed& e) {
  std::memcpy(o, &e, sizeof e);
  return o + e.length;
}

// Writes the texts of four slots packed together; `lane` holds their
// shuffle's index and, above it, their total length.
BYTETOOLS_TARGET_INLINE(avx2) unsigned char* put_slots(unsigned char* o, __m128i slots, std::uint64_t lane) {
  const auto* mask = reinterpret_cast<const __m128i*>(kPackShuffle.mask[lane & 0xFF].data());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(slots, _mm_load_si128(mask)));
  return o + ((lane >> 8) & 0xFF);
}

// Pass one: the escapes of in, marked, at buf; returns their end.
BYTETOOLS_TARGET(avx2)
unsigned char* escape_marked(std::span<const unsigned char> in, unsigned char* buf, bool additional_escapes) {
  const NibbleTables& tables = kNibbleTables[additional_escapes];
  const NibbleRegisters t{
      both_lanes(tables.rows), both_lanes(tables.two_columns), both_lanes(tables.letters), both_lanes(kHexDigits)};
  const __m256i ones8 = splat(1);
  const __m256i index_weights = _mm256_set1_epi16(0x0401);
  const __m256i index_weights2 = _mm256_set1_epi32(0x00100001);
  const std::array<Packed, 256>& marked = kMarked[additional_escapes];
  unsigned char* o = buf;
  std::size_t i = 0;
  for (; i + 32 <= in.size(); i += 32) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.data() + i));
    const Escapes32 e = escapes32(b, t);
    const auto specials = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(e.one));
    if (specials == 0) {
      // 32 bytes that stand for themselves, as in most text.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), b);
      o += 32;
      continue;
    }
    const std::uint32_t after_first = specials & (specials - 1);
    if ((after_first & (after_first - 1)) == 0 && i + 64 <= in.size()) {
      // One or two escapes among bytes that stand for themselves, as at a
      // line end of text: the bytes, each escape, and the bytes after it
      // from the input again, each store over the end of the one before.
      const unsigned first = static_cast<unsigned>(std::countr_zero(specials));
      const unsigned last = 31u - static_cast<unsigned>(std::countl_zero(specials));
      const unsigned char* const p = in.data() + i;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), b);
      unsigned char* q = put_marked(o + first, marked[p[first]]);
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(q), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + first + 1)));
      if (last != first) {
        q = put_marked(q + (last - first - 1), marked[p[last]]);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(q), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + last + 1)));
      }
      o = q + (31 - last);
      continue;
    }
    // For each four escapes: the index of their shuffle (their lengths less
    // one, two bits each) and, above it, their total length.
    const __m256i index =
        _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_sub_epi8(e.length, ones8), index_weights), index_weights2);
    const __m256i sums = _mm256_madd_epi16(_mm256_maddubs_epi16(e.length, ones8), _mm256_set1_epi16(1));
    const __m256i packed = _mm256_or_si256(index, _mm256_slli_epi32(sums, 8));
    // Through memory, which also serves 32-bit processors.
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), packed);
    const __m256i c01_lo = _mm256_unpacklo_epi8(e.c0, e.c1), c01_hi = _mm256_unpackhi_epi8(e.c0, e.c1);
    const __m256i c2l_lo = _mm256_unpacklo_epi8(e.c2, e.length), c2l_hi = _mm256_unpackhi_epi8(e.c2, e.length);
    // Each lane of these holds four slots: the lower lanes the first 16 escapes.
    const __m256i s0 = _mm256_unpacklo_epi16(c01_lo, c2l_lo), s1 = _mm256_unpackhi_epi16(c01_lo, c2l_lo);
    const __m256i s2 = _mm256_unpacklo_epi16(c01_hi, c2l_hi), s3 = _mm256_unpackhi_epi16(c01_hi, c2l_hi);
    o = put_slots(o, _mm256_castsi256_si128(s0), lanes[0]);
    o = put_slots(o, _mm256_castsi256_si128(s1), lanes[0] >> 32);
    o = put_slots(o, _mm256_castsi256_si128(s2), lanes[1]);
    o = put_slots(o, _mm256_castsi256_si128(s3), lanes[1] >> 32);
    o = put_slots(o, _mm256_extracti128_si256(s0, 1), lanes[2]);
    o = put_slots(o, _mm256_extracti128_si256(s1, 1), lanes[2] >> 32);
    o = put_slots(o, _mm256_extracti128_si256(s2, 1), lanes[3]);
    o = put_slots(o, _mm256_extracti128_si256(s3, 1), lanes[3] >> 32);
  }
  for (; i < in.size(); ++i) o = put_marked(o, marked[in[i]]);
  return o;
}

// The search and copy of the second pass.
struct Avx2Marked {
  // The first LF from `from` to end, or end. Most lines are found in the
  // first 64 characters, with no branch on where.
  BYTETOOLS_TARGET_INLINE(avx2)
  static const unsigned char* find_line_end(const unsigned char* from, const unsigned char* end) {
    for (const unsigned char* q = from; q < end; q += 64) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
      const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, splat('\n'))));
      const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, splat('\n'))));
      const std::uint64_t bits = low | std::uint64_t{high} << 32;
      if (bits != 0) {
        const unsigned char* const found = q + std::countr_zero(bits);
        return found < end ? found : end;
      }
    }
    return end;
  }

  // Copies n characters with their marks cleared, 64 at a time, so that a
  // line of most widths takes one step; stores up to 63 bytes past them.
  BYTETOOLS_TARGET_INLINE(avx2)
  static unsigned char* copy_clear(unsigned char* o, const unsigned char* from, std::size_t n) {
    const __m256i seven_bits = splat(0x7F);
    std::size_t k = 0;
    do {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k + 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + k), _mm256_and_si256(a, seven_bits));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + k + 32), _mm256_and_si256(b, seven_bits));
      k += 64;
    } while (k < n);
    return o + n;
  }

  BYTETOOLS_TARGET_INLINE(avx2)
  static std::uint64_t block_clear(unsigned char* o, const unsigned char* from) {
    const __m256i seven_bits = splat(0x7F);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_and_si256(a, seven_bits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_and_si256(b, seven_bits));
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, splat('\n'))));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, splat('\n'))));
    return low | std::uint64_t{high} << 32;
  }
};

}  // namespace

// Below the width of the longest escape a break can come before every
// escape, even on an empty line; the SSSE3 kernel takes those widths.
BYTETOOLS_TARGET(avx2)
unsigned char* encode_plain_avx2(std::span<const unsigned char> in, unsigned char* out, PlainEncoder& state) {
  if (state.width < static_cast<int>(kMaxEscape)) return encode_plain_ssse3(in, out, state);
  alignas(32) unsigned char buf[marked::kEscapedMost + marked::kReach];
  const unsigned char* const end = escape_marked(in, buf, state.additional_escapes);
  return marked::fold_marked<Avx2Marked>(buf, end, out, state);
}

}  // namespace bytetools::viz
