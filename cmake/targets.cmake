# How libraries and their tests are declared. Sources are found by folder, so adding a file needs no
# change to any CMakeLists.txt.

find_package(PkgConfig REQUIRED)
find_package(Boost 1.88 REQUIRED CONFIG COMPONENTS json)
find_package(GTest REQUIRED CONFIG)
include(GoogleTest)

# One precompiled header for each family of targets: standard, test.
function(zarno_precompiled_header name)
  set(empty ${PROJECT_BINARY_DIR}/precompiled/${name}.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "")
  add_library(precompiled_${name} OBJECT ${empty})
  target_precompile_headers(precompiled_${name} PRIVATE
                            ${PROJECT_SOURCE_DIR}/cmake/precompiled/${name}.hpp)
  target_link_libraries(precompiled_${name} PRIVATE ${ARGN})
endfunction()

zarno_precompiled_header(standard Boost::json)
zarno_precompiled_header(test Boost::json GTest::gmock)

# Links the target with the named pkg-config modules.
function(zarno_use_packages target visibility)
  foreach(module IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER ${module} name)
    if(NOT TARGET PkgConfig::${name})
      pkg_check_modules(${name} REQUIRED QUIET IMPORTED_TARGET GLOBAL ${module})
    endif()
    target_link_libraries(${target} ${visibility} PkgConfig::${name})
  endforeach()
endfunction()

# Gives the target a header for each data file: "a/b/schema.sql.hpp" defines the constant
# `embedded::schema_sql`, a std::string_view that is followed by a NUL.
function(zarno_embed target)
  foreach(file IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH file NORMALIZE)
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    set(header ${PROJECT_BINARY_DIR}/embedded/${relative}.hpp)
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${header}
              -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
      DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
      COMMENT "Embedding ${relative}")
    target_sources(${target} PRIVATE ${header})
  endforeach()
endfunction()

