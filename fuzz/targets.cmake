# SPDX-License-Identifier: ISC
# The fuzz targets: fuzz/<name>.cpp each, with its seed corpus in
# fuzz/corpus/<name>/.
set(VELQUARIN_FUZZ_TARGETS
  fuzz_urldecode
  fuzz_urlencode
  fuzz_htmlescape
  fuzz_parse
  fuzz_request)
# The companion library's targets, which link it too.
set(VELQUARIN_WEB_FUZZ_TARGETS
  fuzz_form_utf8
  fuzz_multipart)
