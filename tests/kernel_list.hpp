// The test program's --list-kernels: each engine's kernels, a line each,
// as "ENGINE NAME FLAG...", the flags those /proc/cpuinfo shows (without
// underscores) on a processor that runs the kernel.
#pragma once

#include <ostream>

namespace bytetools {

void list_kernels(std::ostream& os);

}  // namespace bytetools
