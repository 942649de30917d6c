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

# Targets that drive the companion library's internals: its sources are
# compiled into them.
set(VELQUARIN_FUZZ_WEB_TARGETS fuzz_fastcgi)
set(VELQUARIN_FUZZ_WEB_SOURCES
  web/fastcgi/connection.cpp
  web/fastcgi/memory_file.cpp
  web/fastcgi/name_value.cpp
  web/fastcgi/wiping_bytes.cpp)
