// The reader's word walk, written once for every instruction set: words of
// 64 positions, each described by bit masks (carets, hex digits after them,
// line ends) and the byte every position would yield as a token start, from
// which the token starts are found and their bytes gathered to the output.
//
// A kernel file includes it after the lanes of its instruction set
// (common/lanes_SET.hpp), which define BYTETOOLS_LANES_INLINE.
#pragma once

#if !defined(BYTETOOLS_LANES_INLINE)
#error "a kernel file includes its lanes before the word walk"
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "block64.hpp"
#include "kernels.hpp"

namespace bytetools::viz::word_walk {

// For each set of eight positions (a bit each): the shuffle that gathers
// those positions to the front, in order.
inline constexpr std::array<std::array<std::uint8_t, 8>, 256> kGather = [] {
  std::array<std::array<std::uint8_t, 8>, 256> t{};
  for (std::size_t m = 0; m < 256; ++m) {
    std::size_t o = 0;
    for (std::uint8_t j = 0; j < 8; ++j) {
      if ((m >> j) & 1) t[m][o++] = j;
    }
    while (o < 8) t[m][o++] = 0x80;
  }
  return t;
}();

// The same shuffles for a set that looks up 16 lanes at once and gathers 16
// positions with one lookup: a row of 16 for each set of eight positions,
// unused lanes 0xFF, which no lookup answers. The row of the first eight
// (kGatherLow) is anded with the row of the second (kGatherHigh, its
// positions counted from 8) read as many bytes before its start as the
// first eight yield, which puts the second's positions right after the
// first's; its rows begin one row in, after eight bytes of 0xFF.
struct GatherRows {
  alignas(16) std::uint8_t lanes[257 * 16];
};

constexpr GatherRows build_gather_rows(std::uint8_t from, std::size_t first_row) {
  GatherRows t{};
  for (std::uint8_t& lane : t.lanes) lane = 0xFF;
  for (std::size_t m = 0; m < 256; ++m) {
    std::size_t o = 0;
    for (std::uint8_t j = 0; j < 8; ++j) {
      if ((m >> j) & 1) t.lanes[(first_row + m) * 16 + o++] = static_cast<std::uint8_t>(from + j);
    }
  }
  return t;
}

inline constexpr GatherRows kGatherLow = build_gather_rows(0, 0);
inline constexpr GatherRows kGatherHigh = build_gather_rows(8, 1);

// How many of the eight positions are set (the processor may lack a count instruction).
inline constexpr std::array<std::uint8_t, 256> kCount = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t m = 0; m < 256; ++m) t[m] = static_cast<std::uint8_t>(std::popcount(m));
  return t;
}();

// The named controls by the low nibble of their letter (no two letters share
// one): the letter, and the bits that turn it into its control.
struct NamedByNibble {
  alignas(16) char letters[16];
  alignas(16) char flips[16];
};

constexpr NamedByNibble build_named() {
  NamedByNibble t{};
  for (const NamedControl& n : kNamedControls) {
    const std::size_t nibble = static_cast<unsigned char>(n.letter) & 15;
    if (t.letters[nibble] != 0) throw "two named letters share a low nibble";
    t.letters[nibble] = n.letter;
    t.flips[nibble] = static_cast<char>(n.letter ^ n.control);
  }
  return t;
}

inline constexpr NamedByNibble kNamed = build_named();

// Whether the set's 16-entry lookup (L::lookup) gives 0 for an index from
// 16 on, where the others take its low nibble. Such a set finds a named
// control by the letter less the first named letter alone, in kNamedFrom.
template <class L>
inline constexpr bool kLookupZeroesOutside = false;

// The bits that turn each letter from the first named one on into its
// control, 0 for the letters not named: whether a character is named and
// what it stands for, in one lookup.
struct NamedFromFirst {
  char first;
  alignas(16) char flips[16];
};

constexpr NamedFromFirst build_named_from_first() {
  NamedFromFirst t{};
  t.first = kNamedControls[0].letter;
  for (const NamedControl& n : kNamedControls) t.first = n.letter < t.first ? n.letter : t.first;
  for (const NamedControl& n : kNamedControls) {
    const auto at = static_cast<std::size_t>(n.letter - t.first);
    if (at >= 16) throw "the named letters span more than 16 characters";
    t.flips[at] = static_cast<char>(n.letter ^ n.control);
  }
  return t;
}

inline constexpr NamedFromFirst kNamedFrom = build_named_from_first();

inline constexpr std::size_t kWordBits = 64;
inline constexpr std::size_t kWords = 64;
// The least a block needs: one word and the characters after its last position.
inline constexpr std::size_t kMinBlock = kWordBits + kDecodeLookahead;

struct Words {
  std::uint64_t carets[kWords], hex_after[kWords], line_ends[kWords];
};

// The token starts of one word by walking it token by token, from the
// carry of the escape that runs on from the word before; sets carry for the
// next word.
inline std::uint64_t walk_token_starts(std::uint64_t c, std::uint64_t h, unsigned& carry) {
  std::uint64_t starts = 0;
  unsigned j = carry;
  while (j < kWordBits) {
    starts |= std::uint64_t{1} << j;
    j += (c >> j) & 1 ? 2 + static_cast<unsigned>((h >> j) & 1) : 1;
  }
  carry = j - static_cast<unsigned>(kWordBits);
  return starts;
}

