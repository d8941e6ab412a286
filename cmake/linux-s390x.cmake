# Cross build for s390x Linux with Debian's cross compiler, linked statically:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/linux-s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BYTETOOLS_CROSS_TRIPLE s390x-linux-gnu)
set(BYTETOOLS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
