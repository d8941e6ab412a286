# Cross build for i686 Linux with Debian's cross compiler, linked statically:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BYTETOOLS_CROSS_TRIPLE i686-linux-gnu)
set(BYTETOOLS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
