// The escaped-text format: the escape table and the reading rules.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "escape.hpp"
#include "reference.hpp"

namespace bytetools::viz {
namespace {

// Decodes text in two calls on one Decoder, cut at split, so an escape begun in the first piece
// must be finished in the second from the state the decoder keeps. The output buffer is as long as
// the input, which is enough because no rule tested here yields more bytes than it reads. split
// may be 0 or the whole length, but a larger value would wrap the second length around.
std::string decode_split(const std::string& text, std::size_t split) {
  Decoder d;
  std::string out(text.size(), '\0');
  auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::size_t n = d.decode(in, split, o);
  n += d.decode(in + split, text.size() - split, o + n);
  out.resize(n);
  return out;
}

// The two text columns differ only for the six characters ! & * ? [ ], which the first argument of
// escape_table turns into caret pairs.
TEST(EscapeTable, Entries) {
  const struct {
    int byte;
    const char* plain;
    const char* additional;
  } rows[] = {
      {0x00, "^00", "^00"}, {0x08, "^08", "^08"}, {0x09, "^T", "^T"},   {0x0a, "^N", "^N"},   {0x0b, "^0b", "^0b"},
      {0x0c, "^F", "^F"},   {0x0d, "^R", "^R"},   {0x1a, "^1a", "^1a"}, {0x1f, "^1f", "^1f"}, {0x20, " ", " "},
      {'!', "!", "^!"},     {'&', "&", "^&"},     {'*', "*", "^*"},     {'?', "?", "^?"},     {'[', "[", "^["},
      {']', "]", "^]"},     {'^', "^^", "^^"},    {'A', "A", "A"},      {'~', "~", "~"},      {0x7f, "^7f", "^7f"},
      {0x80, "^80", "^80"}, {0xab, "^ab", "^ab"}, {0xff, "^ff", "^ff"},
  };
  const EscapeTable plain = escape_table(false, false);
  const EscapeTable gl = escape_table(true, false);
  for (const auto& r : rows) {
    EXPECT_EQ(plain[r.byte].view(), r.plain) << r.byte;
    EXPECT_EQ(gl[r.byte].view(), r.additional) << r.byte;
  }
  EXPECT_EQ(escape_table(false, true)['\t'].view(), "\t");
  EXPECT_EQ(kEscapeTable['!'].view(), "^!") << "the table as built escapes the six";
}

TEST(EscapeTable, EveryEntryReadsBack) {
  for (bool gl : {false, true}) {
    for (bool tab : {false, true}) {
      const EscapeTable t = escape_table(gl, tab);
      std::string text, bytes;
      for (int b = 0; b < 256; ++b) {
        // The entries are joined with no separator, so the decoder has to find the end of each one
        // from its characters alone.
        text += t[b].view();
        bytes += static_cast<char>(b);
      }
      EXPECT_EQ(decode_split(text, text.size()), bytes);
    }
  }
}

TEST(Reading, Rules) {
  const struct {
    std::string text, bytes;
  } cases[] = {
      {"", ""},
      {"\r\n\n\r", ""},
      {"abc \t\x01\xff", "abc \t\x01\xff"},
      {"^0b", "\x0b"},
      {"^0B", "\xeb"},  // capital B counts 66 - 87
      {"^0A", "\xea"},
      {"^A", "A"},
      {"^A0", "A0"},
      {"^F", "\x0c"},
      {"^N^R^T^^", "\n\r\t^"},
      {"^!^&^*^?^[^]", "!&*?[]"},
      {"^\r\n", "\r"},  // the caret takes the CR, then the LF is skipped
      {"^\nx", "\nx"},
      {"^gx", "gx"},
      {"^ ", " "},
      {"^ff^7f^80", "\xff\x7f\x80"},
      {"^f\nz", "\xa3z"},  // a line end inside an escape is its low digit: 240 + 10 - 87
      {"ab ", "ab "},
      {"ab^", "ab"},
      {"ab^4", "ab"},
      {"a^\x80", "a\x80"},
      {"^9\xff", "\x38"},  // (144 + 255 - 87) mod 256
  };
  for (const auto& c : cases) {
    // Cuts run from before the first character to after the last. For ^0b the cut at 2 leaves the
    // high digit waiting in the decoder for the b.
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      EXPECT_EQ(decode_split(c.text, split), c.bytes) << "text [" << c.text << "] split at " << split;
    }
  }
}

TEST(Reading, BlockDecoderMatchesTheRulesOnRandomText) {
  std::mt19937 rng(7);
  const std::string alphabet = "^^^^0a9fFNRTg\r\n A~\x80\xff";
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 9000, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    const std::string expected = test::reference_decode(text);
    for (int cut = 0; cut < 4; ++cut) {
      // The + 1 lets the cut fall at the very end and keeps the modulus from being zero when the
      // text is empty.
      ASSERT_EQ(decode_split(text, rng() % (text.size() + 1)), expected) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace bytetools::viz
