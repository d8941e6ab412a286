# bytetools_source_date(VAR): the time of the sources in seconds since 1970
# (UTC): SOURCE_DATE_EPOCH when it is set, else the committer time of the
# last commit when the sources are a git checkout, else the time of the
# latest entry of cmake/debian/changelog.
function(bytetools_source_date var)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: $ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(${var} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()

  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0 AND time MATCHES "^[0-9]+$")
      set(${var} "${time}" PARENT_SCOPE)
      return()
    endif()
  endif()

  # The trailer of the first entry: " -- NAME <MAIL>  Tue, 22 Dec 2026 12:00:00 +0000".
  file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" trailer
    REGEX "^ -- .*  [A-Z][a-z][a-z], " LIMIT_COUNT 1)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "No date in the latest entry of cmake/debian/changelog: ${trailer}")
  endif()
  set(d ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} m)
  set(y ${CMAKE_MATCH_3})
  math(EXPR seconds "((${CMAKE_MATCH_4}) * 60 + (${CMAKE_MATCH_5})) * 60 + (${CMAKE_MATCH_6})")
  math(EXPR offset "${CMAKE_MATCH_7}((${CMAKE_MATCH_8}) * 60 + (${CMAKE_MATCH_9})) * 60")
  # Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
  # counted in years that begin on 1 March, so that the leap day is last.
  math(EXPR m "${m} + 1")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${m} + 2) / 5 + ${d} - 1")
  math(EXPR days "${era} * 146097 + ${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy} - 719468")
  math(EXPR time "${days} * 86400 + ${seconds} - (${offset})")
  set(${var} "${time}" PARENT_SCOPE)
endfunction()
