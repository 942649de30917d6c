#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# scripts/lib/build-dir.sh, which scripts/serve.sh builds with: a build
# directory of this user's is kept, a missing one is made where it can
# be, and one that belongs to another user (a run as root) is named with
# the command that gives it back while the build goes elsewhere. The last
# case needs root, to make a directory that is not the test user's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
library=$here/../../scripts/lib/build-dir.sh

# shellcheck source=tests/setup/check.sh
. "$here/check.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
# choose USER PREFERRED: what the function prints, its message in said.
choose() {
  local runner=()
  [[ $1 == self ]] || runner=(setpriv "--reuid=$1" "--regid=$(id -g "$1")" --clear-groups)
  # shellcheck disable=SC2016 # the inner shell expands them
  "${runner[@]}" bash -c '. "$1" && writable_build_dir "$2" "$3"' - "$library" "$2" \
    "$scratch/fallback-$1" 2>"$scratch/said"
}

mkdir -p "$scratch/mine/serve"
touch "$scratch/mine/serve/CMakeCache.txt"
check "a build directory of this user's is kept" \
  test "$(choose self "$scratch/mine/serve")" == "$scratch/mine/serve"
check "a missing one is used where it can be made" \
  test "$(choose self "$scratch/mine/new/serve")" == "$scratch/mine/new/serve"

if [[ $(id -u) -eq 0 ]] && id nobody >/dev/null 2>&1; then
  mkdir -p "$scratch/root-owned/serve"
  touch "$scratch/root-owned/serve/CMakeCache.txt"
  chown -R root: "$scratch/root-owned"
  chmod -R a+rX "$scratch/root-owned"
  check "another user's gets a directory of the user's own" \
    test "$(choose nobody "$scratch/root-owned/serve")" == "$scratch/fallback-nobody"
  check "and says how to give it back" \
    grep -q "belongs to root.*sudo chown -R nobody: $scratch/root-owned/serve" "$scratch/said"
  check "a directory that cannot be made is said too" \
    test "$(choose nobody "$scratch/root-owned/other")" == "$scratch/fallback-nobody"
  check "with the command that gives the parent back" \
    grep -q "sudo chown -R nobody: $scratch/root-owned$" "$scratch/said"
else
  echo "skip: another user's directory needs root to make"
fi

checks_passed
