#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The control of archive_clash: the same program linked with the library's
# objects as they were before the prelink made their internal names local
# must fail, each name it defines twice reported by the linker.
#   expect_clash.sh CC OUTPUT OBJECT... -- LINK_ARGUMENT...
set -uo pipefail
cc=$1 output=$2
shift 2
status=0
log=$("$cc" -o "$output" "$@" 2>&1) || status=$?
rm -f "$output"
if [[ $status -eq 0 ]]; then
  echo "expect_clash: the program linked with the library's internal names global" >&2
  exit 1
fi
# GNU ld's words, then lld's.
clash='multiple definition of|duplicate symbol:'
count=$(grep -Ec "$clash" <<<"$log" || true)
if [[ $count -eq 0 ]]; then
  echo "expect_clash: the link failed, but not for a name defined twice:" >&2
  echo "$log" | head -n 20 >&2
  exit 1
fi
echo "expect_clash: refused as it should be: $count names defined twice, for example"
grep -E -m 3 "$clash" <<<"$log"
