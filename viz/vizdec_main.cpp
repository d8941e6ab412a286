#include "one_input.hpp"
#include "vizdec.hpp"

using namespace bytetools;

namespace {

constexpr OneInputTool<viz::DecodeSettings> kVizdec{
    viz::kVizdecIo, viz::parse_vizdec_arguments,
    [](InStream& in, OutStream& out, const viz::DecodeSettings&) { viz::decode_stream(in, out); }, true};

}  // namespace

int main(int argc, char** argv) {
  return run_one_input_tool(arguments(argc, argv), viz::DecodeSettings{}, Usage{viz::kVizdecUsage}, kVizdec);
}
