#include "bytematch.hpp"
#include "platform.hpp"

using namespace bytetools;

namespace {

// The move replaces FILE2 in one step, so FILE2 survives a failed move;
// a file named twice (or through a link) is left alone. Only the regular
// file that was compared moves: not a link to it, not a FIFO, not a file
// put in its place since. False when the move failed.
bool move_file1_to_file2(int compared, const char* file1, const char* file2, OutStream& err) {
  if (platform::same_file(file1, file2) || platform::move_open_file(compared, file1, file2)) return true;
  show(err, Message::format(bytematch::kCannotMove, file1, file2));
  return false;
}

}  // namespace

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
  // FILE1 stays open until the move: what moves is the file that was read.
  const bool read1 = report_input(*s.in[0], names[0], err);
  const bool read2 = finish_input(*s.in[1], names[1], err);

  int status = kFailure;
  if (read1 && read2) {
    status = bytematch::outcome_status(settings, result);
    if (bytematch::should_move(settings, result) && !move_file1_to_file2(s.in[0]->fd(), names[0], names[1], err)) {
      status = kFailure;
    }
    bytematch::write_match_line(settings, result, *s.out);
  }
  s.in[0]->close();
  if (!finish_output(*s.out, nullptr, err)) status = kFailure;
  return status;
}
