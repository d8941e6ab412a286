# Cross build for Linux with Debian's cross compiler, linked statically, for
# the Debian architecture named by BYTETOOLS_CROSS_ARCH (or its processor's
# name: i686 and aarch64 are i386 and arm64):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DBYTETOOLS_CROSS_ARCH=armhf
# The compiler is Debian's for the architecture's GNU triple, its root
# /usr/TRIPLE gives libraries and headers, and the programs are linked
# statically so that they run under qemu-user without a root. The tests run
# under that emulator, and start the tools through it. The architectures,
# with their triples, processors and emulators, are the lines of
# cross-targets.txt beside this file.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/cross-targets.txt BYTETOOLS_CROSS_TARGETS REGEX "^[^#]")

# The try-compile projects read this file again and need the name too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BYTETOOLS_CROSS_ARCH BYTETOOLS_CROSS_STATIC)

set(_bytetools_names)
foreach(_bytetools_row IN LISTS BYTETOOLS_CROSS_TARGETS)
  string(REGEX MATCHALL "[^ \t]+" _bytetools_row "${_bytetools_row}")
  list(POP_FRONT _bytetools_row _bytetools_name _bytetools_triple _bytetools_processor _bytetools_qemu)
  list(APPEND _bytetools_names ${_bytetools_name})
  if(BYTETOOLS_CROSS_ARCH STREQUAL _bytetools_name OR BYTETOOLS_CROSS_ARCH STREQUAL _bytetools_processor)
    set(BYTETOOLS_CROSS_TRIPLE ${_bytetools_triple})
    set(CMAKE_SYSTEM_PROCESSOR ${_bytetools_processor})
    set(BYTETOOLS_QEMU ${_bytetools_qemu})
  endif()
endforeach()
if(NOT BYTETOOLS_CROSS_TRIPLE)
  list(JOIN _bytetools_names ", " _bytetools_names)
  message(FATAL_ERROR "BYTETOOLS_CROSS_ARCH is \"${BYTETOOLS_CROSS_ARCH}\": give one of ${_bytetools_names}")
endif()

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
if(DEFINED BYTETOOLS_CROSS_STATIC AND NOT BYTETOOLS_CROSS_STATIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BYTETOOLS_QEMU} -L /usr/${BYTETOOLS_CROSS_TRIPLE})
endif()
