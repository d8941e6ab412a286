# `cmake --build BUILD --target uninstall` removes what `cmake --install`
# put in place from this build folder, and nothing else.
#
# Each install records the files it wrote in install_record.cmake in the
# build folder, each with the SHA-256 of its contents or, for a link, its
# target; a later install adds to the record and renews the entries of the
# files it wrote again. A staged install (DESTDIR set) and CPack's installs
# are not recorded, since their files are moved elsewhere or packed. The
# uninstall removes each recorded file that is still as it was installed,
# and leaves a file that has changed since in place with a message. Names
# are kept as bracket arguments, so that blanks, quotes, brackets and
# semicolons in them do no harm.
#
# Included last by the top-level CMakeLists.txt, so that its install step
# runs after every other and sees all the files installed.
set(BYTETOOLS_INSTALL_RECORD ${CMAKE_BINARY_DIR}/install_record.cmake)
install(CODE "set(BYTETOOLS_INSTALL_RECORD [==[${BYTETOOLS_INSTALL_RECORD}]==])
include([==[${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake]==])
bytetools_record_install(\"\${CMAKE_INSTALL_MANIFEST_FILES}\")")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -D BYTETOOLS_INSTALL_RECORD=${BYTETOOLS_INSTALL_RECORD}
    -P ${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake
  COMMENT "Removing the files installed from this build folder"
  VERBATIM)
