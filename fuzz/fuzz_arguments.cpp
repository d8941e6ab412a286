// The argument scan of each tool: any argument list gives either settings or
// one message (which may echo an argument, line ends and all), never a fault.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  switch (tool % 2) {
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
  }
  return 0;
}
