// The usage screen and messages of hexpeek.
#pragma once

#include <string_view>

namespace bytetools::hexpeek {

// The usage screen, with the invocation name between its two halves.
inline constexpr std::string_view kUsageHead =
    "\n"
    "Displays INPUT-FILE showing contents in hex and ascii.  Starting\n"
    "address of each line shown in decimal on left and hex on right.\n"
    "\n"
    "Usage:  ";
inline constexpr std::string_view kUsageTail =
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

inline constexpr char kCannotOpenInput[] = "Can't open input file %s\n";
inline constexpr char kCannotOpenOutput[] = "Can't open %s\n";

// The line -dbg1 writes before the standard-input test: the whole 64-bit
// position, also where long has 32 bits.
inline constexpr char kStdinPosition[] = "STDINTST = %08llx\n";

}  // namespace bytetools::hexpeek
