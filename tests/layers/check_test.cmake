# Runs the layer check over the small tree beside this file and expects exactly the lines below:
# an include upwards, one sideways, one into no layer, a file in no layer and an exception that
# no longer holds. The allowed includes and the exception that holds are not reported.
cmake_minimum_required(VERSION 3.29)
set(here ${CMAKE_CURRENT_LIST_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${here}/tree -DTABLE=${here}/tree/table.cmake
          -P ${here}/../../cmake/check_layers.cmake
  RESULT_VARIABLE status
  ERROR_VARIABLE output)
set(expected
    "src/high/high.hpp: includes src/nowhere/thing.hpp, which lies in no layer"
    "src/left/left.hpp: includes src/right/right.hpp, but right is not below left"
    "src/loose.hpp: lies in no layer"
    "src/low/low.hpp: includes src/high/high.hpp, but high is not below low"
    "src/low/gone.cpp src/high/high.hpp: listed as an exception, but it no longer is one")
string(REGEX MATCHALL "(^|\n)src/[^\n]*" reported "${output}")
list(TRANSFORM reported STRIP)
if(status EQUAL 0 OR NOT reported STREQUAL expected)
  list(JOIN expected "\n" want)
  message(FATAL_ERROR
          "exit status ${status}; expected the lines\n${want}\nbut the check wrote\n${output}")
endif()
