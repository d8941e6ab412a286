// The move of bytematch -mv and what is told of it.
#include <initializer_list>
#include <string_view>

#include "bytematch.hpp"

namespace bytetools::bytematch {
namespace {

void show_line(OutStream& err, std::initializer_list<std::string_view> parts) {
  for (const std::string_view p : parts) err.write(p);
  show(err, "\n");
}

}  // namespace

void report_move(const platform::MoveOutcome& m, const char* file1, const char* file2, OutStream& err) {
  if (!m.moved) show(err, Message::format(kCannotMove, file1, file2));
  if (m.to_replaced && m.to_kept.empty()) show_line(err, {file2, kNowNames, file1, kToo});
  if (m.to_replaced && !m.to_kept.empty()) {
    show_line(err, {file2, kNowNames, file1, kOldKeptAs, m.to_kept});
  }
  if (!m.to_replaced && !m.to_kept.empty()) show_line(err, {kOldFileOf, file2, kKeptAs, m.to_kept});
  if (!m.from_kept.empty()) show_line(err, {kFileOf, file1, kKeptAs, m.from_kept});
  if (!m.other_kept.empty()) show_line(err, {kOtherKeptAs, m.other_kept});
}

// The move replaces FILE2 and takes FILE1's name as one transaction, so
// that a failed move leaves both as they were; a file named twice (or
// through a link) is left alone. Only the regular file that was compared
// moves: not a link to it, not a FIFO, not a file put in its place since.
// A file named twice is one that was read as both files and that both
// names still lead to: two names made one after the reads are no such file.
platform::MoveOutcome move_file1_to_file2(int compared, const platform::FileId& replaced, const char* file1,
                                          const char* file2) {
  const platform::FileId read1 = platform::file_id(compared);
  const bool read_twice =
      !read1.known || !replaced.known || (read1.device == replaced.device && read1.index == replaced.index);
  if (read_twice && platform::same_file(file1, file2)) {
    platform::MoveOutcome kept;
    kept.moved = true;
    return kept;
  }
  return platform::move_open_file(compared, file1, file2, replaced);
}

}  // namespace bytetools::bytematch
