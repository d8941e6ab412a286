// The reports of a comparison: the first difference, the listing of pairs
// of -V and -VA, the length difference and the match line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytematch.hpp"
#include "list.hpp"

namespace bytetools::bytematch {

void write_number(OutStream& out, std::int64_t v);
void write_difference(OutStream& out, std::int64_t position, std::int64_t line);
// The report of the file that ended first, after the pairs and lines compared.
void write_stop(OutStream& out, const char* shorter, const char* longer, std::int64_t characters, std::int64_t lines);

// The listing: its header line before the first listed pair, then a line a pair.
class Listing {
 public:
  Listing(const CompareSettings& settings, OutStream& out, ListLinesFn list_lines = list_kernel().fn)
      : settings_(settings), out_(out), list_lines_(list_lines) {}

  // Lists the pair at i, the first of at most k, and the pairs after it
  // while they are to be listed (every pair when kAll, else the unequal
  // ones); returns the index after the last one listed. Lines of positions
  // in eight columns go out three words each, up to kRunLines at a time.
  template <bool kAll>
  std::size_t run(const unsigned char* a, const unsigned char* b, std::size_t i, std::size_t k, std::int64_t base);

  bool listed() const { return listed_; }

 private:
  void pair(std::int64_t position, unsigned char x, unsigned char y);

  const CompareSettings& settings_;
  OutStream& out_;
  const ListLinesFn list_lines_;
  PositionColumn column_;
  bool listed_ = false;
};

extern template std::size_t Listing::run<true>(const unsigned char*, const unsigned char*, std::size_t, std::size_t,
                                               std::int64_t);
extern template std::size_t Listing::run<false>(const unsigned char*, const unsigned char*, std::size_t, std::size_t,
                                                std::int64_t);

}  // namespace bytetools::bytematch
