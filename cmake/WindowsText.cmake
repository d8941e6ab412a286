# Writes a text file for Windows readers: IN as it is, or rendered as plain
# text with GROFF when that is given (a manual page), with every line ending
# in carriage return and line feed.
#   cmake -D IN=FILE -D OUT=FILE [-D GROFF=PROGRAM] -P WindowsText.cmake
if(GROFF)
  execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou "${IN}"
    OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff failed on ${IN}")
  endif()
else()
  file(READ "${IN}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