// The token starts of one word from its masks alone, from the carry of the
// escape that runs on from the word before; sets carry for the next word.
// In most words every caret begins an escape. Where one does not ("^^"), a
// run of carets that begins at a token start is read as pairs from its
// first caret on, so every other caret of it begins an escape, and the last
// one does too when the run is odd. Adding its first bit to each run that
// begins at an odd position clears exactly those runs, which sorts the runs
// by the parity of their start. That holds unless a caret is the low digit
// of a hex escape, which the encoder never writes: such a word is walked.
inline std::uint64_t token_starts(std::uint64_t c, std::uint64_t h, unsigned& carry) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t before = (std::uint64_t{1} << carry) - 1;
  const std::uint64_t inside = before | c << 1 | (c & h) << 2;
  if ((c & inside) == 0) [[likely]] {
    carry = static_cast<unsigned>(c >> 63) * (1 + static_cast<unsigned>(h >> 63)) +
            static_cast<unsigned>((c & h) >> 62 & 1);
    return ~inside;
  }
  // The runs are sorted without the carry, which touches them only when
  // the word begins inside an escape of carets; so the next word's carry
  // does not wait for this one's.
  const std::uint64_t odd_run_starts = c & ~(c << 1) & ~kEven;
  const std::uint64_t odd_runs = c & ~(c + odd_run_starts);
  const std::uint64_t escapes = ((c & ~odd_runs) & kEven) | (odd_runs & ~kEven);
  const std::uint64_t hex = escapes & h;
  if ((((hex << 2) & c) | (c & before)) != 0) [[unlikely]] {
    return walk_token_starts(c, h, carry);
  }
  carry = (escapes >> 63) != 0 ? 1 + static_cast<unsigned>(h >> 63) : static_cast<unsigned>(hex >> 62 & 1);
  return ~(before | escapes << 1 | hex << 2);
}

// The meaning of the 64 positions of a word (the two characters after it
// are read too), with no step depending on the one before: the byte each
// would yield as a token start, and masks of the carets, the hex digits
// after them and the line ends.
template <class L>
struct WordMeaning {
  Block64<L> value;
  std::uint64_t carets, hex_after, line_ends;
};

// The positions of one register, from the characters at them (c) and the
// two after each (x, y): the byte each yields as a token start, and the
// masks; letters and flips: the tables of kNamed, loaded once before a loop
// (with kLookupZeroesOutside: the first named letter in every lane, and the
// flips of kNamedFrom).
template <class L>
BYTETOOLS_LANES_INLINE typename L::V classify_values(
    typename L::V c, typename L::V x, typename L::V y, typename L::V letters, typename L::V flips, typename L::M& caret,
    typename L::M& hex, typename L::M& line_end) {
  using V = typename L::V;
  using M = typename L::M;
  caret = L::eq(c, L::splat('^'));
  const M x_digit = L::in_range(x, '0', 10);
  hex = L::or_(x_digit, L::in_range(x, 'a', 6));
  if constexpr (requires { L::line_ends(c); }) {
    line_end = L::line_ends(c);
  } else {
    line_end = L::or_(L::eq(c, L::splat('\r')), L::eq(c, L::splat('\n')));
  }
  // A digit counts its value; any other character its code minus 87,
  // which is the value of a to f.
  const V high = L::sub(L::sub(x, L::splat('0')), L::andnot(x_digit, L::splat(39)));
  const V low = L::sub(L::sub(y, L::splat('0')), L::andnot(L::in_range(y, '0', 10), L::splat(39)));
  const V hex_value = L::add(L::shl4(high), low);
  V named;
  if constexpr (kLookupZeroesOutside<L>) {
    named = L::xor_(x, L::lookup(flips, L::sub(x, letters)));
  } else {
    // By the low nibble; the characters from 0x80 up are no letter.
    const M is_named = L::eq(L::lookup_low(letters, x), x);
    named = L::xor_(x, L::and_(is_named, L::lookup_low(flips, x)));
  }
  return L::select(caret, L::select(hex, hex_value, named), c);
}

// The same for the register of positions at in.
template <class L>
BYTETOOLS_LANES_INLINE typename L::V classify_lanes(const unsigned char* in, typename L::V letters, typename L::V flips,
                                                    typename L::M& caret, typename L::M& hex, typename L::M& line_end) {
  return classify_values<L>(L::load(in), L::load(in + 1), L::load(in + 2), letters, flips, caret, hex, line_end);
}

// The word's registers one after the other, each finished before the next.
template <class L>
BYTETOOLS_LANES_INLINE WordMeaning<L> classify_word(const unsigned char* in, typename L::V letters,
                                                    typename L::V flips) {
  using Mask = typename Block64<L>::Mask;
  WordMeaning<L> m;
  Mask caret, hex, line_end;
  for (int i = 0; i < Block64<L>::kRegisters; ++i) {
    m.value.r[i] = classify_lanes<L>(in + i * L::kLanes, letters, flips, caret.m[i], hex.m[i], line_end.m[i]);
  }
  m.carets = caret.bits();
  m.hex_after = hex.bits();
  m.line_ends = line_end.bits();
  return m;
}

