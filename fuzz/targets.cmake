# SPDX-License-Identifier: ISC
# The fuzz targets: fuzz/<name>.cpp each, with its seed corpus in
# fuzz/corpus/<name>/.
set(VELQUARIN_FUZZ_TARGETS
  fuzz_urldecode
  fuzz_urlencode
  fuzz_htmlescape
  fuzz_parse
  fuzz_request
  fuzz_fastcgi)
# The companion library's targets, which link it too.
set(VELQUARIN_WEB_FUZZ_TARGETS
  fuzz_form_utf8
  fuzz_cookies
  fuzz_multipart)
# Targets that drive the companion's internals; their replay programs
# compile these sources, which no library exports.
set(VELQUARIN_FUZZ_INTERNAL_TARGETS fuzz_fastcgi)
set(VELQUARIN_FUZZ_INTERNAL_SOURCES
  web/fastcgi/connection.cpp
  web/fastcgi/memory_file.cpp
  web/fastcgi/name_value.cpp
  web/fastcgi/wiping_bytes.cpp)
