// bytematch's options: the frame's scan with the table below, and the rules
// by which later options override earlier ones.
#include "bytematch.hpp"

namespace bytetools::bytematch {
namespace {

enum OptionId { opt_s, opt_q, opt_mv, opt_v, opt_V, opt_VA };

constexpr Option kOptions[] = {
    {OptionKind::word, "-s", ValueKind::none, opt_s},   {OptionKind::word, "-q", ValueKind::none, opt_q},
    {OptionKind::word, "-mv", ValueKind::none, opt_mv}, {OptionKind::word, "-v", ValueKind::none, opt_v},
    {OptionKind::word, "-V", ValueKind::none, opt_V},   {OptionKind::word, "-VA", ValueKind::none, opt_VA},
};
constexpr ToolFrame kFrame{79, kOptions, NameSlots::two};

}  // namespace

ScanResult parse_bytematch_arguments(std::span<const char* const> args, CompareSettings& settings) {
  ScanResult r = scan_arguments(args, kFrame, [&settings](int id, const char*) {
    switch (id) {
      case opt_s:
      case opt_q: settings.report = Report::off; break;
      case opt_v:
        settings.report = Report::on;
        settings.verbosity = 1;
        break;
      case opt_V: settings.verbosity = 2; break;
      case opt_VA:
        settings.verbosity = 2;
        settings.all_pairs = true;
        break;
      case opt_mv:
        settings.move_on_match = true;
        if (settings.report == Report::unset) settings.report = Report::off;
        break;
    }
    return true;
  });
  if (settings.report == Report::unset) settings.report = Report::on;
  settings.file1_name = r.names[0];
  settings.file2_name = r.names[1];
  return r;
}

}  // namespace bytetools::bytematch
