# Debian package of the installed tree: `cpack -G DEB` in the build folder
# writes bytetools_VERSION_ARCH.deb with everything under /usr. In a Windows
# build, `cpack -G ZIP` writes bytetools-VERSION-win64.zip: the programs in
# bin/, the manual pages as text in doc/ and the README as README.txt.
set(BYTETOOLS_MAINTAINER "bytetools maintainers <bytetools@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bytetools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BYTETOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BYTETOOLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console byte tools: escaped text, hex dump, byte compare")
set(CPACK_PACKAGE_DESCRIPTION
    "Four small command-line tools for the bytes of files: vizenc writes
any file as printable escaped text folded at a width, vizdec turns that text
back into the same bytes, hexpeek (also installed as ebcpeek) dumps a file as
hex with addresses and ASCII or EBCDIC characters, and bytematch compares two
files byte by byte and tells the outcome in its exit status.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)

# A package carries the time of its sources, not the time it is packed at,
# so that two builds of the same sources give the same bytes: the time of
# SOURCE_DATE_EPOCH when it is set, else of the last commit, else (outside a
# git checkout, as in a source archive) of the changelog's latest entry.
# cpack passes it on to what it runs (CPackOptions.cmake); a
# SOURCE_DATE_EPOCH set when cpack runs still wins.
include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)
bytetools_source_date(CPACK_BYTETOOLS_SOURCE_DATE_EPOCH)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)

if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Compressed manual pages, the copyright file, the changelog and the
  # lintian overrides are added to the staged tree of the Debian package.
  find_program(BYTETOOLS_GZIP gzip)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianPackage.cmake)
  set(CPACK_BYTETOOLS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_BYTETOOLS_GZIP ${BYTETOOLS_GZIP})
  set(CPACK_BYTETOOLS_OBJCOPY ${CMAKE_OBJCOPY})
  # The package's architecture and its dependencies are found from the
  # programs when they are packed, for the system they are built for: the
  # compiler's target, and for a cross build the libraries of its root:
  # lib, and lib64 where the root has one (mips64el keeps its loader
  # ld.so.1 there).
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE CPACK_BYTETOOLS_TARGET OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_BYTETOOLS_LIBRARY_DIRS)
  if(CMAKE_CROSSCOMPILING)
    foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
      foreach(dir IN ITEMS ${root}/lib ${root}/lib64)
        if(IS_DIRECTORY ${dir})
          list(APPEND CPACK_BYTETOOLS_LIBRARY_DIRS ${dir})
        endif()
      endforeach()
    endforeach()
  endif()
else()
  # Every program in the zip stripped, the copy ebcpeek.exe included.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/WindowsPackage.cmake)
  set(CPACK_BYTETOOLS_STRIP ${CMAKE_STRIP})
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  set(readme ${CMAKE_BINARY_DIR}/README.txt)
  add_custom_command(OUTPUT ${readme}
    COMMAND ${CMAKE_COMMAND} -D IN=${PROJECT_SOURCE_DIR}/README.md -D OUT=${readme}
      -P ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
    VERBATIM)
  add_custom_target(readme_text ALL DEPENDS ${readme})
  install(FILES ${readme} DESTINATION .)
endif()
include(CPack)
