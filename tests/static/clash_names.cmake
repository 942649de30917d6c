# SPDX-License-Identifier: ISC
# Writes OUTPUT, a C file that defines, as a function of the program's own,
# every name that the prelinked objects OBJECTS define globally (before
# their internal names were made local) and the export lists EXPORTS do not
# name: each internal name of the libraries. Each counts its calls in
# clash_calls; clash_definitions and clash_names list them.
#   cmake -DNM=nm "-DOBJECTS=a.whole.o;..." "-DEXPORTS=list;..." -DOUTPUT=f.c -P clash_names.cmake
cmake_minimum_required(VERSION 3.25)
set(exports)
foreach(list IN LISTS EXPORTS)
  file(STRINGS ${list} names REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
  list(APPEND exports ${names})
endforeach()

set(internal)
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # A name with a dot is the compiler's own (i386's position-independent
    # code helpers, __x86.get_pc_thunk.*), which it also defines in the
    # program: not one of ours, and no program could define it again.
    if(line MATCHES "^([^ .]+) [A-Za-z] ")
      set(name ${CMAKE_MATCH_1})
      if(NOT name IN_LIST exports)
        list(APPEND internal ${name})
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES internal)
list(SORT internal)
list(LENGTH internal count)
if(count EQUAL 0)
  message(FATAL_ERROR "no internal names in ${OBJECTS}: nothing to clash with")
endif()

set(text "/* Made by tests/static/clash_names.cmake: ${count} internal names of the\n")
string(APPEND text " * libraries, each defined here as the program's own function. */\n")
string(APPEND text "#include \"clash_names.h\"\n\nunsigned clash_calls;\n\n")
set(table "")
set(names "")
set(index 0)
foreach(name IN LISTS internal)
  string(APPEND text "void clash_${index}(void) __asm__(\"${name}\");\n")
  string(APPEND text "void clash_${index}(void) { ++clash_calls; }\n")
  string(APPEND table "    clash_${index},\n")
  string(APPEND names "    \"${name}\",\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "\nvoid (*const clash_definitions[])(void) = {\n${table}};\n")
string(APPEND text "const char *const clash_names[] = {\n${names}};\n")
string(APPEND text "const unsigned clash_name_count = ${count};\n")
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${text}" @ONLY)
