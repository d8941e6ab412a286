# Cross build for i686 Linux with Debian's cross compiler, linked statically:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake -DBUILD_TESTING=OFF
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BYTETOOLS_CROSS_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
