# Shared by the Linux cross toolchain files: Debian's cross compiler for
# BYTETOOLS_CROSS_TRIPLE, its root for libraries and headers, and programs
# linked statically so that they run under qemu-user without a sysroot.
# The tests run under BYTETOOLS_QEMU, and start the tools through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${BYTETOOLS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BYTETOOLS_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${BYTETOOLS_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${BYTETOOLS_QEMU})
# qemu-user's option that hands the program the argv[0] given after it.
set(BYTETOOLS_EMULATOR_ARGV0 -0)

# A package for the target links its shared C library instead, as found in
# the root above, and runs under qemu-user -L /usr/TRIPLE:
#   -DBYTETOOLS_CROSS_STATIC=OFF
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BYTETOOLS_CROSS_STATIC)
if(DEFINED BYTETOOLS_CROSS_STATIC AND NOT BYTETOOLS_CROSS_STATIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BYTETOOLS_QEMU} -L /usr/${BYTETOOLS_CROSS_TRIPLE})
endif()
