// What every one-input tool does alike, run for each of them: the kinds of
// standard input, a full disk, an output that is the input, the argument
// length limits, a missing input and a directory as input. Each tool's own
// file keeps what is its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden.hpp"
#include "harness.hpp"

namespace bytetools::test {
namespace {

// What a tool makes of the situations of the table.
struct OneInputTool {
  std::string tool;
  std::string usage;
  std::string cannot_open_input;   // the message before the name
  std::string cannot_open_output;  // likewise
  bool usage_after_open;           // the usage screen follows an open failure
  std::size_t max_argument;
  std::vector<std::string> stdin_args;  // what a run on standard input needs
  std::string sample;                   // an input that reads the same in text and binary mode
  std::string sample_in_file;           // what it makes in a named output file
  std::string sample_on_stdout;         // and on standard output
};

const std::string kAbcLine = "     0 414243" + std::string(30, ' ') + "|ABC" + std::string(13, ' ') + "| 00000\r\n";

const OneInputTool kTools[] = {
    {"vizenc",
     golden::kVizencUsage,
     "Cannot open INPUT-FILE:  ",
     "Cannot open OUTPUT-FILE:  ",
     true,
     79,
     {},
     "ab\n",
     "ab^N\n",
     "ab^N\r\n"},
    // Without -o vizdec would write bytes through a text-mode stream.
    {"vizdec",
     golden::kVizdecUsage,
     "Cannot open INPUT-FILE:  ",
     "Cannot open OUTPUT-FILE:  ",
     true,
     79,
     {"-o", "out"},
     "^41b^N\n",
     "Ab\n",
     "Ab\r\n"},
    {"hexpeek",
     golden::hexpeek_usage("hexpeek"),
     "Can't open input file ",
     "Can't open ",
     false,
     80,
     {},
     "ABC",
     kAbcLine,
     kAbcLine},
};

std::string open_failure(const OneInputTool& t, const std::string& message) {
  return message + (t.usage_after_open ? t.usage : "");
}

// A row on standard input with the tool's stdin_args: its product goes to
// standard output, or to the file "out" where the tool names one (nullopt:
// no product, and no such file).
CliCase on_stdin(const OneInputTool& t, CliCase c, const std::optional<std::string>& product) {
  c.args = t.stdin_args;
  if (t.stdin_args.empty()) {
    c.out = product.value_or("");
  } else {
    c.after = {{"out", product}};
  }
  return c;
}

std::vector<ToolCase> rows_for(const OneInputTool& t) {
  const std::string too_long(t.max_argument + 1, 'n');
  const std::string longest(t.max_argument, 'n');
  const bool to_file = !t.stdin_args.empty();
  std::vector<CliCase> rows = {
      // Standard input.
      on_stdin(
          t, {.name = "StdinFromPipe", .in = Stdin::pipe(t.sample)}, to_file ? t.sample_in_file : t.sample_on_stdout),
      {.name = "StdinNotAtStart",
       .args = {"-o", "out"},
       .in = Stdin::file(t.sample, 1),
       .err = t.usage,
       .status = 1,
       .after = {{"out", std::nullopt}}},
      on_stdin(t, {.name = "StdinClosed", .in = Stdin::closed(), .err = t.usage, .status = 1, .native_only = true},
               std::nullopt),
      // A character device other than a terminal reads like a file: /dev/null is empty.
      on_stdin(t, {.name = "StdinNullDeviceIsEmpty", .in = Stdin::none(), .native_only = true}, ""),
      // A bare call at a prompt shows the usage screen instead of waiting.
      on_stdin(t, {.name = "StdinTerminal", .in = Stdin::terminal(), .err = t.usage, .status = 1, .native_only = true},
               std::nullopt),
      {.name = "StdinReadError",
       .args = {"-o", "out"},
       .in = Stdin::write_only(),
       .err = "Error reading standard input\n",
       .status = 1,
       .after = {{"out", ""}}},
      // A full disk.
      {.name = "FullDiskOutput",
       .args = {"f", "-o", "/dev/full"},
       .files = {{"f", t.sample}},
       .err = "Error writing /dev/full\n",
       .status = 1},
      {.name = "FullDiskStdout",
       .args = {"f"},
       .files = {{"f", t.sample}},
       .stdout_to = "/dev/full",
       .err = "Error writing standard output\n",
       .status = 1},
      // An output that is the input itself is refused before it is emptied.
      {.name = "OutputIsTheInput",
       .args = {"f", "-o", "f"},
       .files = {{"f", t.sample}},
       .err = open_failure(t, t.cannot_open_output + "f\n"),
       .status = 1,
       .after = {{"f", t.sample}}},
      // Under Wine a standard input handed over from the host has no volume,
      // so its identity cannot be compared there.
      {.name = "OutputIsStandardInput",
       .args = {"-o", "f"},
       .in = Stdin::from_folder("f"),
       .files = {{"f", t.sample}},
       .err = open_failure(t, t.cannot_open_output + "f\n"),
       .status = 1,
       .after = {{"f", t.sample}},
       .native_only = true},
      // By any name: another spelling, a hard link, a symbolic link.
      {.name = "OutputIsTheInputSpelledOtherwise",
       .args = {"d/f", "-o", "./d/../d/f"},
       .files = {{"d/f", t.sample}},
       .err = open_failure(t, t.cannot_open_output + "./d/../d/f\n"),
       .status = 1,
       .after = {{"d/f", t.sample}}},
      {.name = "OutputIsAHardLinkOfTheInput",
       .args = {"f", "-o", "g"},
       .files = {{"f", t.sample}},
       .nodes = {{.kind = Node::Kind::hard_link, .name = "g", .text = "f"}},
       .err = open_failure(t, t.cannot_open_output + "g\n"),
       .status = 1,
       .after = {{"f", t.sample}},
       .native_only = true},
      {.name = "OutputIsALinkToTheInput",
       .args = {"f", "-o", "g"},
       .files = {{"f", t.sample}},
       .nodes = {{.kind = Node::Kind::symlink, .name = "g", .text = "f"}},
       .err = open_failure(t, t.cannot_open_output + "g\n"),
       .status = 1,
       .after = {{"f", t.sample}},
       .native_only = true},
      // Another file is written, even one that begins with the input's bytes;
      // devices open as they are.
      {.name = "OutputIsAnotherFile",
       .args = {"f", "-o", "g"},
       .files = {{"f", t.sample}, {"g", "old content, longer than the new"}},
       .after = {{"f", t.sample}, {"g", t.sample_in_file}}},
      {.name = "OutputIsACopyOfTheInput",
       .args = {"f", "-o", "g"},
       .files = {{"f", t.sample}, {"g", t.sample + " and more"}},
       .after = {{"f", t.sample}, {"g", t.sample_in_file}}},
      {.name = "OutputNamedLikeAnOption",
       .args = {"-o", "-w", "f"},
       .files = {{"f", t.sample}},
       .after = {{"f", t.sample}, {"-w", t.sample_in_file}}},
      {.name = "NullDeviceInAndOut", .args = {"-o", "/dev/null"}, .native_only = true},
      {.name = "OutputToStandardOutputDevice",
       .args = {"f", "-o", "/dev/stdout"},
       .files = {{"f", t.sample}},
       .out = t.sample_in_file,
       .native_only = true},
      // Standard output that is the input: the program would read what it
      // writes until the disk is full, or write over what it has to read.
      // Under Wine standard output handed over from the host has no volume,
      // as standard input has none, so these rows are native.
      {.name = "StandardOutputAppendsToTheInput",
       .args = {"f"},
       .files = {{"f", t.sample}},
       .stdout_to = "f",
       .stdout_as = Redirect::append,
       .err = open_failure(t, t.cannot_open_output + "standard output\n"),
       .status = 1,
       .after = {{"f", t.sample}},
       .native_only = true},
      {.name = "StandardOutputWritesOverTheInput",
       .args = {"f"},
       .files = {{"f", t.sample}},
       .stdout_to = "f",
       .stdout_as = Redirect::read_write,
       .err = open_failure(t, t.cannot_open_output + "standard output\n"),
       .status = 1,
       .after = {{"f", t.sample}},
       .native_only = true},
      // With -o, standard output is not written, and may be any file.
      {.name = "StandardInputWithStandardOutputOnIt",
       .args = {"-o", "out"},
       .in = Stdin::from_folder("f"),
       .files = {{"f", t.sample}},
       .stdout_to = "f",
       .stdout_as = Redirect::append,
       .after = {{"f", t.sample}, {"out", t.sample_in_file}}},
      {.name = "StandardOutputAppendsToAnotherFile",
       .args = {"f"},
       .files = {{"f", t.sample}, {"g", "old\n"}},
       .stdout_to = "g",
       .stdout_as = Redirect::append,
       .after = {{"f", t.sample}, {"g", "old\n" + t.sample_on_stdout}}},
      // A device that standard output shares with the input holds no data
      // to write over: /dev/null read and written works as before.
      {.name = "NamedNullDeviceToStdoutNullDevice",
       .args = {"/dev/null"},
       .stdout_to = "/dev/null",
       .native_only = true},
      // The argument length limit, also for an option's value.
      {.name = "LongestArgumentAccepted", .args = {longest}, .files = {{longest, t.sample}}, .out = t.sample_on_stdout},
      {.name = "ArgumentTooLong", .args = {"f", too_long}, .err = "Argument 2 is too long.\n" + t.usage, .status = 1},
      {.name = "OutputValueTooLong",
       .args = {"f", "-o", too_long},
       .err = "Argument 3 is too long.\n" + t.usage,
       .status = 1},
      {.name = "FirstOutputValueTooLong",
       .args = {"-o", too_long},
       .err = "Argument 2 is too long.\n" + t.usage,
       .status = 1},
      // A missing input: the input is opened first, so no output is made or emptied.
      {.name = "MissingInputLeavesOutputAlone",
       .args = {"missing", "-o", "out"},
       .files = {{"out", "keep"}},
       .err = open_failure(t, t.cannot_open_input + "missing\n"),
       .status = 1,
       .after = {{"out", "keep"}}},
      {.name = "MissingInputCreatesNoOutput",
       .args = {"-o", "out", "missing"},
       .err = open_failure(t, t.cannot_open_input + "missing\n"),
       .status = 1,
       .after = {{"out", std::nullopt}}},
      {.name = "EmptyNameIsAName", .args = {""}, .err = open_failure(t, t.cannot_open_input + "\n"), .status = 1},
      {.name = "UncreatableOutput",
       .args = {"f", "-o", "no/such/out"},
       .files = {{"f", t.sample}},
       .err = open_failure(t, t.cannot_open_output + "no/such/out\n"),
       .status = 1},
      // A directory as input.
      {.name = "DirectoryAsInput", .args = {"."}, .err = open_failure(t, t.cannot_open_input + ".\n"), .status = 1},
      {.name = "DirectoryAsInputCreatesNoOutput",
       .args = {".", "-o", "out"},
       .err = open_failure(t, t.cannot_open_input + ".\n"),
       .status = 1,
       .after = {{"out", std::nullopt}}},
  };
  if (!to_file) {
    rows.push_back(
        {.name = "StandardOutputIsStandardInput",
         .in = Stdin::from_folder("f"),
         .files = {{"f", t.sample}},
         .stdout_to = "f",
         .stdout_as = Redirect::append,
         .err = open_failure(t, t.cannot_open_output + "standard output\n"),
         .status = 1,
         .after = {{"f", t.sample}},
         .native_only = true});
    rows.push_back(
        {.name = "StdinAndStdoutNullDevice", .in = Stdin::none(), .stdout_to = "/dev/null", .native_only = true});
  }
  std::string prefix = t.tool;
  prefix[0] = static_cast<char>(prefix[0] - 'a' + 'A');
  std::vector<ToolCase> cases;
  for (CliCase& c : rows) {
    c.name = prefix + c.name;
    cases.push_back({t.tool, std::move(c)});
  }
  return cases;
}

std::vector<ToolCase> all_rows() {
  std::vector<ToolCase> all;
  for (const OneInputTool& t : kTools) {
    for (ToolCase& c : rows_for(t)) all.push_back(std::move(c));
  }
  return all;
}

class Frame : public testing::TestWithParam<ToolCase> {};
TEST_P(Frame, Case) { check_case(GetParam().tool, GetParam().c); }

INSTANTIATE_TEST_SUITE_P(EveryTool, Frame, testing::ValuesIn(all_rows()),
                         [](const testing::TestParamInfo<ToolCase>& info) { return info.param.c.name; });

}  // namespace
}  // namespace bytetools::test
