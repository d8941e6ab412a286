# The instruction-set kernels: files named NAME_SET.cpp, where SET is one of
# the sets of the target's processor family (sse2, ssse3, avx2 and avx512
# for x86, neon for aarch64 and for 32-bit ARM with a hardware floating-point
# ABI). With BYTETOOLS_SIMD=OFF, or for any other processor, the tools are
# built with their scalar kernels alone.
option(BYTETOOLS_SIMD "Build the instruction-set kernels (OFF: the scalar kernels alone)" ON)

set(BYTETOOLS_KERNEL_SETS "")
if(BYTETOOLS_SIMD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^([xX]86_64|AMD64|amd64|x64|i[3-6]86|x86)$")
    set(BYTETOOLS_KERNEL_SETS sse2 ssse3 avx2 avx512)
    target_compile_definitions(bytetools_flags INTERFACE BYTETOOLS_X86_KERNELS=1)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(BYTETOOLS_KERNEL_SETS neon)
    target_compile_definitions(bytetools_flags INTERFACE BYTETOOLS_NEON_KERNELS=1)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|ARM)")
    # The NEON functions are built for it one by one, as the processor may
    # lack it; a soft-float ABI (armel) has no NEON registers to pass.
    include(CheckCXXSourceCompiles)
    check_cxx_source_compiles([[
#include <arm_neon.h>
__attribute__((target("fpu=neon"))) uint8x16_t twice(uint8x16_t v) { return vaddq_u8(v, v); }
int main() { return 0; }]] BYTETOOLS_ARM_NEON_TARGET)
    if(BYTETOOLS_ARM_NEON_TARGET)
      set(BYTETOOLS_KERNEL_SETS neon)
      target_compile_definitions(bytetools_flags INTERFACE BYTETOOLS_NEON_KERNELS=1)
    endif()
  endif()
endif()
if(BYTETOOLS_KERNEL_SETS)
  message(STATUS "Instruction-set kernels: ${BYTETOOLS_KERNEL_SETS}")
else()
  message(STATUS "Instruction-set kernels: none (scalar kernels alone)")
endif()

# Adds the instruction-set files of the calling folder to target.
function(bytetools_add_kernels target)
  foreach(set IN LISTS BYTETOOLS_KERNEL_SETS)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_${set}.cpp)
    target_sources(${target} PRIVATE ${files})
  endforeach()
endfunction()
