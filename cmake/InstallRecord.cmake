# The record of installed files behind the uninstall target (see
# Uninstall.cmake). Included by the install step, which calls
# bytetools_record_install; run with -P, it uninstalls:
#   cmake -D BYTETOOLS_INSTALL_RECORD=FILE -P InstallRecord.cmake
#
# The entries are held as entry_count, entry_path_N and entry_mark_N rather
# than in lists, whose items cannot hold every name (an unmatched bracket
# joins an item to the next).
cmake_policy(VERSION 3.21)

# mark_of(PATH VAR): what PATH is now: "link:TARGET", "sha256:HASH", or
# empty when it is missing or not a file.
function(mark_of path var)
  if(IS_SYMLINK "${path}")
    file(READ_SYMLINK "${path}" target)
    set(${var} "link:${target}" PARENT_SCOPE)
  elseif(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    file(SHA256 "${path}" hash)
    set(${var} "sha256:${hash}" PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# installed(PATH MARK): one line of the record; adds an entry.
function(installed path mark)
  math(EXPR n "${entry_count} + 1")
  set(entry_count ${n} PARENT_SCOPE)
  set(entry_path_${n} "${path}" PARENT_SCOPE)
  set(entry_mark_${n} "${mark}" PARENT_SCOPE)
endfunction()

# bracket(TEXT VAR): TEXT as a bracket argument that holds it unchanged.
function(bracket text var)
  set(eq "")
  while(text MATCHES "]${eq}]" OR text MATCHES "]${eq}$")
    string(APPEND eq "=")
  endwhile()
  set(${var} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

# write_record(): writes the entries with a path back, replacing the record
# in one step; with none left, removes it.
function(write_record)
  set(text "")
  set(i 1)
  while(i LESS_EQUAL entry_count)
    if(NOT entry_path_${i} STREQUAL "")
      bracket("${entry_path_${i}}" path)
      bracket("${entry_mark_${i}}" mark)
      string(APPEND text "installed(${path} ${mark})\n")
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  if(text STREQUAL "")
    file(REMOVE "${BYTETOOLS_INSTALL_RECORD}")
  else()
    file(WRITE "${BYTETOOLS_INSTALL_RECORD}.new"
      "# Files installed from this build folder, for its uninstall target.\n${text}")
    file(RENAME "${BYTETOOLS_INSTALL_RECORD}.new" "${BYTETOOLS_INSTALL_RECORD}")
  endif()
endfunction()

# bytetools_record_install(FILES): adds the files just installed, given as
# the install step's manifest, to the record. The manifest joins the names
# with semicolons, which a name may hold as well: pieces are joined again
# until they name a file that is there.
function(bytetools_record_install files)
  # CPack runs the install step itself, not as a script: a package's staged
  # tree is not recorded, whatever the generator.
  if(NOT DEFINED CMAKE_SCRIPT_MODE_FILE)
    return()
  endif()
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "Staged install under DESTDIR: not recorded for uninstall")
    return()
  endif()
  set(entry_count 0)
  if(EXISTS "${BYTETOOLS_INSTALL_RECORD}")
    include("${BYTETOOLS_INSTALL_RECORD}")
  endif()
  set(old_count ${entry_count})

  set(pieces 0)
  string(APPEND files ";")
  while(NOT files STREQUAL "")
    string(FIND "${files}" ";" at)
    math(EXPR pieces "${pieces} + 1")
    string(SUBSTRING "${files}" 0 ${at} piece_${pieces})
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${files}" ${at} -1 files)
  endwhile()

  set(first 1)
  while(first LESS_EQUAL pieces)
    set(path "${piece_${first}}")
    set(last ${first})
    while(1)
      mark_of("${path}" mark)
      if(NOT mark STREQUAL "" OR last EQUAL pieces)
        break()
      endif()
      math(EXPR last "${last} + 1")
      string(APPEND path ";${piece_${last}}")
    endwhile()
    if(mark STREQUAL "")
      math(EXPR first "${first} + 1")
      continue()
    endif()
    math(EXPR first "${last} + 1")
    # A file installed again is recorded once, as it is now.
    set(i 1)
    while(i LESS_EQUAL old_count)
      if(entry_path_${i} STREQUAL path)
        set(entry_path_${i} "")
      endif()
      math(EXPR i "${i} + 1")
    endwhile()
    installed("${path}" "${mark}")
  endwhile()
  write_record()
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()

if(NOT EXISTS "${BYTETOOLS_INSTALL_RECORD}")
  message(STATUS "Nothing to uninstall: no install from this build folder is recorded")
  return()
endif()
set(entry_count 0)
include("${BYTETOOLS_INSTALL_RECORD}")
set(i 0)
while(i LESS entry_count)
  math(EXPR i "${i} + 1")
  set(path "${entry_path_${i}}")
  mark_of("${path}" now)
  if(now STREQUAL "")
    message(STATUS "Already gone: ${path}")
  elseif(NOT now STREQUAL entry_mark_${i})
    message(STATUS "Changed since it was installed, left in place: ${path}")
  else()
    message(STATUS "Uninstalling: ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(SEND_ERROR "Cannot remove ${path}")
      continue()
    endif()
  endif()
  # Only a file that could not be removed stays in the record.
  set(entry_path_${i} "")
endwhile()
write_record()
