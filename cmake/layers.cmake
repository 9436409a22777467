# zarno_layers(BASE folder LAYERS folder=target ... [EXCEPTIONS "file header" ...])
# Declares the folders below BASE as layers, each built by its target: a file of a layer may include
# from its own folder and from the folders of the layers that its target links, directly or not,
# and from no other folder below BASE. An exception names one file and one header that it includes
# against that rule; an exception that no longer holds is an error too, so the list stays true.
# What a target links is read when this is called: a link added later, for an exception, lets no
# other include through.
# Every build of a layer's target checks the includes first (cmake/check_layers.cmake), and so
# does the test NAME.layers.IncludesPointDown.
function(zarno_layers name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASE" "LAYERS;EXCEPTIONS")
  set(folders)
  set(table "")
  foreach(pair IN LISTS arg_LAYERS)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 folder)
    list(GET pair 1 target)
    list(APPEND folders ${folder})
    set(layer_of_${target} ${folder})
  endforeach()
  foreach(pair IN LISTS arg_LAYERS)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 folder)
    list(GET pair 1 target)
    zarno_linked_targets(${target} linked)
    set(uses)
    foreach(other IN LISTS linked)
      if(DEFINED layer_of_${other} AND NOT layer_of_${other} STREQUAL folder)
        list(APPEND uses ${layer_of_${other}})
      endif()
    endforeach()
    list(SORT uses)
    string(APPEND table "set(uses_${folder} \"${uses}\")\n")
  endforeach()
  set(table_file ${PROJECT_BINARY_DIR}/layers/${name}.cmake)
  file(CONFIGURE OUTPUT ${table_file} CONTENT "set(base \"${arg_BASE}\")
set(folders \"${folders}\")
${table}set(exceptions \"${arg_EXCEPTIONS}\")
")

  set(check ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DTABLE=${table_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${arg_BASE}/*.cpp
       ${PROJECT_SOURCE_DIR}/${arg_BASE}/*.hpp)
  set(stamp ${PROJECT_BINARY_DIR}/layers/${name}.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${check}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${table_file} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes of the layers of ${arg_BASE}/"
    VERBATIM)
  add_custom_target(${name}_layers DEPENDS ${stamp})
  foreach(pair IN LISTS arg_LAYERS)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 1 target)
    add_dependencies(${target} ${name}_layers)
  endforeach()
  add_test(NAME ${name}.layers.IncludesPointDown COMMAND ${check})
endfunction()

# The targets that `target` links, directly or through the targets it links, by name.
function(zarno_linked_targets target out)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(direct ${current} LINK_LIBRARIES)
    get_target_property(passed ${current} INTERFACE_LINK_LIBRARIES)
    set(linked)
    foreach(list IN ITEMS direct passed)
      if(${list})
        list(APPEND linked ${${list}})
      endif()
    endforeach()
    foreach(other IN LISTS linked)
      if(TARGET ${other} AND NOT other IN_LIST seen)
        list(APPEND seen ${other})
        list(APPEND pending ${other})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
