# SPDX-License-Identifier: ISC
# Install rules: the headers, the two shared objects, a pkg-config file for
# each, a CMake package (find_package(velquarin) -> velquarin::velquarin
# and velquarin::web) and the manual.
# Included from the top-level CMakeLists.txt after the library target.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# In-tree users (add_subdirectory) spell the target as installed users do.
add_library(velquarin::velquarin ALIAS velquarin)
add_library(velquarin::web ALIAS velquarin-web)
set_target_properties(velquarin-web PROPERTIES EXPORT_NAME web)

install(TARGETS velquarin velquarin-web velquarin_glib EXPORT velquarinTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Every public header: velquarin.h, the companion's velquarin-web.h and
# the header-only C++ interface velquarin.hpp over both.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# ---- CMake package ----------------------------------------------------------

set(VELQUARIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velquarin)
install(EXPORT velquarinTargets NAMESPACE velquarin:: DESTINATION ${VELQUARIN_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velquarinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velquarinConfig.cmake
  INSTALL_DESTINATION ${VELQUARIN_CMAKE_DIR})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velquarinConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velquarinConfig.cmake
  ${PROJECT_BINARY_DIR}/velquarinConfigVersion.cmake
  DESTINATION ${VELQUARIN_CMAKE_DIR})

# ---- pkg-config -------------------------------------------------------------

# The prefix is filled in when installing, not when configuring, so that
# `cmake --install --prefix DIR` writes a file that points into DIR.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VELQUARIN_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(VELQUARIN_PC_LIBDIR "\${exec_prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VELQUARIN_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VELQUARIN_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(VELQUARIN_PC_PREFIX "@VELQUARIN_PC_PREFIX@")
foreach(module IN ITEMS velquarin velquarin-web)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${module}.pc.in
    ${PROJECT_BINARY_DIR}/${module}.pc.unprefixed @ONLY)
  install(CODE "
    set(VELQUARIN_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/${module}.pc.unprefixed\"
      \"${PROJECT_BINARY_DIR}/${module}.pc\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/${module}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# ---- Manual -----------------------------------------------------------------
# The man pages, and in the documentation directory the same pages as HTML
# (when mandoc is installed) and the example programs with the server
# snippets they are deployed with.

# Every name in a page's NAME section gets a link to that page, so that
# `man cgi_request_read_restricted` finds cgi_request_read(3).
file(GLOB VELQUARIN_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/man3/*.3)
set(VELQUARIN_MAN_LINKS)
foreach(page IN LISTS VELQUARIN_MAN_PAGES)
  get_filename_component(page_file ${page} NAME)
  get_filename_component(page_name ${page} NAME_WLE) # velquarin.hpp.3 is velquarin.hpp's
  file(READ ${page} text)
  string(FIND "${text}" "\n.Sh SYNOPSIS" synopsis)
  string(SUBSTRING "${text}" 0 ${synopsis} name_section)
  # A name may hold '-' (velquarin-multipart.hpp); cut there, it would be
  # another page's name, and its link would replace that page.
  string(REGEX MATCHALL "\n\\.Nm [A-Za-z_0-9.:-]+" name_lines "${name_section}")
  foreach(line IN LISTS name_lines)
    string(REGEX REPLACE "^\n\\.Nm " "" name "${line}")
    if(NOT name STREQUAL page_name AND EXISTS ${PROJECT_SOURCE_DIR}/man/man3/${name}.3)
      message(FATAL_ERROR "${page_file} names ${name}, which has a page of its own")
    endif()
    if(NOT name STREQUAL page_name)
      set(link ${PROJECT_BINARY_DIR}/man3/${name}.3)
      file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man3)
      file(CREATE_LINK ${page_file} ${link} SYMBOLIC)
      list(APPEND VELQUARIN_MAN_LINKS ${link})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES VELQUARIN_MAN_LINKS)
install(FILES ${VELQUARIN_MAN_PAGES} ${VELQUARIN_MAN_LINKS}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
# The guide, velquarin(7): serving, deploying, the users' questions.
file(GLOB VELQUARIN_GUIDE_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/man7/*.7)
install(FILES ${VELQUARIN_GUIDE_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)
list(APPEND VELQUARIN_MAN_PAGES ${VELQUARIN_GUIDE_PAGES})

find_program(VELQUARIN_MANDOC mandoc)
if(VELQUARIN_MANDOC)
  list(SORT VELQUARIN_MAN_PAGES)
  set(VELQUARIN_HTML_DIR ${PROJECT_BINARY_DIR}/html)
  add_custom_command(OUTPUT ${VELQUARIN_HTML_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${VELQUARIN_MANDOC} -DOUTPUT_DIR=${VELQUARIN_HTML_DIR}
            "-DPAGES=${VELQUARIN_MAN_PAGES}" -P ${CMAKE_CURRENT_LIST_DIR}/html_manual.cmake
    DEPENDS ${VELQUARIN_MAN_PAGES} ${CMAKE_CURRENT_LIST_DIR}/html_manual.cmake
    COMMENT "HTML manual from the man pages" VERBATIM)
  add_custom_target(html_manual ALL DEPENDS ${VELQUARIN_HTML_DIR}/index.html)
  install(DIRECTORY ${VELQUARIN_HTML_DIR}/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html)
else()
  message(STATUS "HTML manual skipped: mandoc not found")
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.c" PATTERN "*.cpp" PATTERN "*.h" PATTERN "README*")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/deploy/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/deploy)
