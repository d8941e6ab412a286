// The shared argument scan, on a frame that has every kind of option, and
// the frame's comparison of file identities.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli.hpp"

namespace bytetools {
namespace {

// The ids 1 to 5 are what the scan hands to the callback. A word must match whole, so -gll is
// refused; a letter takes its value from the rest of the argument or from the next one; a
// letter_flag ignores what follows, so -help counts as -h.
constexpr Option kOptions[] = {
    {OptionKind::word, "-gl", ValueKind::none, 1},      {OptionKind::word_string, "-cstr", ValueKind::string, 2},
    {OptionKind::letter, "w", ValueKind::number, 3},    {OptionKind::letter, "o", ValueKind::file_name, 4},
    {OptionKind::letter_flag, "h", ValueKind::none, 5},
};
// 10 is the longest argument accepted: 1234567890 passes, and one more digit is too long.
constexpr ToolFrame kFrame{10, kOptions, NameSlots::one};

struct Case {
  std::vector<const char*> args;
  std::string outcome;  // the options seen and the name, or the message
};

// Turns a scan into one line for the table: id or id=value for the options in the order seen, then
// the name. On failure only the message is returned, and the options already seen are dropped.
std::string scan(const std::vector<const char*>& args) {
  std::string seen;
  const ScanResult r = scan_arguments(args, kFrame, [&seen](int id, const char* value) {
    seen += std::to_string(id);
    if (value != nullptr) {
      seen += '=';
      seen += value;
    }
    seen += ' ';
    // Only id 3 looks at value here, so the null of an option without a value is not dereferenced.
    // Returning false is what yields the "Bad number" message.
    return id != 3 || (value[0] >= '0' && value[0] <= '9');
  });
  if (!r.ok) return std::string(r.message.view());
  return seen + "name=" + (r.names[0] != nullptr ? r.names[0] : "(none)");
}

TEST(ArgumentScan, Table) {
  // An option that needs a value takes the next argument even when it starts with a dash: -o -w
  // gives 4=-w. Arguments are judged in order, so a bad -x is reported before an overlong argument
  // behind it.
  const Case cases[] = {
      {{}, "name=(none)"},
      {{"f", "-gl"}, "1 name=f"},
      {{"-w60", "-o", "out"}, "3=60 4=out name=(none)"},
      {{"-output"}, "4=utput name=(none)"},
      {{"-o", "-w"}, "4=-w name=(none)"},
      {{"-cstr", "-x", "f"}, "2=-x name=f"},
      {{"-help", "-h"}, "5 5 name=(none)"},
      {{""}, "name="},
      {{"-"}, "Invalid option:  -\n"},
      {{"-g"}, "Invalid option:  -g\n"},
      {{"-gll"}, "Invalid option:  -gll\n"},
      {{"-W80"}, "Invalid option:  -W80\n"},
      {{"a", "b"}, "Invalid option:  b\n"},
      {{"-o"}, "No file name specified after -o option.\n"},
      {{"-w"}, "No number specified after -w option.\n"},
      {{"-cstr"}, "No STRING after -cstr option.\n"},
      {{"-wx"}, "Bad number after -w option.\n"},
      {{"-w", "-o"}, "Bad number after -w option.\n"},
      {{"1234567890"}, "name=1234567890"},
      {{"12345678901"}, "Argument 1 is too long.\n"},
      {{"f", "-o", "12345678901"}, "Argument 3 is too long.\n"},
      {{"-x", "12345678901"}, "Invalid option:  -x\n"},
      {{"-gl", "-o"}, "No file name specified after -o option.\n"},
  };
  for (const Case& c : cases) {
    // The brackets tell an empty argument, shown as [], from no argument at all.
    std::string joined;
    for (const char* a : c.args) joined += std::string("[") + a + "]";
    EXPECT_EQ(scan(c.args), c.outcome) << joined;
  }
}

TEST(ArgumentScan, TwoNameSlots) {
  constexpr ToolFrame two{79, {}, NameSlots::two};
  const std::vector<const char*> args{"a", "b", "c"};
  const ScanResult r = scan_arguments(std::span(args).first(2), two, [](int, const char*) { return true; });
  ASSERT_TRUE(r.ok);
  EXPECT_STREQ(r.names[0], "a");
  EXPECT_STREQ(r.names[1], "b");
  // With both slots filled, a further name is reported as an invalid option.
  const ScanResult third = scan_arguments(args, two, [](int, const char*) { return true; });
  EXPECT_EQ(third.message.view(), "Invalid option:  c\n");
}

// Standard output is refused only when it is an input itself: the same
// file number alone is not enough, since each file system numbers its own
// files.
TEST(FileIdentity, OneFileIsOneNumberOnOneDevice) {
  const struct {
    const char* what;
    // Two default identities are equal member by member and still must not match.
    platform::FileId a, b;
    bool same;
  } cases[] = {
      {"one file", {true, true, 2049, 131}, {true, true, 2049, 131}, true},
      {"same number, other device", {true, true, 2049, 131}, {true, true, 64769, 131}, false},
      {"other number, same device", {true, true, 2049, 131}, {true, true, 2049, 132}, false},
      {"one unknown", {true, true, 0, 0}, {}, false},
      {"both unknown", {}, {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_identity(c.a, c.b), c.same) << c.what;
    EXPECT_EQ(same_identity(c.b, c.a), c.same) << c.what << ", the other way round";
  }
}

}  // namespace
}  // namespace bytetools
