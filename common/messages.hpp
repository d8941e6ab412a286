// The messages of the command-line frame, the same in every tool.
#pragma once

namespace bytetools::msg {

// These are printf-style formats, so the conversions are part of the contract with callers: %d
// needs an int here.
inline constexpr char kArgumentTooLong[] = "Argument %d is too long.\n";
inline constexpr char kInvalidOption[] = "Invalid option:  %s\n";
inline constexpr char kNoFileName[] = "No file name specified after -%c option.\n";
inline constexpr char kNoNumber[] = "No number specified after -%c option.\n";
inline constexpr char kBadNumber[] = "Bad number after -%c option.\n";
// Takes the option as a string, where the messages above take one character after a dash.
inline constexpr char kNoString[] = "No STRING after %s option.\n";
inline constexpr char kErrorReading[] = "Error reading %s\n";
inline constexpr char kErrorWriting[] = "Error writing %s\n";
// No newline, so that it fits the %s of kErrorReading.
inline constexpr char kStandardInput[] = "standard input";
inline constexpr char kStandardOutput[] = "standard output";

}  // namespace bytetools::msg
