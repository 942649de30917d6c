#!/usr/bin/env bash
# Compares the ABI of a built libvelquarin.so (from its debug information)
# with the released baseline under abi/, and fails with abidiff's report
# on any difference: a moved field, a changed enumerator, a changed or
# removed function. After a deliberate, released change, --update
# rewrites the baseline, which is then reviewed and committed.
#   scripts/check-abi.sh [--update] <libvelquarin.so> [x86_64|aarch64]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 [--update] <libvelquarin.so> [x86_64|aarch64]" >&2; exit 2; }
update=no
if [[ ${1:-} == --update ]]; then
  update=yes
  shift
fi
[[ $# -ge 1 && $# -le 2 ]] || usage
lib=$1
[[ -f $lib ]] || { echo "check-abi: no such file: $lib" >&2; exit 2; }

case $(readelf -hW "$lib" | sed -n 's/^ *Machine: *//p') in
  "Advanced Micro Devices X86-64") machine=x86_64 ;;
  AArch64) machine=aarch64 ;;
  *) machine=unknown ;;
esac
arch=${2:-$machine}
if [[ $arch != "$machine" ]]; then
  echo "check-abi: $lib is built for $machine, not $arch" >&2
  exit 1
fi
baseline=$here/abi/libvelquarin.$arch.abi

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
