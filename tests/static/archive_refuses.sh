#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The control of archive_check: an archive of the prelinked object before
# its internal names were made local and its groups dissolved must fail
# scripts/check-archive.sh on both counts, and pass the rest.
#   archive_refuses.sh WHOLE_OBJECT EXPORT_LIST TARGET
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ar rcs "$work/libwhole.a" "$1" || exit 1
output=$("$here/scripts/check-archive.sh" "$work/libwhole.a" "$2" "$3" 2>&1)
status=$?
echo "$output"
faults=0
[[ $status -eq 1 ]] || { echo "archive_refuses: check-archive.sh exited $status, expected 1" >&2; faults=1; }
for line in "FAIL: global names differ" "ok: one member" "ok: relocatable object" \
  "ok: stack protector"; do
  grep -qF "$line" <<<"$output" || { echo "archive_refuses: no '$line'" >&2; faults=1; }
done
exit "$faults"
