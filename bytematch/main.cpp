#include "bytematch.hpp"
#include "platform.hpp"

using namespace bytetools;

int main(int argc, char** argv) {
  OutStream err(2, Mode::text, 4096);
  const Usage usage{bytematch::kBytematchUsage};
  const std::span<const char* const> args = arguments(argc, argv);
  if (args.empty()) {
    show(err, usage);
    return kFailure;
  }
  bytematch::CompareSettings settings;
  if (const ScanResult scan = bytematch::parse_bytematch_arguments(args, settings); !scan.ok) {
    return refuse(err, scan.message, usage);
  }
  if (settings.file2_name == nullptr) return refuse(err, Message::format("%s", bytematch::kFilesNotSpecified), usage);
  const char* const names[] = {settings.file1_name, settings.file2_name};
  Streams s;
  if (!open_streams(bytematch::kBytematchIo, names, nullptr, usage, err, s)) return kFailure;

  const bytematch::CompareResult result = bytematch::compare_streams(*s.in[0], *s.in[1], settings, *s.out);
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
    status = bytematch::outcome_status(settings, result);
    platform::MoveOutcome moved;
    moved.moved = true;
    if (bytematch::should_move(settings, result)) {
      // No write of the listing is in flight while the names change: a
      // reader that goes away then ends the run before the move, not in it.
      s.out->await_sent();
      moved = bytematch::move_file1_to_file2(s.in[0]->fd(), file2_read, names[0], names[1]);
    }
    if (!moved.moved) status = kFailure;
    bytematch::write_match_line(settings, result, *s.out);
    // What the move left to tell follows the match line.
    if (!moved.moved || !moved.to_kept.empty() || !moved.other_kept.empty()) {
      s.out->flush();
      bytematch::report_move(moved, names[0], names[1], err);
    }
  }
  s.in[0]->close();
  if (!finish_output(*s.out, nullptr, err)) status = kFailure;
  return status;
}
