// The encoding loop in process: lines at their worst (carriage returns and
// tabs that the column leaves out or overshoots, the longest strings, widths
// near zero) must stay within the line's room, and the plain layout must
// read back at every width, the ones below the longest escape included.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
  out.resize(d.decode(
      reinterpret_cast<const unsigned char*>(text.data()), text.size(), reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

std::string random_text(std::mt19937& rng, std::size_t size, const std::string& alphabet) {
  std::string s;
  for (std::size_t i = 0; i < size; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

// The column a line of continued output ends at, counted as the folding
// counts it: the indent of a wrapped line by its length, a tab to its next
// stop, a "^R" not at all, the continuation string not at all. The strings
// hold no caret and no character of the data.
int line_column(std::string line, bool wrapped, const std::string& cstr, const std::string& indent) {
  int column = 0;
  if (wrapped && !indent.empty() && line.compare(0, indent.size(), indent) == 0) {
    line.erase(0, indent.size());
    column = static_cast<int>(indent.size());
  }
  if (!cstr.empty() && line.size() >= cstr.size() && line.compare(line.size() - cstr.size(), cstr.size(), cstr) == 0) {
    line.erase(line.size() - cstr.size());
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      column = column / 8 * 8 + 8;
    } else if (line[i] != '^') {
      ++column;
    } else if (i + 1 < line.size() && line[i + 1] == 'R') {
      ++i;  // a carriage return's mark, not counted
    } else if (i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) != 0) {
      i += 2;
      column += 3;
    } else {
      ++i;
      column += 2;
    }
  }
  return column;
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
    // Each escape passes the fold test or begins a wrapped line; a tab may
    // then run on to its stop.
    const int bound = std::max(static_cast<int>(s.width) + 7, static_cast<int>(indent.size()) + 8);
    bool wrapped = false;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string line = text.substr(start, nl - start);
      ASSERT_LE(line_column(line, wrapped, cstr, indent), bound)
          << "round " << round << " width " << s.width << " line [" << line << "]";
      wrapped = !cstr.empty() && line.size() >= cstr.size() &&
                line.compare(line.size() - cstr.size(), cstr.size(), cstr) == 0;
    }
    EXPECT_EQ(start, text.size()) << "the text ends with a line end";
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
