# SPDX-License-Identifier: ISC
# Writes OUTPUT, an objcopy --redefine-syms map that gives every name the
# object OBJECT defines globally and the list EXPORTS does not name the
# form PREFIX.internal.NAME: no C or C++ program can define a name with a
# dot. For targets (MIPS) whose relocations differ for local and global
# symbols, so that names cannot be made local after compiling.
#   cmake -DNM=nm -DOBJECT=a.o -DEXPORTS=list -DPREFIX=name -DOUTPUT=map -P internal_names.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${EXPORTS} exports)
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${OBJECT}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(map "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ .]+) [A-Za-z] ")
    if(NOT CMAKE_MATCH_1 IN_LIST exports)
      string(APPEND map "${CMAKE_MATCH_1} ${PREFIX}.internal.${CMAKE_MATCH_1}\n")
    endif()
  endif()
endforeach()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${map}" @ONLY)
