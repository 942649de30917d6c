# SPDX-License-Identifier: ISC
# Runs every test program under valgrind's memcheck: CTest starts each test
# executable (and GoogleTest's discovery) through the emulator command, and
# valgrind follows forked children, each checked for leaks at its exit. Any
# error or leak makes the program exit 99, which fails its test.
if(VELQUARIN_SANITIZE)
  message(FATAL_ERROR "VELQUARIN_MEMCHECK and VELQUARIN_SANITIZE exclude each other: "
                      "both replace the allocator")
endif()
if(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "VELQUARIN_MEMCHECK needs native test programs")
endif()

find_program(VELQUARIN_VALGRIND valgrind REQUIRED)
set(velquarin_memcheck_command
    ${VELQUARIN_VALGRIND} --tool=memcheck --quiet --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
    --track-origins=yes --num-callers=30)
# GLib's own suppressions, for what it allocates once per process on
# purpose.
find_file(VELQUARIN_GLIB_SUPPRESSIONS glib.supp PATHS /usr/share/glib-2.0/valgrind NO_DEFAULT_PATH)
if(VELQUARIN_GLIB_SUPPRESSIONS)
  list(APPEND velquarin_memcheck_command --suppressions=${VELQUARIN_GLIB_SUPPRESSIONS})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${velquarin_memcheck_command})
