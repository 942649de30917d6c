# SPDX-License-Identifier: ISC
# The static archive of a shared library target, for programs linked with
# -static-pie (or any program that wants the code inside it):
#
#   velquarin_static_archive(<target> EXPORTS <list-file>)
#
# makes the target <target>_static, file lib<output name>.a, exported as
# velquarin::<export name>_static, installed beside the shared object. It
# holds the shared library's own objects, the same compile with the same
# flags and hardening, prelinked into ONE relocatable object in which only
# the names of <list-file> (one a line, # comments) stay global: no
# internal name of the library can clash with a program's own or with the
# same internal name in another of our archives. Its link interface is the
# shared target's, each library in it replaced by its archive (velquarin by
# velquarin_static, GLib by GLib's static link flags).
#
# The target's property VELQUARIN_PRELINKED_WHOLE names the prelinked object
# before its names were made local (the clash test's control).
include_guard(GLOBAL)
include(GNUInstallDirs)
set(velquarin_static_archive_dir ${CMAKE_CURRENT_LIST_DIR})

# What CMake adds to the compiler's own command lines for a cross
# toolchain (clang's --target, a --sysroot, the toolchain's flags), for the
# commands that call the compiler driver themselves; and the linker that
# toolchain asks for (VELQUARIN_LINKER_FLAGS, say -fuse-ld=lld).
set(VELQUARIN_C_DRIVER_FLAGS)
if(CMAKE_C_COMPILER_TARGET)
  list(APPEND VELQUARIN_C_DRIVER_FLAGS ${CMAKE_C_COMPILE_OPTIONS_TARGET}${CMAKE_C_COMPILER_TARGET})
endif()
if(CMAKE_SYSROOT)
  list(APPEND VELQUARIN_C_DRIVER_FLAGS ${CMAKE_C_COMPILE_OPTIONS_SYSROOT}${CMAKE_SYSROOT})
endif()
separate_arguments(velquarin_c_flags UNIX_COMMAND "${CMAKE_C_FLAGS}")
list(APPEND VELQUARIN_C_DRIVER_FLAGS ${velquarin_c_flags})

# GLib's static link, as `pkg-config --static` gives it: with -static-pie
# these names find libglib-2.0.a and libpcre2-8.a; in a dynamic program
# the shared ones. Installed users get the same from their own pkg-config
# (velquarinConfig.cmake defines velquarin::glib_static). Its headers are
# system headers, as through the imported shared target, so a program
# compiles to the same command line against either library.
if(NOT TARGET velquarin_glib_static)
  add_library(velquarin_glib_static INTERFACE)
  target_include_directories(velquarin_glib_static SYSTEM INTERFACE ${GLIB_STATIC_INCLUDE_DIRS})
  target_link_libraries(velquarin_glib_static INTERFACE ${GLIB_STATIC_LDFLAGS})
  set_property(GLOBAL APPEND PROPERTY VELQUARIN_STATIC_COUNTERPARTS
               "velquarin_glib=$<BUILD_INTERFACE:velquarin_glib_static>$<INSTALL_INTERFACE:velquarin::glib_static>")
endif()

# velquarin::<export name>_static, for the archive of target.
function(velquarin_static_archive_name target static)
  get_target_property(export_name ${target} EXPORT_NAME)
  if(NOT export_name)
    set(export_name ${target})
  endif()
  set_target_properties(${static} PROPERTIES EXPORT_NAME ${export_name}_static)
  add_library(velquarin::${export_name}_static ALIAS ${static})
endfunction()

