#include <initializer_list>
#include <string_view>

#include "bytematch.hpp"
#include "platform.hpp"

using namespace bytetools;

namespace {

void show_line(OutStream& err, std::initializer_list<std::string_view> parts) {
  for (const std::string_view p : parts) err.write(p);
  show(err, "\n");
}

// Tells of a move that failed, and where even the undo failed, or a name
// could not be cleared, what was left where, a line each.
void report_move(const platform::MoveOutcome& m, const char* file1, const char* file2, OutStream& err) {
  if (!m.moved) show(err, Message::format(match::kCannotMove, file1, file2));
  if (m.to_replaced && m.to_kept.empty()) show_line(err, {file2, match::kNowNames, file1, match::kToo});
  if (m.to_replaced && !m.to_kept.empty()) {
    show_line(err, {file2, match::kNowNames, file1, match::kOldKeptAs, m.to_kept});
  }
  if (!m.to_replaced && !m.to_kept.empty()) show_line(err, {match::kOldFileOf, file2, match::kKeptAs, m.to_kept});
  if (!m.from_kept.empty()) show_line(err, {match::kFileOf, file1, match::kKeptAs, m.from_kept});
  if (!m.other_kept.empty()) show_line(err, {match::kOtherKeptAs, m.other_kept});
}

// The move replaces FILE2 and takes FILE1's name as one transaction, so
// that a failed move leaves both as they were; a file named twice (or
// through a link) is left alone. Only the regular file that was compared
// moves: not a link to it, not a FIFO, not a file put in its place since.
platform::MoveOutcome move_file1_to_file2(int compared, const platform::FileId& replaced, const char* file1,
                                          const char* file2) {
  if (platform::same_file(file1, file2)) {
    platform::MoveOutcome kept;
    kept.moved = true;
    return kept;
  }
  return platform::move_open_file(compared, file1, file2, replaced);
}

}  // namespace

int main(int argc, char** argv) {
  OutStream err(2, Mode::text, 4096);
  const Usage usage{match::kBytematchUsage};
  const std::span<const char* const> args = arguments(argc, argv);
  if (args.empty()) {
    show(err, usage);
    return kFailure;
  }
  match::CompareSettings settings;
  if (const ScanResult scan = match::parse_bytematch_arguments(args, settings); !scan.ok) {
    return refuse(err, scan.message, usage);
  }
  if (settings.file2_name == nullptr) return refuse(err, Message::format("%s", match::kFilesNotSpecified), usage);
  const char* const names[] = {settings.file1_name, settings.file2_name};
  Streams s;
  if (!open_streams(match::kBytematchIo, names, nullptr, usage, err, s)) return kFailure;

  const match::CompareResult result = match::compare_streams(*s.in[0], *s.in[1], settings, *s.out);
  // A message comes after every report before it, also where standard
  // output and standard error are one file: the reports go out first.
  if (s.in[0]->failed() || s.in[1]->failed()) s.out->flush();
  // FILE1 stays open until the move: what moves is the file that was read
  // as FILE1, and what it replaces the file read as FILE2.
  const platform::FileId file2_read = platform::file_id(s.in[1]->fd());
  const bool read1 = report_input(*s.in[0], names[0], err);
  const bool read2 = finish_input(*s.in[1], names[1], err);

  int status = kFailure;
  if (read1 && read2) {
    status = match::outcome_status(settings, result);
    platform::MoveOutcome moved;
    moved.moved = true;
    if (match::should_move(settings, result)) {
      moved = move_file1_to_file2(s.in[0]->fd(), file2_read, names[0], names[1]);
    }
    if (!moved.moved) status = kFailure;
    match::write_match_line(settings, result, *s.out);
    // What the move left to tell follows the match line.
    if (!moved.moved || !moved.to_kept.empty() || !moved.other_kept.empty()) {
      s.out->flush();
      report_move(moved, names[0], names[1], err);
    }
  }
  s.in[0]->close();
  if (!finish_output(*s.out, nullptr, err)) status = kFailure;
  return status;
}
