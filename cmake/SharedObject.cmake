# SPDX-License-Identifier: ISC
# What every shared object of the project is built with: C++ without
# exceptions or RTTI, hidden by default, linked by the C driver so nothing
# needs libstdc++ or libgcc_s, and without start files.
#   velquarin_shared_object(target)

# GLib as the shared objects link it. Installed, it is the package's own
# PkgConfig::velquarin_glib (velquarinConfig.cmake.in): PkgConfig::GLIB and
# the GLIB_* variables belong to a consumer, who may well find GLib with
# GIO there.
if(NOT TARGET velquarin_glib)
  add_library(velquarin_glib INTERFACE)
  target_link_libraries(velquarin_glib INTERFACE
    $<BUILD_INTERFACE:PkgConfig::GLIB> $<INSTALL_INTERFACE:PkgConfig::velquarin_glib>)
  set_target_properties(velquarin_glib PROPERTIES EXPORT_NAME glib)
endif()

function(velquarin_shared_object target)
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC velquarin_glib
                        PRIVATE velquarin_hardening velquarin_warnings)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINKER_LANGUAGE C)
  target_link_options(${target} PRIVATE
    -Wl,--as-needed
    # No constructors, so no start files: without Debian's crti.o/crtn.o,
    # which carry no CET/BTI marks, the linker keeps the objects'
    # branch-protection notes.
    $<$<NOT:$<BOOL:${VELQUARIN_SANITIZE}>>:-nostartfiles>
    # The sanitizer runtimes come with the executable, not the library.
    $<$<NOT:$<BOOL:${VELQUARIN_SANITIZE}>>:-Wl,--no-undefined>)
endfunction()
