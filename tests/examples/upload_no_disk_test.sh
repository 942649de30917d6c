#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# upload.cgi takes a 3 MiB file and a text field and answers the file's
# size and SHA-256 without writing anything: under strace no open, openat
# or creat for writing and no memfd_create. The same check must first find
# a write in a control command that does write, so it can fail.
#   upload_no_disk_test.sh UPLOAD_CGI WORK_DIR
set -euo pipefail
upload=$1 work=$2
command -v strace >/dev/null || { echo "strace is not installed: skipped"; exit 77; }
mkdir -p "$work"

# Lines of a trace that open for writing or make a memory file.
writes() {
  grep -E 'memfd_create\(|creat\(|open(at2?)?\(.*O_(WRONLY|RDWR|CREAT|TMPFILE)' "$1" || true
}

strace -f -qq -e trace=open,openat,openat2,creat,memfd_create -o "$work/control.trace" \
  touch "$work/control-file"
if [[ -z $(writes "$work/control.trace") ]]; then
  echo "the check found no write in a command that writes" >&2
  exit 1
fi

head -c $((3 * 1024 * 1024)) /dev/urandom >"$work/file.bin"
{
  printf -- '--XyZ\r\nContent-Disposition: form-data; name="title"\r\n\r\nholiday\r\n'
  printf -- '--XyZ\r\nContent-Disposition: form-data; name="first"; filename="photo.bin"\r\n'
  printf -- 'Content-Type: application/octet-stream\r\n\r\n'
  cat "$work/file.bin"
  printf -- '\r\n--XyZ--\r\n'
} >"$work/body"
length=$(stat -c %s "$work/body")
REQUEST_METHOD=POST CONTENT_TYPE='multipart/form-data; boundary=XyZ' CONTENT_LENGTH=$length \
  strace -f -qq -e trace=open,openat,openat2,creat,memfd_create -o "$work/upload.trace" \
  "$upload" <"$work/body" >"$work/answer"

found=$(writes "$work/upload.trace")
if [[ -n $found ]]; then
  echo "upload.cgi wrote:" >&2
  echo "$found" >&2
  exit 1
fi
digest=$(sha256sum "$work/file.bin" | cut -d' ' -f1)
grep -q "<span class=\"size\">$((3 * 1024 * 1024))</span> bytes, SHA-256 <code class=\"sha256\">$digest</code>" \
  "$work/answer" || { echo "the answer lacks the file's size and digest:" >&2; head -c 2000 "$work/answer" >&2; exit 1; }
grep -q '<code class="name">title</code> = <code class="value">holiday</code>' "$work/answer"
echo "upload.cgi: $(wc -l <"$work/upload.trace") traced calls, none writes; digest $digest"
