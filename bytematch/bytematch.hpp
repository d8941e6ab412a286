// bytematch: compares two files byte for byte and tells the outcome.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "cli.hpp"
#include "compare.hpp"
#include "messages.hpp"
#include "platform.hpp"
#include "stream.hpp"

namespace bytetools::bytematch {

enum class Report { unset, off, on };

struct CompareSettings {
  const char* file1_name = nullptr;
  const char* file2_name = nullptr;
  Report report = Report::unset;  // whether the first difference is announced
  int verbosity = 0;              // 0, 1: first-difference mode; 2: listing mode
  bool all_pairs = false;         // listing mode: list equal pairs as well
  bool move_on_match = false;     // replace FILE2 by FILE1 when they match
};

// How bytematch opens its files: both names must exist before either is
// opened; both are read as binary, and the reports go to standard output.
inline constexpr IoRow kBytematchIo{kCannotFind, kCannotOpen, false, kCannotOpen, false, Mode::binary, Mode::text};

inline constexpr int kDiffer = 1;

// Scans bytematch's arguments into settings; an unset report ends up on.
// Prints nothing: on failure the result holds the message.
ScanResult parse_bytematch_arguments(std::span<const char* const> args, CompareSettings& settings);

enum class Ending {
  same_length,    // both files ended at the same step
  unequal_pair,   // first-difference mode stopped at an unequal pair
  file1_shorter,  // FILE1 ended first (STOP report written)
  file2_shorter,  // FILE2 ended first (STOP report written)
  read_error,     // a read failed; the streams tell which
  write_error,    // the reports could not be written; the comparison stopped there
};

struct CompareResult {
  Ending ending = Ending::same_length;
  std::int64_t char_position = 0;  // pairs compared
  std::int64_t line_number = 1;    // 1 + newlines of FILE1 before the current pair
  bool any_unequal = false;
  bool pair_listed = false;
};

// Compares the two streams and writes the reports of the comparison (the
// difference line, the listing, the STOP report) to out. The match line is
// left to write_match_line, since it follows the move.
CompareResult compare_streams(InStream& file1, InStream& file2, const CompareSettings& settings, OutStream& out,
                              FirstMismatchFn first_mismatch = compare_kernel().fn);

// Whether the files are to be moved: they matched and a move was asked for.
bool should_move(const CompareSettings& settings, const CompareResult& result);

// The match line, when the files ended together and the settings ask for it.
void write_match_line(const CompareSettings& settings, const CompareResult& result, OutStream& out);

// Gives FILE2's name to the file open as `compared` (read as FILE1), in
// place of the file `replaced` (read as FILE2), and takes FILE1's name from
// it; a file named twice is left alone and counts as moved.
platform::MoveOutcome move_file1_to_file2(int compared, const platform::FileId& replaced, const char* file1,
                                          const char* file2);

// Tells of a move that failed, and where even the undo failed, or a name
// could not be cleared, what was left where, a line each.
void report_move(const platform::MoveOutcome& m, const char* file1, const char* file2, OutStream& err);

// The exit status of a comparison that had no read error.
int outcome_status(const CompareSettings& settings, const CompareResult& result);

}  // namespace bytetools::bytematch
