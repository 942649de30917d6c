
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/request/parse.cpp" "src/CMakeFiles/velquarin.dir/request/parse.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/request/parse.cpp.o.d"
  "/work/main/src/request/read_body.cpp" "src/CMakeFiles/velquarin.dir/request/read_body.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/request/read_body.cpp.o.d"
  "/work/main/src/request/read_headers.cpp" "src/CMakeFiles/velquarin.dir/request/read_headers.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/request/read_headers.cpp.o.d"
  "/work/main/src/request/record.cpp" "src/CMakeFiles/velquarin.dir/request/record.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/request/record.cpp.o.d"
  "/work/main/src/request/restrictions.cpp" "src/CMakeFiles/velquarin.dir/request/restrictions.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/request/restrictions.cpp.o.d"
  "/work/main/src/response/print.cpp" "src/CMakeFiles/velquarin.dir/response/print.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/response/print.cpp.o.d"
  "/work/main/src/util/html_escape.cpp" "src/CMakeFiles/velquarin.dir/util/html_escape.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/util/html_escape.cpp.o.d"
  "/work/main/src/util/url_decode.cpp" "src/CMakeFiles/velquarin.dir/util/url_decode.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/util/url_decode.cpp.o.d"
  "/work/main/src/util/url_encode.cpp" "src/CMakeFiles/velquarin.dir/util/url_encode.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/util/url_encode.cpp.o.d"
  "/work/main/src/util/wipe.cpp" "src/CMakeFiles/velquarin.dir/util/wipe.cpp.o" "gcc" "src/CMakeFiles/velquarin.dir/util/wipe.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
