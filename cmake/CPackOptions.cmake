# Read by cpack before it packs with each generator (CPACK_PROJECT_CONFIG_FILE):
# the time of the sources, as SOURCE_DATE_EPOCH, for cpack's own archives and
# for the programs it runs on the staged tree.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_BYTETOOLS_SOURCE_DATE_EPOCH}")
endif()