# zarno_embed_packed(target HEADER FILES...)
# Embeds the files as one gzip stream of a JSON array of their contents (each file must be one JSON
# value), in the header embedded/HEADER.hpp as the constant named after HEADER's file name.
function(zarno_embed_packed target header)
  set(files ${ARGN})
  list(TRANSFORM files PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(JOIN files "|" joined)
  set(output ${PROJECT_BINARY_DIR}/embedded/${header}.hpp)
  cmake_path(GET header FILENAME name)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUTS=${joined} -DOUTPUT=${output} -DNAME=${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/pack.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/pack.cmake ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Packing ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# Adds the sources below the folder, and embeds the data files that lie among them.
function(zarno_add_folder target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB_RECURSE data CONFIGURE_DEPENDS
       ${folder}/*.sql ${folder}/*.json ${folder}/*.css ${folder}/*.js ${folder}/*.txt
       ${folder}/*.html ${folder}/*.xml)
  list(FILTER data EXCLUDE REGEX "/CMakeLists.txt$")
  # A folder named "grammars" is packed by its library (see zarno_embed_packed).
  list(FILTER data EXCLUDE REGEX "/grammars/")
  target_sources(${target} PRIVATE ${sources})
  zarno_embed(${target} ${data})
endfunction()

# zarno_library(NAME FOLDERS ... [USES targets ...] [PACKAGES pkg-config modules ...]
#               [PRECOMPILED family])
# The packages' headers are for the library's own sources; they are not passed on to its users.
function(zarno_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRECOMPILED" "FOLDERS;USES;PACKAGES")
  if(NOT arg_PRECOMPILED)
    set(arg_PRECOMPILED standard)
  endif()
  add_library(${name} STATIC)
  foreach(folder IN LISTS arg_FOLDERS)
    zarno_add_folder(${name} ${folder})
  endforeach()
  target_link_libraries(${name} PUBLIC ${arg_USES})
  zarno_use_packages(${name} PRIVATE ${arg_PACKAGES})
  target_precompile_headers(${name} REUSE_FROM precompiled_${arg_PRECOMPILED})
endfunction()

# zarno_tests(PREFIX USES targets ...)
# Makes the program PREFIX_FOLDER_test from each folder of ./tests. The folder "support" becomes the
# library PREFIX_test_support instead, for these tests and for those of the libraries above.
function(zarno_tests prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/tests tests/*.cpp)
  list(TRANSFORM sources REPLACE "/.*" "" OUTPUT_VARIABLE folders)
  list(REMOVE_DUPLICATES folders)
  # A folder with a CMakeLists.txt of its own builds something else, such as a program that the
  # tests start.
  foreach(folder IN LISTS folders)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${folder}/CMakeLists.txt)
      list(REMOVE_ITEM folders ${folder})
      add_subdirectory(tests/${folder})
    endif()
  endforeach()

  set(support ${prefix}_test_support)
  if("support" IN_LIST folders)
    list(REMOVE_ITEM folders support)
    zarno_library(${support} FOLDERS tests/support USES ${arg_USES} GTest::gmock PRECOMPILED test)
  else()
    add_library(${support} INTERFACE)
    target_link_libraries(${support} INTERFACE ${arg_USES} GTest::gmock)
  endif()

  foreach(folder IN LISTS folders)
    zarno_test_program(${prefix} ${folder} tests/${folder} USES ${support})
  endforeach()
endfunction()

# A test that starts the whole program runs it on a desktop of its own: an X server, a window
# manager, an accessibility bus, the demo service and the program, each busy at once. Two thirds
# of the cores run as many desktops as the machine keeps responsive; with more, a walk of a window
# over the accessibility bus takes longer than a notice stays on screen. The test presets hand
# this file to ctest, which runs no more such tests at once and fills the other cores with the
# rest.
cmake_host_system_information(RESULT zarno_cores QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR zarno_desktops "${zarno_cores} * 2 / 3")
if(zarno_desktops LESS 1)
  set(zarno_desktops 1)
endif()
file(WRITE ${PROJECT_BINARY_DIR}/desktops.json
     "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"desktops\": "
     "[{\"id\": \"0\", \"slots\": ${zarno_desktops}}]}]}\n")

# zarno_test_program(PREFIX FOLDER DIRECTORY USES targets ... [TIMEOUT seconds] [DESKTOP])
# Makes the program PREFIX_FOLDER_test from the sources below DIRECTORY, linked with the targets
# and the test main; its tests are listed as PREFIX.FOLDER.<suite>.<test>. TIMEOUT gives each of
# them longer than the presets' own limit; DESKTOP says that each starts the whole program on a
# desktop of its own.
function(zarno_test_program prefix folder directory)
  cmake_parse_arguments(PARSE_ARGV 3 arg "DESKTOP" "TIMEOUT" "USES")
  set(properties)
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_DESKTOP)
    list(APPEND properties RESOURCE_GROUPS desktops:1)
  endif()
  if(properties)
    list(PREPEND properties PROPERTIES)
  endif()
  set(program ${prefix}_${folder}_test)
  add_executable(${program})
  zarno_add_folder(${program} ${directory})
  target_link_libraries(${program} PRIVATE ${arg_USES} GTest::gmock_main)
  target_precompile_headers(${program} REUSE_FROM precompiled_test)
  gtest_discover_tests(${program} TEST_PREFIX ${prefix}.${folder}. NO_PRETTY_VALUES
                       DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} ${properties})
endfunction()

# The MIME types that an asset table serves, by file extension; any other file is served as
# "application/octet-stream".
set(zarno_asset_types
    html=text/html css=text/css js=text/javascript mjs=text/javascript json=application/json
    svg=image/svg+xml txt=text/plain png=image/png ico=image/x-icon webp=image/webp)

# zarno_asset_table(NAME FOLDER folder NAMESPACE namespace)
# Makes the library NAME with the table of every file below the folder: its path below the folder
# with a leading "/", its bytes and its MIME type, in path order. The generated header
# "<folder>/asset_table.hpp" declares `namespace::asset_table()`. Files added or removed are found
# again at the next build; the bytes are embedded when a file changes.
function(zarno_asset_table name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER;NAMESPACE" "")
  set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${arg_FOLDER})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*)
  list(SORT files)
  cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE base)
  set(generated ${PROJECT_BINARY_DIR}/embedded/${base})

  set(includes "")
  set(records "")
  set(headers "")
  set(names "")
  foreach(file IN LISTS files)
    string(MAKE_C_IDENTIFIER "asset_${file}" constant)
    if(constant IN_LIST names)
      message(FATAL_ERROR "${base}/${file}: another asset has the same constant name ${constant}")
    endif()
    list(APPEND names ${constant})
    set(header ${generated}/asset_table/${file}.hpp)
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${folder}/${file} -DOUTPUT=${header} -DNAME=${constant}
              -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
      DEPENDS ${folder}/${file} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
      COMMENT "Embedding ${base}/${file}")
    list(APPEND headers ${header})

    set(type application/octet-stream)
    cmake_path(GET file EXTENSION LAST_ONLY extension)
    string(REGEX REPLACE "^\\." "" extension "${extension}")
    foreach(pair IN LISTS zarno_asset_types)
      if(pair MATCHES "^${extension}=(.*)$" AND NOT extension STREQUAL "")
        set(type ${CMAKE_MATCH_1})
      endif()
    endforeach()
    string(REPLACE "\\" "\\\\" literal "/${file}")
    string(REPLACE "\"" "\\\"" literal "${literal}")
    string(APPEND includes "#include \"${base}/asset_table/${file}.hpp\"\n")
    string(APPEND records "    {\"${literal}\", embedded::${constant}, \"${type}\"},\n")
  endforeach()

  if(records STREQUAL "")
    set(body "std::span<const ravu::asset::EmbeddedAsset> asset_table() { return {}; }")
  else()
    set(body "namespace {
constexpr ravu::asset::EmbeddedAsset table[] = {
${records}};
}  // namespace

std::span<const ravu::asset::EmbeddedAsset> asset_table() { return table; }")
  endif()
  file(CONFIGURE OUTPUT ${generated}/asset_table.hpp CONTENT "#pragma once
#include <span>
#include \"ravu/core/assets/embedded.hpp\"
namespace ${arg_NAMESPACE} {
// Every file of ${base}/, in path order.
std::span<const ravu::asset::EmbeddedAsset> asset_table();
}
")
  file(CONFIGURE OUTPUT ${generated}/asset_table.cpp CONTENT "#include \"${base}/asset_table.hpp\"
${includes}
namespace ${arg_NAMESPACE} {
${body}
}
")
  add_library(${name} STATIC ${generated}/asset_table.cpp ${headers})
  target_link_libraries(${name} PUBLIC ravu_core)
endfunction()
