# The channel-kind table is held to its rows at compile time: a copy of
# src/runtime/channel_kind_table.cpp with one change is compiled, and the change must decide it.
#
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<checkout> -DWORK_DIR=<dir> -DCHANGE=<none|row|field>
#         -P channel_kind_rows.cmake
#
# none: the table as it is builds; row: a row deleted does not; field: an operation left out
# of a row does not. Each refusal must be the table's own check, not some other error.
cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE_DIR}/src/runtime/channel_kind_table.cpp text)
set(changes_none "")
set(changes_row "    serial_row\\(com4, \"COM4:\"\\),\n")
set(changes_field "     \\.write_line_end = screen_write_line_end,\n")
# The table's own refusal of each change: its size check, or an operation without a default.
set(refusals_row "one row per channel kind")
set(refusals_field "ChannelOperation")
if(NOT DEFINED changes_${CHANGE})
  message(FATAL_ERROR "unknown change '${CHANGE}'")
endif()

set(changed "${text}")
if(NOT CHANGE STREQUAL "none")
  string(REGEX REPLACE "${changes_${CHANGE}}" "" changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "the table no longer holds the line this check deletes: ${changes_${CHANGE}}")
  endif()
endif()

set(copy ${WORK_DIR}/channel_kind_table_${CHANGE}.cpp)
file(WRITE ${copy} "${changed}")
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SOURCE_DIR}/src ${copy}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(CHANGE STREQUAL "none")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the table as it is does not build:\n${errors}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "the table builds after the change '${CHANGE}'")
elseif(NOT errors MATCHES "${refusals_${CHANGE}}")
  message(FATAL_ERROR "the change '${CHANGE}' fails for another reason:\n${errors}")
else()
  message(STATUS "refused as it should be: ${CHANGE}")
endif()
