// The block-at-a-time encoder and decoder against the rules applied one byte
// at a time: seeded random data of every kind, cut by stream buffers of
// every size (CR LF pairs split across reads, Ctrl-Z, last partial lines),
// at the widths where the block paths switch on and off.
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "escape.hpp"
#include "harness.hpp"
#include "reference.hpp"
#include "reference_encode.hpp"
#include "vizdec.hpp"
#include "vizenc.hpp"

namespace bytetools::viz {
namespace {

// A string literal with the zero bytes in it.
template <std::size_t N>
std::string bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

std::string random_data(std::mt19937& rng) {
  static const std::string alphabets[] = {
      "",  // every byte value
      bytes("\r\n\r\n\x1a^ab\x80\xff!&*?[]\t\f\0"),
      "abcdefghij klmnop\n",
      "^^^^^^^0a9f\n",
      bytes("\x7f\x80\x00\x01"),
  };
  const std::string& alphabet = alphabets[rng() % std::size(alphabets)];
  const std::size_t sizes[] = {0, 1, 15, 16, 17, 47, 48, 49, 4095, 4096, 4097, 8192 + 3};
  std::size_t size = rng() % 3 == 0 ? sizes[rng() % std::size(sizes)] : rng() % 20000;
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(alphabet.empty() ? rng() : alphabet[rng() % alphabet.size()]);
  if (rng() % 4 == 0 && !s.empty()) s.back() = '\n';
  return s;
}

const std::size_t kBufferSizes[] = {1, 2, 3, 16, 17, 100, 4096, 4097, 16447, 16448, kStreamBufferSize};

std::size_t pick(std::mt19937& rng) { return kBufferSizes[rng() % std::size(kBufferSizes)]; }

TEST(EncoderFastPath, MatchesTheByteAtATimeRules) {
  const int widths[] = {-1, 0, 2, 3, 4, 46, 47, 48, 49, 50, 63, 79, 80, 95, 96, 97, 1000, 32767};
  std::mt19937 rng(20261222);
  test::TempDir dir;
  for (int round = 0; round < 600; ++round) {
    const std::string data = random_data(rng);
    EncodeSettings s;
    s.width = static_cast<std::int16_t>(widths[rng() % std::size(widths)]);
    s.additional_escapes = rng() % 2 == 0;
    const Mode in_mode = rng() % 3 == 0 ? Mode::text : Mode::binary;
    const Mode out_mode = rng() % 3 == 0 ? Mode::text : Mode::binary;
    const std::size_t in_buffer = pick(rng), out_buffer = pick(rng);
    dir.write("in", data);
    {
      InStream in(::open((dir / "in").c_str(), O_RDONLY), in_mode, in_buffer);
      OutStream out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), out_mode, out_buffer);
      encode_stream(in, out, s);
    }
    std::string expected = test::reference_encode(
        in_mode == Mode::text ? test::text_mode_reference(data) : data, s.width, s.additional_escapes);
    if (out_mode == Mode::text) expected = test::crlf(expected);
    ASSERT_TRUE(*dir.read("out") == expected)
        << "round " << round << " width " << s.width << (s.additional_escapes ? " -gl" : "") << " buffers " << in_buffer
        << "/" << out_buffer << " size " << data.size();
  }
}

TEST(EncoderFastPath, EveryByteValueAtEveryPlaceOfAGroup) {
  // Each byte value at each offset of a 16-byte group, before a line end and
  // across one, at widths with and without the group path.
  for (const int width : {47, 48, 49, 79}) {
    for (const bool gl : {false, true}) {
      std::string data;
      for (int b = 0; b < 256; ++b) {
        for (int at = 0; at < 17; ++at) {
          data += std::string(static_cast<std::size_t>(at), 'x') + static_cast<char>(b) + "\x80\x80\x80";
        }
      }
      test::TempDir dir;
      dir.write("in", data);
      EncodeSettings s;
      s.width = static_cast<std::int16_t>(width);
      s.additional_escapes = gl;
      {
        InStream in(::open((dir / "in").c_str(), O_RDONLY), Mode::binary);
        OutStream out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), Mode::binary);
        encode_stream(in, out, s);
      }
      EXPECT_TRUE(*dir.read("out") == test::reference_encode(data, width, gl))
          << "width " << width << (gl ? " -gl" : "");
    }
  }
}

// Escaped text as the encoder writes it, broken here and there by runs of
// the characters that trip a reader up: carets in a row, a caret before a
// line end or a hex digit, CR LF pairs, Ctrl-Z, bytes of every value.
std::string random_escaped_text(std::mt19937& rng) {
  static const EscapeTable table = escape_table(true, false);
  static const std::string noise = bytes("^^^^0a9fgFNRTx\r\n\r\n\x1a \x80\xff");
  const std::size_t sizes[] = {0, 1, 2, 3, 64, 65, 66, 67, 130, 4096 + 2, 4096 + 66, 30000};
  const std::size_t size = rng() % 3 == 0 ? sizes[rng() % std::size(sizes)] : rng() % 40000;
  std::string s;
  while (s.size() < size) {
    if (rng() % 8 == 0) {
      for (unsigned k = rng() % 12; k > 0; --k) s += noise[rng() % noise.size()];
    } else {
      for (unsigned k = rng() % 40; k > 0; --k) s += table[rng() % 256].view();
      if (rng() % 2 == 0) s += '\n';
    }
  }
  s.resize(size);
  return s;
}

TEST(DecoderFastPath, MatchesTheCharacterAtATimeRules) {
  std::mt19937 rng(61);
  test::TempDir dir;
  for (int round = 0; round < 500; ++round) {
    const std::string text = random_escaped_text(rng);
    const Mode out_mode = rng() % 3 == 0 ? Mode::text : Mode::binary;
    const std::size_t in_buffer = pick(rng), out_buffer = pick(rng);
    dir.write("in", text);
    {
      InStream in(::open((dir / "in").c_str(), O_RDONLY), Mode::text, in_buffer);
      OutStream out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), out_mode, out_buffer);
      decode_stream(in, out);
    }
    std::string expected = test::reference_decode(test::text_mode_reference(text));
    if (out_mode == Mode::text) expected = test::crlf(expected);
    ASSERT_TRUE(*dir.read("out") == expected)
        << "round " << round << " buffers " << in_buffer << "/" << out_buffer << " size " << text.size();
  }
}

}  // namespace
}  // namespace bytetools::viz
