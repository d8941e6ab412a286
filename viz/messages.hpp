// The open-failure messages vizenc and vizdec share.
#pragma once

namespace bytetools::viz {

inline constexpr char kCannotOpenInput[] = "Cannot open INPUT-FILE:  %s\n";
inline constexpr char kCannotOpenOutput[] = "Cannot open OUTPUT-FILE:  %s\n";

}  // namespace bytetools::viz
