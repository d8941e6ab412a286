// Splitting a command line by the tools' rule, and the UTF-16 / UTF-8
// conversion that carries Windows names through the tools.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.hpp"
#include "command_line_cases.hpp"

namespace bytetools {
namespace {

using test::kCommandLineCases;

TEST(CommandLineSplit, SplitsByTheToolsRule) {
  for (const auto& c : kCommandLineCases) {
    const SplitCommandLine split = split_command_line(c.line);
    EXPECT_EQ(split.program, c.program) << c.line;
    EXPECT_EQ(split.arguments, c.args) << c.line;
  }
}

TEST(CommandLineSplit, EndsAtTheFirstNul) {
  using namespace std::string_literals;
  EXPECT_EQ(split_arguments(" a\0b c"s), std::vector<std::string>{"a"});
  EXPECT_EQ(split_arguments("\"a \0\""s), std::vector<std::string>{"a "});
  EXPECT_EQ(split_command_line("prog\0 a"s).arguments, std::vector<std::string>{});
}

// The argument part alone, as a platform that hands over the tail of the
// line has it: the leading blank separates nothing.
TEST(CommandLineSplit, SplitsTheArgumentPartAlone) {
  EXPECT_EQ(split_arguments(" -o \"out file\" in"), (std::vector<std::string>{"-o", "out file", "in"}));
  EXPECT_EQ(split_arguments("   "), std::vector<std::string>{});
}

struct Utf16Case {
  std::u16string utf16;
  std::string utf8;
};

TEST(NameEncoding, Utf16AndUtf8BothWays) {
  const Utf16Case cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00e9\u07ff", "\xc3\xa9\xdf\xbf"},
      {u"\u65e5\u672c.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt"},
      {u"\u0395\u03bb", "\xce\x95\xce\xbb"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"\U0010FFFF\uffff", "\xf4\x8f\xbf\xbf\xef\xbf\xbf"},
      // Surrogates without a partner keep a three-byte sequence each.
      {u"a\xd83d", "a\xed\xa0\xbd"},
      {u"\xde00z", "\xed\xb8\x80z"},
      {u"\xde00\xd83d", "\xed\xb8\x80\xed\xa0\xbd"},
      {u"\xd83d\xd83d\xde00", "\xed\xa0\xbd\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf8(c.utf16), c.utf8) << c.utf8;
    EXPECT_EQ(to_utf16(c.utf8), c.utf16) << c.utf8;
  }
}

TEST(NameEncoding, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  const Utf16Case cases[] = {
      {u"\ufffd", "\xff"},
      {u"a\ufffdb",
       "a\x80"
       "b"},
      {u"\ufffd\ufffd", "\xc0\x80"},                      // an overlong form
      {u"\ufffd\ufffd", "\xe6\x97"},                      // cut short at the end
      {u"\ufffdx", "\xe6x"},                              // cut short by another byte
      {u"\ufffd\ufffd\ufffd\ufffd", "\xf4\x90\x80\x80"},  // beyond U+10FFFF
      {u"\ufffd\ufffd\ufffd", "\xe0\x9f\xbf"},            // a two-byte value in three
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
}

}  // namespace
}  // namespace bytetools
