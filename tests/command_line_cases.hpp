// Whole command lines, as Windows hands them to a program, and what the
// tools take from them: the program's own name and the argument list.
// Checked against the splitter here and, under Wine, against what the
// Windows programs receive.
#pragma once

#include <string>
#include <vector>

namespace bytetools::test {

struct CommandLineCase {
  std::string line;
  std::string program;
  std::vector<std::string> args;
};

// Raw string literals keep the backslashes and quotes as typed.
inline const CommandLineCase kCommandLineCases[] = {
    {R"(prog)", "prog", {}},
    {"", "", {}},
    {R"(prog a b)", "prog", {"a", "b"}},
    {"prog  \t a\t\tb  \t", "prog", {"a", "b"}},
    {R"(prog "a b" c)", "prog", {"a b", "c"}},
    {R"(prog a"b c"d)", "prog", {"ab cd"}},
    {"prog a\"  \"b \"\t\"", "prog", {"a  b", "\t"}},
    // Each quote only begins or ends a stretch; the runtime would keep one.
    {R"(prog "a""b")", "prog", {"ab"}},
    {R"(prog "a"""b")", "prog", {"ab"}},
    {R"(prog "" "")", "prog", {"", ""}},
    {R"(prog "a b)", "prog", {"a b"}},
    {R"(prog a\b\\c \\\\)", "prog", {R"(a\b\\c)", R"(\\\\)"}},
    {R"(prog C:\dir\ d)", "prog", {R"(C:\dir\)", "d"}},
    {R"(prog a\"b)", "prog", {R"(a"b)"}},
    {R"(prog a\\"b c")", "prog", {R"(a\b c)"}},
    {R"(prog a\\\"b c)", "prog", {R"(a\"b)", "c"}},
    {R"(prog a\\\\"b c")", "prog", {R"(a\\b c)"}},
    {R"(prog "a\" b" "C:\dir\\" d)", "prog", {R"(a" b)", R"(C:\dir\)", "d"}},
    {R"(prog *.txt ?.c)", "prog", {"*.txt", "?.c"}},
    {"prog a\rb c", "prog", {"a"}},
    {"prog a \"b\rc\" d", "prog", {"a", "b"}},
    {"prog 日本.txt \"Ελληνικά 😀\" 😀", "prog", {"日本.txt", "Ελληνικά 😀", "😀"}},
    // A surrogate without its partner, as a Windows name may hold one.
    {"prog \xed\xa0\x80.txt \"a \xed\xb0\x80\"", "prog", {"\xed\xa0\x80.txt", "a \xed\xb0\x80"}},
    // The program's own name: to the next quote, else to a blank or tab.
    {R"("C:\Program Files\hexpeek.exe" -x f)", R"(C:\Program Files\hexpeek.exe)", {"-x", "f"}},
    {R"("prog"a "b c")", "prog", {"a", "b c"}},
    {R"("C:\dir a\prog)", R"(C:\dir a\prog)", {}},
    {R"(C:\dir\pr"og x)", R"(C:\dir\pr"og)", {"x"}},
    {"prog\t\"a\"", "prog", {"a"}},
};

}  // namespace bytetools::test
