// A block of 64 bytes over an instruction set's lanes (lanes_SET.hpp), in as
// many registers as the set takes for it: four of 16 lanes, two of 32 or
// one of 64. The walks over blocks are written once over this type; its
// masks are the set's own (lanes, or a mask register), and bits() gives
// them as one bit a position, the first lowest.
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
    BYTETOOLS_LANES_INLINE friend Mask operator|(const Mask& a, const Mask& b) {
      Mask r;
      for (int i = 0; i < kRegisters; ++i) r.m[i] = L::or_(a.m[i], b.m[i]);
      return r;
    }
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
  BYTETOOLS_LANES_INLINE static Block64 splat(char c) {
    Block64 b;
    for (V& v : b.r) v = L::splat(c);
    return b;
  }
  // Sixteen bytes of a table in each sixteen lanes of a register: the
  // table of lookup_low, the same for every register of a block.
  BYTETOOLS_LANES_INLINE static V table16(const void* p) { return L::table16(p); }

  BYTETOOLS_LANES_INLINE Mask eq(char c) const {
    Mask m;
    for (int i = 0; i < kRegisters; ++i) m.m[i] = L::eq(r[i], L::splat(c));
    return m;
  }
  BYTETOOLS_LANES_INLINE Mask eq(const Block64& b) const {
    Mask m;
    for (int i = 0; i < kRegisters; ++i) m.m[i] = L::eq(r[i], b.r[i]);
    return m;
  }
  // "byte - base < count" without sign.
  BYTETOOLS_LANES_INLINE Mask in_range(char base, int count) const {
    Mask m;
    for (int i = 0; i < kRegisters; ++i) m.m[i] = L::in_range(r[i], base, count);
    return m;
  }

  BYTETOOLS_LANES_INLINE Block64 operator+(const Block64& b) const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::add(r[i], b.r[i]);
    return x;
  }
  BYTETOOLS_LANES_INLINE Block64 operator-(const Block64& b) const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::sub(r[i], b.r[i]);
    return x;
  }
  BYTETOOLS_LANES_INLINE Block64 operator^(const Block64& b) const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::xor_(r[i], b.r[i]);
    return x;
  }
  BYTETOOLS_LANES_INLINE Block64 operator&(const Block64& b) const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::and_(r[i], b.r[i]);
    return x;
  }
  BYTETOOLS_LANES_INLINE Block64 operator+(char c) const { return *this + splat(c); }
  BYTETOOLS_LANES_INLINE Block64 operator-(char c) const { return *this - splat(c); }
  BYTETOOLS_LANES_INLINE Block64 operator&(char c) const { return *this & splat(c); }
  // Times 16 in bytes.
  BYTETOOLS_LANES_INLINE Block64 shl4() const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::shl4(r[i]);
    return x;
  }
  // The bytes of the table at each byte's low nibble, for bytes below 128.
  BYTETOOLS_LANES_INLINE Block64 lookup_low(V table) const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::lookup_low(table, r[i]);
    return x;
  }

  // This block where mask is set, zero elsewhere; and the other way round.
  BYTETOOLS_LANES_INLINE Block64 where(const Mask& mask) const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::and_(mask.m[i], r[i]);
    return x;
  }
  BYTETOOLS_LANES_INLINE Block64 unless(const Mask& mask) const {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::andnot(mask.m[i], r[i]);
    return x;
  }
  // The bytes that mask selects, packed together at out; returns their end.
  // With the sets that have a compress (L::compress), which may store a
  // whole block.
  BYTETOOLS_LANES_INLINE unsigned char* compress(unsigned char* out, std::uint64_t mask) const {
    return L::compress(out, mask, r);
  }
  BYTETOOLS_LANES_INLINE static Block64 select(const Mask& mask, const Block64& yes, const Block64& no) {
    Block64 x;
    for (int i = 0; i < kRegisters; ++i) x.r[i] = L::select(mask.m[i], yes.r[i], no.r[i]);
    return x;
  }
};

}  // namespace bytetools