function(velquarin_static_archive target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS" "")
  if(NOT arg_EXPORTS OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: velquarin_static_archive(<target> EXPORTS <list-file>)")
  endif()
  if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
    # Objects holding only the optimiser's intermediate code cannot be
    # prelinked into machine code that a later link keeps as it is.
    message(STATUS "${target}: no static archive in a build with link-time optimisation")
    return()
  endif()

  set(static ${target}_static)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()

  # The exported names, one a line, as objcopy reads them.
  file(STRINGS ${arg_EXPORTS} exports REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
  if(NOT exports)
    message(FATAL_ERROR "no exported names in ${arg_EXPORTS}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_EXPORTS})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${static}.prelink)
  list(JOIN exports "\n" export_lines)
  file(CONFIGURE OUTPUT ${dir}/exports.txt CONTENT "${export_lines}\n")

  # An inline function or template compiled into several objects sits in a
  # COMDAT group named after it, which a program compiling the same code
  # shares: the linker keeps one group, and had it kept the program's, our
  # now-local copy would be gone. So the groups go, and each of our copies
  # is ours alone. GCC puts the static data of such functions in "unique"
  # globals, which no tool can make local: ask for plain weak ones.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-gnu-unique>)
  set(whole ${dir}/${output_name}.whole.o)
  set(object ${dir}/${output_name}.o)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^mips")
    # MIPS relocates a call or GOT load of a local symbol unlike a global
    # one's, so a name made local after compiling breaks the link: there
    # the internal names stay global, renamed out of reach of any C or C++
    # program (cmake/internal_names.cmake).
    set(hide
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT=${whole} -DEXPORTS=${dir}/exports.txt
              -DPREFIX=${output_name} -DOUTPUT=${dir}/renames.txt
              -P ${velquarin_static_archive_dir}/internal_names.cmake
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.group --redefine-syms=${dir}/renames.txt
              ${whole} ${object})
  else()
    set(hide COMMAND ${CMAKE_OBJCOPY} --remove-section=.group
                     --keep-global-symbols=${dir}/exports.txt ${whole} ${object})
  endif()
  add_custom_command(OUTPUT ${whole} ${object}
    COMMAND ${CMAKE_C_COMPILER} ${VELQUARIN_C_DRIVER_FLAGS} ${VELQUARIN_LINKER_FLAGS} -r -nostdlib
            -o ${whole} $<TARGET_OBJECTS:${target}>
    ${hide}
    DEPENDS $<TARGET_OBJECTS:${target}> ${dir}/exports.txt
            ${velquarin_static_archive_dir}/internal_names.cmake
    COMMENT "Prelinking ${output_name}.o for lib${output_name}.a"
    COMMAND_EXPAND_LISTS VERBATIM)

  add_library(${static} STATIC ${object})
  # The objects are the other target's: build them first.
  add_dependencies(${static} ${target})
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set_target_properties(${static} PROPERTIES
    OUTPUT_NAME ${output_name}
    LINKER_LANGUAGE C
    VELQUARIN_PRELINKED_WHOLE ${whole})
  # The shared target's export name may be set later (cmake/Install.cmake
  # names velquarin-web "web"): name the archive after it once all is read.
  # (A deferred call reads its arguments when it runs: pass their values.)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                 CALL velquarin_static_archive_name [[${target}]] [[${static}]])")

  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    set_property(TARGET ${static} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${includes})
  endif()
  # The shared target's libraries, each by its static counterpart.
  get_property(counterparts GLOBAL PROPERTY VELQUARIN_STATIC_COUNTERPARTS)
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  foreach(link IN LISTS links)
    foreach(pair IN LISTS counterparts)
      string(FIND "${pair}" "=" at)
      string(SUBSTRING "${pair}" 0 ${at} shared)
      if(link STREQUAL shared)
        math(EXPR at "${at} + 1")
        string(SUBSTRING "${pair}" ${at} -1 link)
        break()
      endif()
    endforeach()
    target_link_libraries(${static} INTERFACE ${link})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VELQUARIN_STATIC_COUNTERPARTS "${target}=${static}")

  install(TARGETS ${static} EXPORT velquarinTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# Whether this toolchain links -static-pie programs against static GLib:
# the C library's start file for them (rcrt1.o), GLib's archive and that
# of PCRE2, which GLib's needs. Not under the sanitizers, whose runtimes
# do not link statically.
execute_process(COMMAND ${CMAKE_C_COMPILER} ${VELQUARIN_C_DRIVER_FLAGS} -print-file-name=rcrt1.o
                OUTPUT_VARIABLE velquarin_rcrt1 OUTPUT_STRIP_TRAILING_WHITESPACE)
find_library(VELQUARIN_GLIB_ARCHIVE libglib-2.0.a HINTS ${GLIB_STATIC_LIBRARY_DIRS})
find_library(VELQUARIN_PCRE2_ARCHIVE libpcre2-8.a HINTS ${GLIB_STATIC_LIBRARY_DIRS})
if(IS_ABSOLUTE "${velquarin_rcrt1}" AND EXISTS "${velquarin_rcrt1}" AND VELQUARIN_GLIB_ARCHIVE
   AND VELQUARIN_PCRE2_ARCHIVE AND NOT VELQUARIN_SANITIZE AND NOT CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  set(VELQUARIN_STATIC_PIE ON)
else()
  set(VELQUARIN_STATIC_PIE OFF)
  message(STATUS "No -static-pie programs here (rcrt1.o: '${velquarin_rcrt1}', "
                 "GLib: ${VELQUARIN_GLIB_ARCHIVE}, PCRE2: ${VELQUARIN_PCRE2_ARCHIVE})")
endif()

# velquarin_link_static_pie(<executable>): links it with -static-pie, so the
# archives of the libraries it links (velquarin_static, ...) and GLib's
# come inside it, and it needs no loader and no library at run time.
function(velquarin_link_static_pie target)
  target_compile_options(${target} PRIVATE -fPIE)
  target_link_options(${target} PRIVATE -static-pie)
endfunction()
