# Run by CPack on the staged tree before it is packed (CPACK_PRE_BUILD_SCRIPTS):
# gives the Debian package what Debian's policy asks of a package beyond the
# installed files. The manual pages are compressed, and a page that is a link
# becomes a link to the compressed page; the copyright file, the changelog
# and the lintian overrides are added; the programs lose the compiler's
# .comment and .note sections. Other generators get the tree as installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(debian "${CPACK_BYTETOOLS_SOURCE_DIR}/cmake/debian")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# run COMMAND...: runs COMMAND and stops the packing when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

# gzip -n leaves out the name and time, so the same page gives the same bytes.
file(GLOB pages LIST_DIRECTORIES false "${root}/share/man/man*/*")
foreach(page IN LISTS pages)
  if(IS_SYMLINK "${page}")
    file(READ_SYMLINK "${page}" target)
    file(REMOVE "${page}")
    file(CREATE_LINK "${target}.gz" "${page}.gz" SYMBOLIC)
  elseif(NOT page MATCHES "\\.gz$")
    run("${CPACK_BYTETOOLS_GZIP}" -9nf "${page}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${doc}" "${root}/share/lintian/overrides")
file(COPY_FILE "${debian}/copyright" "${doc}/copyright")
run("${CPACK_BYTETOOLS_GZIP}" -9nc "${debian}/changelog" OUTPUT_FILE "${doc}/changelog.gz")
file(COPY_FILE "${debian}/lintian-overrides" "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")

file(GLOB programs LIST_DIRECTORIES false "${root}/bin/*")
foreach(program IN LISTS programs)
  if(NOT IS_SYMLINK "${program}")
    run("${CPACK_BYTETOOLS_OBJCOPY}" --remove-section=.comment --remove-section=.note "${program}")
  endif()
endforeach()
