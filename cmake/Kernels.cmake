# The instruction-set kernels: files named NAME_sse2.cpp, NAME_ssse3.cpp,
# NAME_avx2.cpp or NAME_avx512.cpp, built only for x86 processors. With
# BYTETOOLS_SIMD=OFF the tools are built with their scalar kernels alone.
option(BYTETOOLS_SIMD "Build the instruction-set kernels (OFF: the scalar kernels alone)" ON)

set(BYTETOOLS_X86_KERNELS OFF)
if(BYTETOOLS_SIMD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^([xX]86_64|AMD64|amd64|x64|i[3-6]86|x86)$")
  set(BYTETOOLS_X86_KERNELS ON)
  target_compile_definitions(bytetools_flags INTERFACE BYTETOOLS_X86_KERNELS=1)
endif()
message(STATUS "Instruction-set kernels: ${BYTETOOLS_X86_KERNELS}")

# Adds the instruction-set files of the calling folder to target.
function(bytetools_add_kernels target)
  if(BYTETOOLS_X86_KERNELS)
    file(GLOB files CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*_sse2.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/*_ssse3.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/*_avx2.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/*_avx512.cpp)
    target_sources(${target} PRIVATE ${files})
  endif()
endfunction()
