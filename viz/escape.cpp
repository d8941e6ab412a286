#include "escape.hpp"

namespace bytetools::viz {
namespace {

// Characters that end a run of plain text: the caret and the two line ends.
constexpr std::array<bool, 256> kStopsRun = [] {
  std::array<bool, 256> t{};
  t['^'] = t['\r'] = t['\n'] = true;
  return t;
}();

}  // namespace

std::size_t Decoder::decode(const unsigned char* in, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    if (state_ == State::ground) {
      while (i < n && !kStopsRun[in[i]]) out[o++] = in[i++];
      if (i == n) break;
      if (in[i++] == '^') state_ = State::caret;
      continue;
    }
    const unsigned char c = in[i++];
    if (state_ == State::caret) {
      if (c >= '0' && c <= '9') {
        high_ = c - '0';
        state_ = State::low_digit;
        continue;
      }
      if (c >= 'a' && c <= 'f') {
        high_ = c - 'a' + 10u;
        state_ = State::low_digit;
        continue;
      }
      switch (c) {
        case 'N': out[o++] = '\n'; break;
        case 'R': out[o++] = '\r'; break;
        case 'T': out[o++] = '\t'; break;
        case 'F': out[o++] = '\f'; break;
        default: out[o++] = c; break;
      }
    } else {
      // The low digit is not checked: a non-digit counts its code minus 87.
      const unsigned low = (c >= '0' && c <= '9') ? c - '0' : c - 87u;
      out[o++] = static_cast<unsigned char>(16u * high_ + low);
    }
    state_ = State::ground;
  }
  return o;
}

}  // namespace bytetools::viz