// The meaning of every position of `words` words, each register's values
// stored as soon as they are made. A set that loads a word in quarters
// (lane i of register r from position 4i + r: L::load_quarters) takes the
// characters one and two positions on from the quarters after, all but
// the last, which needs one character more; its word is stored back in
// order and its masks gathered from the quarters.
template <class L>
BYTETOOLS_LANES_INLINE void classify(const unsigned char* in, std::size_t words, unsigned char* value, Words& w) {
  const typename L::V letters = kLookupZeroesOutside<L> ? L::splat(kNamedFrom.first) : L::table16(kNamed.letters);
  const typename L::V flips = L::table16(kLookupZeroesOutside<L> ? kNamedFrom.flips : kNamed.flips);
  if constexpr (requires { L::load_quarters(in); }) {
    for (std::size_t k = 0; k < words; ++k) {
      const std::size_t j = k * kWordBits;
      // Quarter r + 1 of a word is quarter r of the word one position on,
      // and quarter 3 one position on is quarter 0 a lane on.
      const auto x = L::load_quarters(in + j + 1);
      const typename L::V c[4] = {L::load_quarters(in + j).val[0], x.val[0], x.val[1], x.val[2]};
      const typename L::V y[4] = {x.val[1], x.val[2], x.val[3], L::next_lane(x.val[0], in + j + kWordBits + 1)};
      typename L::V v[4];
      typename L::M caret[4], hex[4], line_end[4];
      for (int i = 0; i < 4; ++i) {
        v[i] = classify_values<L>(c[i], x.val[i], y[i], letters, flips, caret[i], hex[i], line_end[i]);
      }
      L::store_quarters(value + j, v);
      w.carets[k] = L::quarter_bits(caret);
      w.hex_after[k] = L::quarter_bits(hex);
      w.line_ends[k] = L::quarter_bits(line_end);
    }
  } else {
    for (std::size_t k = 0; k < words; ++k) {
      typename Block64<L>::Mask caret, hex, line_end;
      for (int i = 0; i < Block64<L>::kRegisters; ++i) {
        const std::size_t j = k * kWordBits + static_cast<std::size_t>(i * L::kLanes);
        L::store(value + j, classify_lanes<L>(in + j, letters, flips, caret.m[i], hex.m[i], line_end.m[i]));
      }
      w.carets[k] = caret.bits();
      w.hex_after[k] = hex.bits();
      w.line_ends[k] = line_end.bits();
    }
  }
}

// Writes the bytes of the token starts of `count` classified words at out
// + produced, moves produced on, and returns the positions the last token
// runs past the words.
template <class L>
BYTETOOLS_LANES_INLINE unsigned gather(const unsigned char* value, const Words& w, std::size_t count,
                                       unsigned char* out, std::size_t& produced) {
  std::size_t o = produced;
  unsigned carry = 0;  // positions at the start of the word taken by the escape before
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t yields = token_starts(w.carets[k], w.hex_after[k], carry) & ~w.line_ends[k];
    if constexpr (requires { L::gather16(value, kGatherLow.lanes, kGatherHigh.lanes, out); }) {
      // Each group of 16 positions yields at most 16 bytes, so the 16-byte
      // store never passes the characters taken.
      const std::uint8_t* high_rows = kGatherHigh.lanes + 16;
      for (std::size_t g = 0; g < 4; ++g) {
        const std::size_t low = (yields >> (16 * g)) & 0xFF;
        const std::size_t high = (yields >> (16 * g + 8)) & 0xFF;
        const std::size_t first = kCount[low];
        L::gather16(
            value + k * kWordBits + g * 16, kGatherLow.lanes + low * 16, high_rows + (high * 16 - first), out + o);
        o += first + kCount[high];
      }
    } else {
      // Each group of eight positions yields at most eight bytes, so the
      // eight-byte store never passes the characters taken.
      for (std::size_t g = 0; g < 8; ++g) {
        const unsigned m = static_cast<unsigned>(yields >> (8 * g)) & 0xFF;
        L::gather8(value + k * kWordBits + g * 8, kGather[m].data(), out + o);
        o += kCount[m];
      }
    }
  }
  produced = o;
  return carry;
}

// A block of up to 4096 positions; shorter blocks go to the scalar kernel.
template <class L>
BYTETOOLS_LANES_INLINE std::size_t decode_words(std::span<const unsigned char> text, unsigned char* out,
                                                std::size_t& produced) {
  if (text.size() < kMinBlock) return decode_block_scalar(text, out, produced);
  const std::size_t count = std::min(kWords, (text.size() - kDecodeLookahead) / kWordBits);
  alignas(L::kLanes) unsigned char value[kWords * kWordBits];
  Words w;
  classify<L>(text.data(), count, value, w);
  const unsigned carry = gather<L>(value, w, count, out, produced);
  return count * kWordBits + carry;
}

}  // namespace bytetools::viz::word_walk
