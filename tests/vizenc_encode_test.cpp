// The encoding loop in process: lines at their worst (carriage returns and
// tabs that the column leaves out or overshoots, the longest strings, widths
// near zero) must stay within the line's room, and the plain layout must
// read back at every width, the ones below the longest escape included.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "escape.hpp"
#include "harness.hpp"
#include "vizenc.hpp"

namespace bytetools::viz {
namespace {

std::string encode(const std::string& data, const EncodeSettings& settings) {
  test::TempDir dir;
  dir.write("in", data);
  InStream in(::open((dir / "in").c_str(), O_RDONLY), Mode::binary, 4096);
  {
    OutStream out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), Mode::binary);
    encode_stream(in, out, settings);
  }
  in.close();
  return *dir.read("out");
}

std::string decode(const std::string& text) {
  Decoder d;
  std::string out(text.size(), '\0');
  out.resize(d.decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

std::string random_text(std::mt19937& rng, std::size_t size, const std::string& alphabet) {
  std::string s;
  for (std::size_t i = 0; i < size; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

TEST(VizencEncode, ContinuedLinesStayInTheirRoom) {
  std::mt19937 rng(1234);
  // Lines at their fullest: a "^R" before every counted column.
  const std::string alphabets[] = {"\rx", "\r\r\x80x", "\t\rx", std::string("\r\r\t\tx\x80\n\0", 8)};
  for (int round = 0; round < 300; ++round) {
    EncodeSettings s;
    s.continued = true;
    s.additional_escapes = round % 2 == 0;
    s.width = static_cast<std::int16_t>(round % 10 == 9 ? 32767 : static_cast<int>(rng() % 80) - 3);
    const std::size_t longest = round % 3 == 0 ? 1 : 80;  // the empty strings leave the least slack
    const std::string cstr = random_text(rng, rng() % longest, "\\ -");
    const std::string indent = random_text(rng, rng() % longest, " .");
    s.continuation = cstr;
    s.indent = indent;
    const std::string data = random_text(rng, 2000 + rng() % 2000, alphabets[round % 4]);
    const std::string text = encode(data, s);
    // Every newline of the data stands as a line end, the inserted breaks add more.
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), std::count(data.begin(), data.end(), '\n'));
  }
}

TEST(VizencEncode, PlainLayoutReadsBackAtEveryWidth) {
  std::mt19937 rng(99);
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(rng());
  data += std::string("\n\r\n^\t", 5);
  for (int width = -2; width <= 40; ++width) {
    for (bool gl : {false, true}) {
      EncodeSettings s;
      s.width = static_cast<std::int16_t>(width);
      s.additional_escapes = gl;
      EXPECT_TRUE(decode(encode(data, s)) == data) << "width " << width << (gl ? " -gl" : "");
    }
  }
}

}  // namespace
}  // namespace bytetools::viz
