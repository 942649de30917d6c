#!/usr/bin/env bash
# Cross-builds velquarin for AArch64 (BTI and pointer authentication) and
# runs the whole unit test suite under qemu-aarch64 at -O2, the ELF and
# ABI checks of the arm64 object included; then the wipe test with
# link-time optimisation at -O2 and -O3.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build test cross abi

jobs=$(nproc)
dir=build/platform-arm64

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$dir" -j"$jobs" >/dev/null
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300

scripts/lto-wipe-test.sh --aarch64 O2 O3
