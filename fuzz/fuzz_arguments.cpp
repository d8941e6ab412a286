// The argument scan of each tool: any argument list gives either settings or
// one message (which may echo an argument, line ends and all), never a fault.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytematch.hpp"
#include "hexpeek.hpp"
#include "vizdec.hpp"
#include "vizenc.hpp"

namespace {

using namespace bytetools;

void check(const ScanResult& r) {
  if (r.ok) return;
  const std::string_view m = r.message.view();
  if (m.empty() || m.back() != '\n') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the tool; the rest, split at NUL bytes, is argv.
  const std::uint8_t tool = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> words;
  for (std::size_t start = 0;;) {
    const std::size_t nul = rest.find('\0', start);
    words.push_back(rest.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  std::vector<const char*> args;
  for (const auto& w : words) args.push_back(w.c_str());
  switch (tool % 4) {
    case 0: {
      viz::DecodeSettings s;
      check(viz::parse_vizdec_arguments(args, s));
      break;
    }
    case 1: {
      viz::EncodeSettings s;
      check(viz::parse_vizenc_arguments(args, s));
      break;
    }
    case 2: {
      // hexpeek: the first word stands for the path the program was started by.
      hexpeek::DumpSettings s = hexpeek::initial_settings(args[0]);
      const ScanResult r = hexpeek::parse_hexpeek_arguments(std::span(args).subspan(1), s);
      check(r);
      if (r.ok && static_cast<std::size_t>(s.layout) >= std::size(hexpeek::kLayouts)) std::abort();
      break;
    }
    case 3: {
      bytematch::CompareSettings s;
      const ScanResult r = bytematch::parse_bytematch_arguments(args, s);
      check(r);
      if (r.ok && (s.report == bytematch::Report::unset || s.verbosity < 0 || s.verbosity > 2)) std::abort();
      break;
    }
  }
  return 0;
}
