// The usage screen, messages and report texts of bytematch.
#pragma once

#include <string_view>

namespace bytetools::bytematch {

inline constexpr std::string_view kBytematchUsage =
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

inline constexpr char kFilesNotSpecified[] = "\nFILES not specified.\n";
inline constexpr char kCannotFind[] = "Cannot find %s\n";
inline constexpr char kCannotOpen[] = "Cannot open %s\n";
inline constexpr char kCannotMove[] = "Cannot move %s to %s\n";
// After "Cannot move", when even the undo failed, or after a move that
// could not clear up after itself: what was left where, a line each.
// "FILE2 now names the file of FILE1, and its old file is kept as NAME",
// or "... of FILE1 too" when FILE2 had no file by then.
inline constexpr std::string_view kNowNames = " now names the file of ";
inline constexpr std::string_view kOldKeptAs = ", and its old file is kept as ";
inline constexpr std::string_view kToo = " too";
// "The file of FILE1 is kept as NAME", "The old file of FILE2 is kept as NAME".
inline constexpr std::string_view kFileOf = "The file of ";
inline constexpr std::string_view kOldFileOf = "The old file of ";
inline constexpr std::string_view kKeptAs = " is kept as ";
// "A file put in place meanwhile is kept as NAME".
inline constexpr std::string_view kOtherKeptAs = "A file put in place meanwhile is kept as ";

// The reports are written piece by piece around the names and numbers they
// hold. The first difference: "Difference at character N (line L)".
inline constexpr std::string_view kDifferenceAt = "Difference at character ";
inline constexpr std::string_view kDifferenceLine = " (line ";
inline constexpr std::string_view kDifferenceEnd = ")\n";

// The line before the first listed pair: "Differ--: ... FILE1 - FILE2".
inline constexpr std::string_view kListingHead = "Differ--:               ";
inline constexpr std::string_view kListingBetween = " - ";

// Files that ended together: "Match---: ... FILE1 = FILE2 (N chars)".
inline constexpr std::string_view kMatchHead = "Match---:               ";
inline constexpr std::string_view kMatchBetween = " = ";
inline constexpr std::string_view kMatchCount = " (";
inline constexpr std::string_view kMatchEnd = " chars)\n";

// One file ended first: "STOP, File SHORT ends after N characters (L lines)",
// then "      File LONG is LONGER".
inline constexpr std::string_view kStopFile = "STOP, File ";
inline constexpr std::string_view kStopEndsAfter = " ends after ";
inline constexpr std::string_view kStopCharacters = " characters (";
inline constexpr std::string_view kStopLines = " lines)\n      File ";
inline constexpr std::string_view kStopLonger = " is LONGER\n";

}  // namespace bytetools::bytematch
