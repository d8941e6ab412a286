// A block of 64 bytes over an instruction set's lanes (lanes_SET.hpp), in as
// many registers as the set takes for it: four of 16 lanes, two of 32 or
// one of 64. The walks over blocks are written once over this type; its
// masks are the set's own (lanes, or a mask register), and bits() gives
// them as one bit a position, the first lowest. A walk whose steps would
// hold too many registers at once if each went over the whole block (the
// reader's classification, with 16 lanes) takes the block's registers one
// after the other, r[0] to r[kRegisters - 1], each finished before the next.
//
// A kernel file includes it after the lanes of its instruction set, which
// define BYTETOOLS_LANES_INLINE.
#pragma once

#if !defined(BYTETOOLS_LANES_INLINE)
#error "a kernel file includes its lanes before the block type"
#endif

#include <cstdint>

namespace bytetools {

template <class L>
struct Block64 {
  using V = typename L::V;
  using M = typename L::M;
  static constexpr int kRegisters = 64 / L::kLanes;
  static_assert(kRegisters * L::kLanes == 64);

  struct Mask {
    M m[kRegisters];
    BYTETOOLS_LANES_INLINE std::uint64_t bits() const { return L::mask64(m); }
  };

  V r[kRegisters];

  BYTETOOLS_LANES_INLINE static Block64 load(const unsigned char* p) {
    Block64 b;
    for (int i = 0; i < kRegisters; ++i) b.r[i] = L::load(p + i * L::kLanes);
    return b;
  }
  BYTETOOLS_LANES_INLINE void store(unsigned char* p) const {
    for (int i = 0; i < kRegisters; ++i) L::store(p + i * L::kLanes, r[i]);
  }

  BYTETOOLS_LANES_INLINE Mask eq(char c) const {
    Mask m;
    for (int i = 0; i < kRegisters; ++i) m.m[i] = L::eq(r[i], L::splat(c));
    return m;
  }
  BYTETOOLS_LANES_INLINE Block64 operator&(char c) const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::and_(r[i], L::splat(c));
    return x;
  }

  // The bytes that mask selects, packed together at out; returns their end.
  // With the sets that have a compress (L::compress) of a whole block in
  // one register; it may store a whole block.
  BYTETOOLS_LANES_INLINE unsigned char* compress(unsigned char* out, std::uint64_t mask) const {
    static_assert(kRegisters == 1);
    return L::compress(out, mask, r[0]);
  }
};

}  // namespace bytetools
