#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# scripts/check-elf.sh on a static-pie program. The branch-protection notes
# (IBT and SHSTK on x86_64, BTI and PAC on AArch64) survive a static link
# only when every input has them, the C library's start file rcrt1.o and
# its archive included. Where rcrt1.o lacks a note (Debian 12 builds its C
# library and GLib without them), no static program can have it: that note
# alone may be missing, and this says so. Every other check must pass, and
# the program's own objects must carry every note.
#   static_pie_check.sh PROGRAM TARGET CC [OWN_OBJECT...]
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/elf-target.sh"
program=$1 target_arg=$2 target=$(target_name "$2") cc=$3
shift 3

output=$("$here/scripts/check-elf.sh" "$program" "$target_arg" 2>&1)
status=$?
echo "$output"
grep -q 'ok: static-pie executable' <<<"$output" ||
  { echo "static_pie_check: $program is not checked as a static-pie program" >&2; exit 1; }

lacking() { branch_notes "$target" "$(readelf -nW "$1")" | awk '$2 == "no" { print $1 }'; }

faults=0
start_file=$("$cc" -print-file-name=rcrt1.o)
mapfile -t unmarked < <(lacking "$start_file")
for object in "$@"; do
  for feature in $(lacking "$object"); do
    echo "static_pie_check: $object, the program's own, lacks $feature" >&2
    faults=1
  done
done

# Each FAIL line must be a note the start file lacks.
while IFS= read -r line; do
  [[ -n $line ]] || continue
  excused=no
  for feature in ${unmarked[@]+"${unmarked[@]}"}; do
    [[ $line == *"FAIL: $feature property note missing"* ]] && excused=yes
  done
  if [[ $excused == yes ]]; then
    echo "static_pie_check: note: ${line#*FAIL: }: the C library's $start_file lacks it, so no static program here can have it"
  else
    echo "static_pie_check: $line" >&2
    faults=1
  fi
done < <(grep 'FAIL:' <<<"$output")
if [[ $status -ne 0 && $faults -eq 0 && ${#unmarked[@]} -eq 0 ]]; then
  faults=1
fi
exit "$faults"
