// The usage screens and messages of vizenc and vizdec.
#pragma once

#include <string_view>

namespace bytetools::viz {

// vizenc prints this when it refuses a command line. The defaults named here are repeated by hand
// from EncodeSettings: width 79, a blank and one backslash for -cstr (written as two in the
// literal), and four blanks for -cind. A default changed there has to be changed here too.
inline constexpr std::string_view kVizencUsage =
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

// The rule that -o is required with standard input rests on main: a wholly empty command line
// shows this text and ends in failure instead of reading standard input.
inline constexpr std::string_view kVizdecUsage =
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

// A char array keeps its terminating null, which a string_view does not promise. The one %s takes
// the file name, and the IoRows of both tools use these two messages.
inline constexpr char kCannotOpenInput[] = "Cannot open INPUT-FILE:  %s\n";
inline constexpr char kCannotOpenOutput[] = "Cannot open OUTPUT-FILE:  %s\n";

}  // namespace bytetools::viz
