# Compile and link settings shared by every target of the project, carried
# by the interface library bytetools_flags that each target links.
add_library(bytetools_flags INTERFACE)

option(BYTETOOLS_WERROR "Treat compiler warnings as errors" OFF)
option(BYTETOOLS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BYTETOOLS_FUZZ "Build the libFuzzer targets (clang++ only)" OFF)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(bytetools_flags INTERFACE -Wall -Wextra -Wpedantic)
  if(BYTETOOLS_WERROR)
    target_compile_options(bytetools_flags INTERFACE -Werror)
  endif()
  if(BYTETOOLS_FUZZ)
    target_compile_options(bytetools_flags INTERFACE
      -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(bytetools_flags INTERFACE -fsanitize=address,undefined)
  elseif(BYTETOOLS_SANITIZE)
    target_compile_options(bytetools_flags INTERFACE
      -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(bytetools_flags INTERFACE -fsanitize=address,undefined)
  endif()
endif()

# The usual hardening of programs for ELF systems: a stack protector,
# checked string and memory calls where the code is optimised, position-
# independent programs, and relocations resolved at start and then made
# read-only. The sanitizer and fuzz builds check more than the checked calls
# do and leave them out.
option(BYTETOOLS_HARDEN "Build with stack protector, checked calls, PIE and full RELRO" ON)
if(BYTETOOLS_HARDEN AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set_property(TARGET bytetools_flags PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
  target_compile_options(bytetools_flags INTERFACE -fstack-protector-strong)
  if(NOT BYTETOOLS_SANITIZE AND NOT BYTETOOLS_FUZZ)
    # Some compilers set their own level; this one holds.
    target_compile_options(bytetools_flags INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE$<SEMICOLON>-D_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(bytetools_flags INTERFACE LINKER:-z,relro,-z,now)
endif()

# Positions and times are 64-bit on every POSIX system, 32-bit ones included.
if(NOT WIN32)
  target_compile_definitions(bytetools_flags INTERFACE _FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()

# The programs carry the parts of the C++ runtime they use (libstdc++ and
# libgcc) inside them and load only the C library at start: loading the
# shared C++ runtime costs more than a small file's whole run, and the C
# library stays shared, so its fixes reach the programs with the system's.
# Libraries the programs do not use (the maths library that some compiler
# drivers add) are not loaded either. Sanitizer and fuzz builds keep the
# shared runtime their checkers expect.
option(BYTETOOLS_STATIC_RUNTIME "Link libstdc++ and libgcc into the programs (the C library stays shared)" ON)
if(BYTETOOLS_STATIC_RUNTIME AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT BYTETOOLS_SANITIZE AND NOT BYTETOOLS_FUZZ)
  target_link_options(bytetools_flags INTERFACE
    "$<$<BOOL:$<TARGET_PROPERTY:BYTETOOLS_PROGRAM>>:-static-libstdc++;-static-libgcc;-Wl,--as-needed>")
endif()
