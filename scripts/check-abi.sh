#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Compares the ABI of a built libvelquarin.so or libvelquarin-web.so.N
# (from its debug information)
# with the released baseline under abi/, and fails with abidiff's report
# on any difference: a moved field, a changed enumerator, a changed or
# removed function. After a deliberate, released change, --update
# rewrites the baseline, which is then reviewed and committed. Record
# layouts differ between targets (a 64-bit field sits at offset 4 on i386
# and at 8 on armhf; s390x is big-endian), so each target kept here has
# its own baseline, abi/LIBRARY.TARGET.abi (LIBRARY: libvelquarin or
# libvelquarin-web).
# TARGET may say musl-TARGET (as scripts/check-elf.sh takes it): the ABI
# is the same. The baselines are GCC's: an object clang built is skipped,
# since abidw 2.2 misreads clang 14's DWARF for these types (on glibc as on
# musl it reports CgiRequestRestrict as CgiRequest).
#   scripts/check-abi.sh [--update] <library> [TARGET]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/elf-target.sh
. "$here/scripts/elf-target.sh"
# Targets built by the cross-test matrix only: no baseline is kept.
unkept=(armel mips64el ppc64el)

usage() { echo "usage: $0 [--update] <library> [TARGET]" >&2; exit 2; }
update=no
if [[ ${1:-} == --update ]]; then
  update=yes
  shift
fi
[[ $# -ge 1 && $# -le 2 ]] || usage
lib=$1
[[ -f $lib ]] || { echo "check-abi: no such file: $lib" >&2; exit 2; }

machine=$(elf_target "$lib")
target=${2:-$machine}
arch=$(target_name "${target#musl-}")
if [[ $arch != "$machine" ]]; then
  echo "check-abi: $lib is built for $machine, not ${2:-$machine}" >&2
  exit 1
fi
library=$(basename "$lib")
library=${library%%.so*}
baseline=$here/abi/$library.$arch.abi
if [[ $update == no && " ${unkept[*]} " == *" $arch "* ]]; then
  echo "check-abi: no baseline is kept for $arch" >&2
  exit 77
fi

if readelf -p .debug_str "$lib" 2>/dev/null | grep 'clang version [0-9]' >/dev/null; then
  echo "check-abi: $lib was built by clang, whose DWARF abidw misreads; the baselines are GCC's" >&2
  exit 77
fi

# Without DWARF abidw sees only symbol names, and the comparison would
# miss every type change: say so and let CTest report the test skipped.
if ! readelf -SW "$lib" | grep -q ' \.debug_info '; then
  echo "check-abi: $lib has no debug information; build with -g (RelWithDebInfo)" >&2
  exit 77
fi

# Types come only from the public header; paths are left out so the
# output does not depend on where the tree was built.
dump_abi() {
  timeout 300 abidw --headers-dir "$here/include" --drop-private-types \
    --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --out-file "$2" "$1"
}

if [[ $update == yes ]]; then
  dump_abi "$lib" "$baseline"
  echo "check-abi: wrote $baseline"
  exit 0
fi
[[ -f $baseline ]] || { echo "check-abi: no baseline $baseline (run with --update)" >&2; exit 1; }

current=$(mktemp "${TMPDIR:-/tmp}/velquarin-abi.XXXXXX")
trap 'rm -f "$current"' EXIT
dump_abi "$lib" "$current"

status=0
timeout 300 abidiff --no-show-locs "$baseline" "$current" || status=$?
if [[ $status -ne 0 ]]; then
  # abidiff's status is a bit set: 1 error, 2 usage, 4 ABI change,
  # 8 incompatible change.
  echo "check-abi: FAIL: the ABI of $lib differs from $baseline (abidiff status $status)" >&2
  echo "check-abi: if the change is deliberate and released: $0 --update $lib $arch" >&2
  exit 1
fi
echo "check-abi: ABI of $lib matches $baseline"
