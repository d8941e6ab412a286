// bytematch's options: the frame's scan with the table below, and the rules
// by which later options override earlier ones.
#include "bytematch.hpp"

namespace bytetools::bytematch {
namespace {

enum OptionId { kSilent, kQuiet, kMove, kVerbose, kVeryVerbose, kAllPairs };

// A word option must equal the whole argument, so -V and -VA cannot be confused and the order of
// the rows does not matter.
constexpr Option kOptions[] = {
    {OptionKind::word, "-s", ValueKind::none, kSilent},      {OptionKind::word, "-q", ValueKind::none, kQuiet},
    {OptionKind::word, "-mv", ValueKind::none, kMove},       {OptionKind::word, "-v", ValueKind::none, kVerbose},
    {OptionKind::word, "-V", ValueKind::none, kVeryVerbose}, {OptionKind::word, "-VA", ValueKind::none, kAllPairs},
};
constexpr ToolFrame kFrame{79, kOptions, NameSlots::two};

}  // namespace

ScanResult parse_bytematch_arguments(std::span<const char* const> args, CompareSettings& settings) {
  ScanResult r = scan_arguments(args, kFrame, [&settings](int id, const char*) {
    switch (id) {
      case kSilent:
      case kQuiet: settings.report = Report::off; break;
      case kVerbose:
        settings.report = Report::on;
        settings.verbosity = 1;
        break;
      // The report setting is left as it stands: -s -V ends with it off and verbosity 2, while -s
      // -v turns it on again.
      case kVeryVerbose: settings.verbosity = 2; break;
      case kAllPairs:
        settings.verbosity = 2;
        settings.all_pairs = true;
        break;
      case kMove:
        settings.move_on_match = true;
        // Only an unset report is turned off, so -v -mv and -mv -v both end with it on.
        if (settings.report == Report::unset) settings.report = Report::off;
        break;
    }
    return true;
  });
  // The default waits until the scan is over, because -mv must still see whether an earlier option
  // set the report.
  if (settings.report == Report::unset) settings.report = Report::on;
  settings.file1_name = r.names[0];
  settings.file2_name = r.names[1];
  return r;
}

}  // namespace bytetools::bytematch
