# Cross build for i686 Linux, as cmake/linux-cross.cmake describes:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
set(BYTETOOLS_CROSS_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
