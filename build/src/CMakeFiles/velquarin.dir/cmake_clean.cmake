file(REMOVE_RECURSE
  "CMakeFiles/velquarin.dir/request/parse.cpp.o"
  "CMakeFiles/velquarin.dir/request/parse.cpp.o.d"
  "CMakeFiles/velquarin.dir/request/read_body.cpp.o"
  "CMakeFiles/velquarin.dir/request/read_body.cpp.o.d"
  "CMakeFiles/velquarin.dir/request/read_headers.cpp.o"
  "CMakeFiles/velquarin.dir/request/read_headers.cpp.o.d"
  "CMakeFiles/velquarin.dir/request/record.cpp.o"
  "CMakeFiles/velquarin.dir/request/record.cpp.o.d"
  "CMakeFiles/velquarin.dir/request/restrictions.cpp.o"
  "CMakeFiles/velquarin.dir/request/restrictions.cpp.o.d"
  "CMakeFiles/velquarin.dir/response/print.cpp.o"
  "CMakeFiles/velquarin.dir/response/print.cpp.o.d"
  "CMakeFiles/velquarin.dir/util/html_escape.cpp.o"
  "CMakeFiles/velquarin.dir/util/html_escape.cpp.o.d"
  "CMakeFiles/velquarin.dir/util/url_decode.cpp.o"
  "CMakeFiles/velquarin.dir/util/url_decode.cpp.o.d"
  "CMakeFiles/velquarin.dir/util/url_encode.cpp.o"
  "CMakeFiles/velquarin.dir/util/url_encode.cpp.o.d"
  "CMakeFiles/velquarin.dir/util/wipe.cpp.o"
  "CMakeFiles/velquarin.dir/util/wipe.cpp.o.d"
  "libvelquarin.pdb"
  "libvelquarin.so"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velquarin.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
