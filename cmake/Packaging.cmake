# Debian package of the installed tree: `cpack -G DEB` in the build folder
# writes bytetools_VERSION_ARCH.deb with everything under /usr.
set(BYTETOOLS_MAINTAINER "bytetools maintainers <bytetools@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bytetools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BYTETOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BYTETOOLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console byte tools: escaped text, hex dump, byte compare")
set(CPACK_PACKAGE_DESCRIPTION
    "Four small command-line tools in the classic console style: vizenc writes
any file as printable escaped text folded at a width, vizdec turns that text
back into the same bytes, hexpeek (also installed as ebcpeek) dumps a file as
hex with addresses and ASCII or EBCDIC characters, and bytematch compares two
files byte by byte and tells the outcome in its exit status.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# Compressed manual pages, the copyright file, the changelog and the lintian
# overrides are added to the staged tree of the Debian package only.
find_program(BYTETOOLS_GZIP gzip)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianPackage.cmake)
set(CPACK_BYTETOOLS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_BYTETOOLS_GZIP ${BYTETOOLS_GZIP})
set(CPACK_BYTETOOLS_OBJCOPY ${CMAKE_OBJCOPY})
include(CPack)
