#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the library, the wipe test and the secrets audit with link-time
# optimisation at each optimisation level given and runs both there: no
# optimiser may drop the fill of the wiping release. --aarch64 cross-builds and runs the test
# under qemu-aarch64.
#   scripts/lto-wipe-test.sh [--aarch64] O2 O3
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [--aarch64] <O1|O2|O3|Os>..." >&2; exit 2; }
target=native
if [[ ${1:-} == --aarch64 ]]; then
  target=aarch64
  shift
fi
[[ $# -ge 1 ]] || usage

tests=(wipe_test secrets_audit_test)
configure_extra=()
run_prefix=()
if [[ $target == aarch64 ]]; then
  configure_extra=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake)
  run_prefix=(qemu-aarch64)
fi
jobs=$(nproc)

for level in "$@"; do
  [[ $level =~ ^O[123s]$ ]] || usage
  dir=build/platform-lto-$level-$target
  cmake -S . -B "$dir" "${configure_extra[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-$level -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-$level -DNDEBUG" \
    -DVELQUARIN_LTO=ON -DBUILD_TESTING=ON -DVELQUARIN_EXAMPLES=OFF >/dev/null
  cmake --build "$dir" -j"$jobs" --target "${tests[@]}" >/dev/null
  echo "lto-wipe-test: $target, -$level with link-time optimisation"
  for test in "${tests[@]}"; do
    timeout 300 "${run_prefix[@]}" "$dir/tests/$test" --gtest_brief=1
  done
  # Link-time optimisation must keep the hardening of the object as well.
  scripts/check-elf.sh "$dir/src/libvelquarin.so" "${target/native/$(uname -m)}" | tail -n 1
done
