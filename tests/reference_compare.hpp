// The comparison one pair at a time, with its reports, for the tests and the
// fuzzer to hold the block comparison against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "bytematch.hpp"

namespace bytetools::test {

// Walks two in-memory files in step, one byte pair at a time, and collects the texts, counters and
// exit status in a struct instead of printing them. The walk returns when both files are used up,
// when one is, or, below verbosity 2, at the first unequal pair.
struct ReferenceComparison {
  std::string reports;     // the difference line, the listing or the STOP report, LF line ends
  std::string match_line;  // written after the move, when the files ended together
  bytematch::CompareResult result;
  int status = 0;
  bool move = false;
};

template <class... Args>
std::string formatted(const char* fmt, Args... args) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, static_cast<std::size_t>(n));
}

inline ReferenceComparison reference_compare(const std::string& f1, const std::string& f2,
                                             const bytematch::CompareSettings& s) {
  using bytematch::Ending;
  ReferenceComparison o;
  bytematch::CompareResult& r = o.result;
  for (std::size_t i = 0;; ++i) {
    const bool end1 = i >= f1.size();
    const bool end2 = i >= f2.size();
    if (end1 && end2) {
      r.ending = Ending::same_length;
      // At verbosity 2 unequal pairs do not stop the loop, so any_unequal must be checked here;
      // two empty files get here at once and count as equal.
      o.move = s.move_on_match && !r.any_unequal;
      // With all_pairs, equal pairs set pair_listed too, so even identical files get no match line
      // unless they are empty.
      if (s.verbosity >= 1 && !r.pair_listed) {
        o.match_line = formatted("Match---:               %s = %s (%lld chars)\n", s.file1_name, s.file2_name,
                                 static_cast<long long>(r.char_position));
      }
      return o;
    }
    if (end1 || end2) {
      // For "ab" and "abc" the third round sets end1 alone: file1 is shorter, and no move follows
      // although every pair agreed.
      r.ending = end1 ? Ending::file1_shorter : Ending::file2_shorter;
      o.reports += formatted(
          "STOP, File %s ends after %lld characters (%lld lines)\n      File %s is LONGER\n",
          end1 ? s.file1_name : s.file2_name, static_cast<long long>(r.char_position),
          static_cast<long long>(r.line_number - 1), end1 ? s.file2_name : s.file1_name);
      o.status = 1;
      return o;
    }
    const auto x = static_cast<unsigned char>(f1[i]);
    const auto y = static_cast<unsigned char>(f2[i]);
    ++r.char_position;
    if (x != y) r.any_unequal = true;
    if (s.verbosity < 2 && x != y) {
      if (s.report != bytematch::Report::off) {
        o.reports += formatted("Difference at character %lld (line %lld)\n", static_cast<long long>(r.char_position),
                               static_cast<long long>(r.line_number));
      }
      r.ending = Ending::unequal_pair;
      // With move_on_match a difference still gives status 0; only move, left false, tells that
      // nothing is to be moved.
      o.status = s.move_on_match ? 0 : 1;
      return o;
    }
    if (s.verbosity == 2 && (x != y || s.all_pairs)) {
      if (!r.pair_listed) o.reports += formatted("Differ--:               %s - %s\n", s.file1_name, s.file2_name);
      r.pair_listed = true;
      o.reports += formatted("%8lld:  %2.2x %c - %2.2x %c\n", static_cast<long long>(r.char_position), x,
                             x < 0x20 ? ' ' : x, y, y < 0x20 ? ' ' : y);
    }
    // Only newlines of f1 count, and only after the reports, so a difference at a newline belongs
    // to the line it ends.
    if (x == '\n') ++r.line_number;
  }
}

}  // namespace bytetools::test
