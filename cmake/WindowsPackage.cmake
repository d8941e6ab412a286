# Run by CPack on the staged tree of the Windows zip before it is packed
# (CPACK_PRE_BUILD_SCRIPTS): strips every program, the ones installed as
# plain files (the copy ebcpeek.exe) as well as the targets.
file(GLOB programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/*.exe")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_BYTETOOLS_STRIP}" "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${CPACK_BYTETOOLS_STRIP} ${program}")
  endif()
endforeach()
