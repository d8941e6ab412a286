// The comparison engine: both inputs a block at a time, the kernel finding
// the first unequal pair, and the outcome of the whole.
#include <algorithm>

#include "report.hpp"

namespace bytetools::bytematch {
namespace {

// The comparison goes a block at a time, so that a listing or a newline
// count never has to wait for a whole buffer.
constexpr std::size_t kBlock = 8192;

class Comparison {
 public:
  Comparison(const CompareSettings& settings, OutStream& out, FirstMismatchFn first_mismatch)
      : settings_(settings), out_(out), first_mismatch_(first_mismatch), listing_(settings, out) {}

  CompareResult run(InStream& file1, InStream& file2) {
    compare(file1, file2);
    r_.pair_listed = listing_.listed();
    return r_;
  }

 private:
  void compare(InStream& file1, InStream& file2) {
    for (;;) {
      const auto a = file1.available();
      const auto b = file2.available();
      if (a.empty() || b.empty()) {
        end(file1, file2, a.empty(), b.empty());
        return;
      }
      const std::size_t n = std::min(a.size(), b.size());
      for (std::size_t off = 0; off < n; off += kBlock) {
        const std::size_t k = std::min(kBlock, n - off);
        if (!step(a.data() + off, b.data() + off, k)) return;
        // Once a write has failed, nothing more is compared or reported.
        if (out_.failed()) {
          r_.ending = Ending::write_error;
          return;
        }
      }
      file1.consume(n);
      file2.consume(n);
    }
  }

  // Compares k pairs; false when the comparison has ended within them.
  bool step(const unsigned char* a, const unsigned char* b, std::size_t k) {
    if (settings_.verbosity < 2) {
      const std::size_t i = first_mismatch_(a, b, k);
      r_.line_number += count_newlines(a, i);
      r_.char_position += static_cast<std::int64_t>(i);
      if (i == k) return true;
      ++r_.char_position;
      r_.any_unequal = true;
      r_.ending = Ending::unequal_pair;
      if (settings_.report != Report::off) write_difference(out_, r_.char_position, r_.line_number);
      return false;
    }
    const std::int64_t base = r_.char_position;
    if (settings_.all_pairs) {
      if (!r_.any_unequal && first_mismatch_(a, b, k) < k) r_.any_unequal = true;
      for (std::size_t i = 0; i < k;) i = listing_.run<true>(a, b, i, k, base);
    } else {
      // Unequal pairs tend to come in runs: the pairs after a listed one are
      // listed while they differ, and only an equal one starts a search.
      std::size_t i = first_mismatch_(a, b, k);
      while (i < k) {
        r_.any_unequal = true;
        i = listing_.run<false>(a, b, i, k, base);
        if (i < k && a[i] == b[i]) i += first_mismatch_(a + i, b + i, k - i);
      }
    }
    r_.char_position += static_cast<std::int64_t>(k);
    r_.line_number += count_newlines(a, k);
    return true;
  }

  void end(const InStream& file1, const InStream& file2, bool end1, bool end2) {
    if (file1.failed() || file2.failed()) {
      r_.ending = Ending::read_error;
      return;
    }
    if (end1 && end2) {
      r_.ending = Ending::same_length;
      return;
    }
    r_.ending = end1 ? Ending::file1_shorter : Ending::file2_shorter;
    write_stop(out_, end1 ? settings_.file1_name : settings_.file2_name,
               end1 ? settings_.file2_name : settings_.file1_name, r_.char_position, r_.line_number - 1);
  }

  const CompareSettings& settings_;
  OutStream& out_;
  const FirstMismatchFn first_mismatch_;
  Listing listing_;
  CompareResult r_;
};

}  // namespace

CompareResult compare_streams(InStream& file1, InStream& file2, const CompareSettings& settings, OutStream& out,
                              FirstMismatchFn first_mismatch) {
  return Comparison(settings, out, first_mismatch).run(file1, file2);
}

bool should_move(const CompareSettings& settings, const CompareResult& result) {
  return settings.move_on_match && result.ending == Ending::same_length && !result.any_unequal;
}

int outcome_status(const CompareSettings& settings, const CompareResult& result) {
  switch (result.ending) {
    case Ending::same_length: return kSuccess;
    case Ending::unequal_pair: return settings.move_on_match ? kSuccess : kDiffer;
    default: return kDiffer;
  }
}

}  // namespace bytetools::bytematch
