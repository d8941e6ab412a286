#include "one_input.hpp"
#include "vizenc.hpp"

using namespace bytetools;

namespace {

constexpr OneInputTool<viz::EncodeSettings> kVizenc{
    viz::kVizencIo, viz::parse_vizenc_arguments,
    [](InStream& in, OutStream& out, const viz::EncodeSettings& settings) { viz::encode_stream(in, out, settings); }};

}  // namespace

int main(int argc, char** argv) {
  return run_one_input_tool(arguments(argc, argv), viz::EncodeSettings{}, Usage{viz::kVizencUsage}, kVizenc);
}
