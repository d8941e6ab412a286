# Run by CPack on the staged tree before it is packed (CPACK_PRE_BUILD_SCRIPTS):
# gives the Debian package what Debian's policy asks of a package beyond the
# installed files. The manual pages are compressed, and a page that is a link
# becomes a link to the compressed page; the copyright file, the changelog
# and the lintian overrides are added; the programs lose the compiler's
# .comment and .note sections. The package's architecture and dependencies
# are found from the programs as they are packed. Other generators get the
# tree as installed.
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

# run_output(VAR COMMAND...): runs COMMAND and puts what it writes in VAR.
function(run_output var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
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

# Debian's name for the architecture the programs are built for, and the
# packages they need there, from dpkg-shlibdeps, which reads the libraries
# each program loads (for a cross build, those of the target under its
# root) and the versions of their symbols it uses.
run_output(arch dpkg-architecture -t "${CPACK_BYTETOOLS_TARGET}" -qDEB_HOST_ARCH)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${arch}")
set(shlibdeps "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${shlibdeps}")
file(WRITE "${shlibdeps}/debian/control" "")
set(search)
foreach(dir IN LISTS CPACK_BYTETOOLS_LIBRARY_DIRS)
  list(APPEND search "-l${dir}")
endforeach()
set(elf)
foreach(program IN LISTS programs)
  if(NOT IS_SYMLINK "${program}")
    list(APPEND elf "${program}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${arch} dpkg-shlibdeps -O ${search} -e ${elf}
  WORKING_DIRECTORY "${shlibdeps}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT out MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies (${status}): ${out}\n${err}\n"
    "The programs of a package load the system's C library (for a cross build: -DBYTETOOLS_CROSS_STATIC=OFF).")
endif()
# The libraries of a cross root belong to Debian's cross packages, which
# name the packages of the target with its architecture (libc6:arm64); on
# the target, where the package is installed, that is the package itself.
string(REGEX REPLACE ":${arch}( |,|$)" "\\1" depends "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
