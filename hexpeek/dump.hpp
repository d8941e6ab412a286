// The dump's driver: the header, the skip to the start offset and the loop
// that hands whole lines to the line kernel.
#pragma once

#include "hexpeek.hpp"
#include "line.hpp"
#include "stream.hpp"

namespace bytetools::hexpeek {

// Writes the dump: the header line when asked for, the skip to the start
// offset (a seek where the input can seek, else by reading), then the lines
// up to the end of the input or settings.end(), whichever comes first. A
// read error ends the input as its end would; a failed write ends the dump.
// The whole lines are formatted by the kernel chosen at start-up.
void dump_bytes(InStream& in, OutStream& out, const DumpSettings& settings);

// The same with the line kernel given.
void dump_bytes(InStream& in, OutStream& out, const DumpSettings& settings, FormatLinesFn lines);

}  // namespace bytetools::hexpeek
