#!/usr/bin/env bash
# Builds velquarin and runs every test: a sanitizer build, the suite under
# valgrind, a bounded fuzzing run, the Debian packages, then the release
# build, whose CTest summary closes the run. FUZZ_SECONDS (default 30) is
# each fuzz target's time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build test abi e2e docs format package
# Without Chromium the browser test reports itself skipped, so a failed
# install does not stop the run.
scripts/install-deps.sh browser ||
  echo "test: Chromium could not be installed; the browser test will be skipped" >&2

# Checked first but reported last, so that the CTest summary still closes
# a run whose only fault is formatting.
format_status=0
scripts/check-format.sh || format_status=$?

jobs=$(nproc)
# The builds' flags are CMakePresets.json's; build and ctest use every core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

# The same suite under valgrind memcheck: any error or leak, in a test
# program or in a child it forks, fails its test.
cmake --preset memcheck >/dev/null
cmake --build --preset memcheck
ctest --preset memcheck

# Every fuzz target for a bounded time from its seeds, with ASan and UBSan.
scripts/fuzz.sh "${FUZZ_SECONDS:-30}"

# No optimiser may drop the wipe: the wipe test with link-time
# optimisation at -O2 and -O3.
scripts/lto-wipe-test.sh O2 O3

# ---- Cross targets ------------------------------------------------------
# AArch64 (BTI, pointer authentication; then its LTO wipe test), i386
# natively, armhf, mipsel and s390x (big-endian: Debian's baseline, and z13
# for the vector code) under qemu-user: each with its whole unit suite and
# its ELF and ABI checks. The other release architectures are in
# scripts/cross-test.sh --matrix.
scripts/cross-test.sh arm64 i386 armhf mipsel s390x s390x-z13
# ---- End of cross targets -----------------------------------------------

# The Debian packages: built with their tests, checked by lintian, then
# installed, used from /usr by C and C++ programs, and purged.
scripts/package-test.sh

cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci
if [[ $format_status -ne 0 ]]; then
  echo "test: sources are not formatted (scripts/check-format.sh --fix)" >&2
  exit "$format_status"
fi
