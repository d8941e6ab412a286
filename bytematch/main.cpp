#include "bytematch.hpp"
#include "platform.hpp"

using namespace bytetools;

int main(int argc, char** argv) {
  OutStream err(2, Mode::text, 4096);
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  if (args.empty()) {
    show(err, match::kBytematchUsage);
    return 1;
  }
  match::CompareSettings settings;
  if (const ScanResult scan = match::parse_bytematch_arguments(args, settings); !scan.ok) {
    show(err, scan.message);
    show(err, match::kBytematchUsage);
    return 1;
  }
  if (settings.file2_name == nullptr) {
    show(err, match::kFilesNotSpecified);
    show(err, match::kBytematchUsage);
    return 1;
  }
  const char* const name1 = settings.file1_name;
  const char* const name2 = settings.file2_name;

  // Both names must exist before either is opened.
  for (const char* name : {name1, name2}) {
    if (!platform::exists(name)) {
      show(err, Message::format(match::kCannotFind, name));
      return 1;
    }
  }
  const int fd1 = platform::open_read(name1);
  if (fd1 < 0) {
    show(err, Message::format(match::kCannotOpen, name1));
    return 1;
  }
  // What was read is what may be moved: the identity is taken from the open file.
  const platform::FileId id1 = platform::file_id(fd1);
  InStream file1(fd1, Mode::binary);
  const int fd2 = platform::open_read(name2);
  if (fd2 < 0) {
    show(err, Message::format(match::kCannotOpen, name2));
    return 1;
  }
  InStream file2(fd2, Mode::binary);
  OutStream out(1, Mode::text);

  const match::CompareResult result = match::compare_streams(file1, file2, settings, out);
  const bool read1 = finish_input(file1, name1, err);
  const bool read2 = finish_input(file2, name2, err);

  int status = 1;
  if (read1 && read2) {
    status = match::outcome_status(settings, result);
    // The rename replaces FILE2 in one step, so FILE2 survives a failed move;
    // a file named twice (or through a link) is left alone. Only the regular
    // file that was compared moves: not a link to it, not a FIFO, not a file
    // put in its place since.
    if (match::should_move(settings, result) && !platform::same_file(name1, name2) &&
        !platform::replace_file(name1, name2, id1)) {
      show(err, Message::format(match::kCannotMove, name1, name2));
      status = 1;
    }
    match::write_match_line(settings, result, out);
  }
  if (!finish_output(out, nullptr, err)) status = 1;
  return status;
}
