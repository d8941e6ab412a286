// The usage screens as users see them, copied by hand: a test that compares
// with these checks the product's own texts, which it could not by taking
// them from the product.
#pragma once

#include <string>

namespace bytetools::test::golden {

// Expected text, compared character by character, so its spelling, its blank first line and its
// blank last line all count: a wording change in the tool needs the same change here. Lines end in
// a bare \n because check_case passes the expected standard error through crlf; an \r written here
// would come out as \r\r\n.
inline const std::string kVizencUsage =
    "\n"
    "Displays INPUT-FILE with escapes for non-printable characters.\n"
    "NL characters are inserted to keep the max line length to WIDTH.\n"
    "Escapes:  ^N (real NL), ^R (CR), ^T (Tab), ^F (FF), and ^^ (real ^)\n"
    "\n"
    "Usage:  vizenc  INPUT-FILE  OPTIONS\n"
    "\n"
    "where OPTIONS include:\n"
    "\n"
    "-w ##             specifies maxinum line WIDTH, default is 79\n"
    "-o OUTPUT-FILE    default is standard output\n"
    "-gl               gatelink VIZ rules compatability, also use:\n"
    "                  additional escapes:  ^!, ^&, ^*, ^?, ^[, and ^]\n"
    "-nogl             do not use additional escapes, the default\n"
    "-cont             continued output, do not add ^N, instead add\n"
    "-cstr STRING      STRING to indicate line wraps to next line (dflt: ' \\')\n"
    "-cind STRING      preceed continued lines with STRING (default: '    ')\n"
    "\n"
    "    Options may be in any order and come before input file name.\n"
    "    If input file name is omitted, standard input is assumed.\n"
    "    The space after the -w or -o option is optional.\n"
    "\n";

// The table of one-input tools uses this text in two ways: alone, as for a bare call at a
// terminal, and straight after an open failure message, where the leading newline gives the blank
// line between the two. The rule that -o is required with standard input is why that table gives
// vizdec the arguments -o out for such runs.
inline const std::string kVizdecUsage =
    "\n"
    "Takes a file produced by VIZENC or VIZENCODE which contains escapes\n"
    "for non-printable characters, and turns it back into a binary file.\n"
    "\n"
    "Usage:  vizdec  INPUT-FILE  OPTION\n"
    "\n"
    "where the only OPTION is:\n"
    "\n"
    "-o OUTPUT-FILE    default is standard output (be sure to use this\n"
    "                  option with binary files to avoid extra ^R chars)\n"
    "\n"
    "    The option can come before input file name.  If the input file name\n"
    "    is omitted, standard input is assumed; however, -o is then required.\n"
    "\n";

// A function rather than a constant because the Usage line carries the program's name: "hexpeek"
// gives "Usage:  hexpeek  INPUT-FILE  OPTIONS". The name goes into that line only; both mentions
// of 'ebcpeek' among the options are fixed text and stay the same for any argument.
inline std::string hexpeek_usage(const std::string& name) {
  // Neighbouring literals are joined before + applies, so this is literal + name + literal. The
  // std::string in the middle makes it compile, as two literals cannot be added.
  return "\n"
         "Displays INPUT-FILE showing contents in hex and ascii.  Starting\n"
         "address of each line shown in decimal on left and hex on right.\n"
         "\n"
         "Usage:  " +
         name +
         "  INPUT-FILE  OPTIONS\n"
         "\n"
         "where OPTIONS include:\n"
         "\n"
         "-s ##             start at offset ##\n"
         "-n ##             display ## bytes (-b ## is equivalent)\n"
         "-h                include a header line at the beginning\n"
         "-a                assume ASCII input file, default except for 'ebcpeek'\n"
         "-e                assume EBCDIC input file, default for 'ebcpeek'\n"
         "-xd    (or -x)    display only hex values, with decimal addresses\n"
         "-xx               display only hex values, with hex addresses\n"
         "-o OUTPUT-FILE    default is standard output\n"
         "\n"
         "    Options may be in any order and come before input file name.\n"
         "    If input file name is omitted, standard input is assumed.\n"
         "    Hex values for ## may be expressed as 0x## or x##, otherwise\n"
         "    decimal values are assumed.  The space before ## is optional.\n"
         "\n";
}

// This tool takes two files, so it has no row in the one-input table. Three blanks stand before
// OPTIONS in its Usage line, where the other screens have two, and an exact comparison sees the
// difference.
inline const std::string kBytematchUsage =
    "\n"
    "Compares two files, byte for byte, reports only if they do NOT match.\n"
    "\n"
    "Usage:  bytematch  FILE1  FILE2   OPTIONS\n"
    "\n"
    "where OPTIONS include:\n"
    "\n"
    "-s    silently, only return status even if files differ (also -q)\n"
    "-v    verbose mode also prints matches and file lengths\n"
    "-V    very verbose prints hex value of all differences\n"
    "-VA   very verbose prints hex value of ALL chars in both files\n"
    "-mv   move FILE1 to FILE2 if files match\n"
    "\n"
    "    (Options may be in any order and come anywhere on command line.)\n"
    "\n";

}  // namespace bytetools::test::golden
