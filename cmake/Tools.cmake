# The tools of the project, each added by one call from its folder:
#
#   bytetools_add_tool(NAME SOURCES source... [LIBRARIES library...] [ALIAS name...])
#
# makes everything a tool needs: the program NAME from SOURCES, linked with
# LIBRARIES (its engine, which the unit tests link as well) and given the
# settings of an installed program (cmake/BuildFlags.cmake: hardening, the
# C++ runtime inside it); its install into the programs' folder, which also
# puts it into the packages; its manual page man/NAME.1, installed as it is
# or, on Windows, as text in doc/; and each ALIAS, another name of the same
# program (a symbolic link, or on Windows, where links are not dependable,
# a copy) with a link to the same page.
#
# The calls make the one list of the tools, written into the build folder
# (tools.txt) once the whole project is read, for the tests, the packages'
# checks and the benchmark: one line a tool, its name and then its other
# names.

if(WIN32)
  find_program(BYTETOOLS_GROFF groff)
  if(NOT BYTETOOLS_GROFF)
    message(STATUS "groff not found: the manual pages are installed as roff text")
  endif()
endif()

function(bytetools_add_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;ALIAS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "bytetools_add_tool(${name} SOURCES source... [LIBRARIES library...] [ALIAS name...])")
  endif()
  set(page ${PROJECT_SOURCE_DIR}/man/${name}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "bytetools_add_tool(${name}): no manual page man/${name}.1")
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} bytetools_flags)
  set_property(TARGET ${name} PROPERTY BYTETOOLS_PROGRAM ON)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(targets ${name})

  foreach(alias IN LISTS arg_ALIAS)
    set(file ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${alias}${CMAKE_EXECUTABLE_SUFFIX})
    if(WIN32)
      set(command copy $<TARGET_FILE:${name}> ${file})
    else()
      set(command create_symlink $<TARGET_FILE_NAME:${name}> ${file})
    endif()
    add_custom_command(OUTPUT ${file}
      COMMAND ${CMAKE_COMMAND} -E ${command}
      DEPENDS ${name}
      COMMENT "Making ${alias} from ${name}"
      VERBATIM)
    add_custom_target(${alias}_link ALL DEPENDS ${file})
    # A symbolic link installs as the link it is, to the program beside it.
    install(PROGRAMS ${file} DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND targets ${alias}_link)
  endforeach()

  # The pages are made in the build folder and installed from there, links
  # as links, so that DESTDIR and --prefix apply to them and they appear in
  # install_manifest.txt like every other installed file.
  set(man ${CMAKE_BINARY_DIR}/man)
  if(WIN32)
    add_custom_command(OUTPUT ${man}/${name}.txt
      COMMAND ${CMAKE_COMMAND} -D IN=${page} -D OUT=${man}/${name}.txt
        -D GROFF=${BYTETOOLS_GROFF} -P ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
      VERBATIM)
    add_custom_target(${name}_manual ALL DEPENDS ${man}/${name}.txt)
    install(FILES ${man}/${name}.txt DESTINATION doc)
  else()
    configure_file(${page} ${man}/${name}.1 COPYONLY)
    set(pages ${man}/${name}.1)
    foreach(alias IN LISTS arg_ALIAS)
      file(CREATE_LINK ${name}.1 ${man}/${alias}.1 SYMBOLIC)
      list(APPEND pages ${man}/${alias}.1)
    endforeach()
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  # For the test program, which runs the programs and links their engines.
  set_property(GLOBAL APPEND PROPERTY BYTETOOLS_PROGRAMS ${targets})
  set_property(GLOBAL APPEND PROPERTY BYTETOOLS_LIBRARIES ${arg_LIBRARIES})
  list(JOIN arg_ALIAS " " aliases)
  string(STRIP "${name} ${aliases}" line)
  set_property(GLOBAL APPEND PROPERTY BYTETOOLS_TOOL_LIST "${line}")
endfunction()

function(bytetools_write_tool_list file)
  get_property(lines GLOBAL PROPERTY BYTETOOLS_TOOL_LIST)
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n")
endfunction()
cmake_language(DEFER CALL bytetools_write_tool_list ${CMAKE_BINARY_DIR}/tools.txt)
