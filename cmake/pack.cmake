# Writes the header OUTPUT holding, as the constant NAME, the gzip stream of a JSON array whose
# elements are the contents of the files INPUTS (separated by "|", each one JSON value), in order.
set(joined "[")
set(separator "")
string(REPLACE "|" ";" inputs "${INPUTS}")
foreach(input IN LISTS inputs)
  file(READ ${input} content)
  string(APPEND joined "${separator}${content}")
  set(separator ",")
endforeach()
string(APPEND joined "]")
cmake_path(GET OUTPUT PARENT_PATH folder)
set(json ${folder}/${NAME}.json)
file(WRITE ${json} "${joined}")
# MTIME keeps the stream the same for the same contents.
file(ARCHIVE_CREATE OUTPUT ${json}.gz PATHS ${json} FORMAT raw COMPRESSION GZip MTIME 0)
set(INPUT ${json}.gz)
include(${CMAKE_CURRENT_LIST_DIR}/embed.cmake)
