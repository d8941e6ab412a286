# Cross build for aarch64 Linux with Debian's cross compiler, linked statically:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BYTETOOLS_CROSS_TRIPLE aarch64-linux-gnu)
set(BYTETOOLS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
