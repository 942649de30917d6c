# SPDX-License-Identifier: ISC
# The fuzz targets: fuzz/<name>.cpp each, with its seed corpus in
# fuzz/corpus/<name>/.
set(VELQUARIN_FUZZ_TARGETS
  fuzz_urldecode
  fuzz_urlencode
  fuzz_htmlescape
  fuzz_parse
  fuzz_request
  fuzz_multipart)
