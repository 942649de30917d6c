#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# scripts/check-elf.sh on a library built without the hardening (the
# velquarin_unhardened target) must fail, and fail each rule that the
# missing protections break on this target, while the rules they do not
# touch still pass.
#   tests/elf_check_refuses.sh <unhardened libvelquarin.so> TARGET
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/elf-target.sh"
lib=$1
target=$(target_name "${2#musl-}")

output=$("$here/scripts/check-elf.sh" "$lib" "$2" 2>&1)
status=$?
echo "$output"

refused=("FAIL: no GNU_RELRO segment" "FAIL: BIND_NOW not set" "FAIL: GNU_STACK is executable"
  "FAIL: __stack_chk_fail not referenced")
case $target in
  x86_64) refused+=("FAIL: IBT property note missing" "FAIL: SHSTK property note missing") ;;
  aarch64) refused+=("FAIL: BTI property note missing" "FAIL: PAC property note missing") ;;
esac
kept=("ok: soname libvelquarin.so" "ok: exports exactly" "ok: no symbol versions defined")

faults=0
if [[ $status -ne 1 ]]; then
  echo "elf_check_refuses: check-elf.sh exited $status, expected 1" >&2
  faults=$((faults + 1))
fi
for line in "${refused[@]}"; do
  grep -qF "$line" <<<"$output" ||
    { echo "elf_check_refuses: no '$line'" >&2; faults=$((faults + 1)); }
done
for line in "${kept[@]}"; do
  grep -qF "$line" <<<"$output" ||
    { echo "elf_check_refuses: no '$line'" >&2; faults=$((faults + 1)); }
done
exit $((faults != 0))
