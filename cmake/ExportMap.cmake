# SPDX-License-Identifier: ISC
# The exported names of a shared object are written down once, in a list
# under abi/ that the ELF and manual checks read too; the linker's version
# script is made from it. Without NODE the script is anonymous and defines
# no symbol versions; with it, every export carries that version.
#   velquarin_export_map(TARGET name LIST file [NODE version] OUTPUT var)
function(velquarin_export_map)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;LIST;NODE;OUTPUT" "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_LIST})
  file(STRINGS ${arg_LIST} exports REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
  if(NOT exports)
    message(FATAL_ERROR "no exported names in ${arg_LIST}")
  endif()
  file(RELATIVE_PATH list_name ${PROJECT_SOURCE_DIR} ${arg_LIST})
  set(map "/* Made from ${list_name} by cmake/ExportMap.cmake. */\n${arg_NODE} {\n  global:\n")
  foreach(name IN LISTS exports)
    string(APPEND map "    ${name};\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")
  set(map_file ${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}.map)
  # Written only when it changes, so a new configure does not relink.
  file(CONFIGURE OUTPUT ${map_file} CONTENT "${map}")
  target_link_options(${arg_TARGET} PRIVATE -Wl,--version-script=${map_file})
  set_property(TARGET ${arg_TARGET} APPEND PROPERTY LINK_DEPENDS ${map_file})
  set(${arg_OUTPUT} ${map_file} PARENT_SCOPE)
endfunction()
