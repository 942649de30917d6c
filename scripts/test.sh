#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds velquarin and runs every test: a sanitizer build, the suite under
# valgrind, a bounded fuzzing run, the LTO wipe runs, the cross targets,
# the Debian packages, the static analysers, then the release build, whose
# CTest summary closes the run, followed by each step's time.
# FUZZ_SECONDS (default 15) is each fuzz target's time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build test abi e2e fastcgi docs format package analysis differential multipart
# Without Chromium the browser test reports itself skipped, so a failed
# install does not stop the run.
scripts/install-deps.sh browser ||
  echo "test: Chromium could not be installed; the browser test will be skipped" >&2

# The packages' base tarball is mostly a download: made beside the
# builds, it is ready when the packages are tested (which makes it
# itself if this fails).
testbed_pid=
if [[ $(id -u) -eq 0 ]]; then
  # Installed here, so that no apt run in the background meets another.
  scripts/install-deps.sh package-test
  mkdir -p build/testbed
  scripts/make-testbed.sh >/dev/null 2>build/testbed/make.log &
  testbed_pid=$!
fi

jobs=$(nproc)
# The builds' flags are CMakePresets.json's; build and ctest use every core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}
# Many of the builds below compile the same sources with the same compiler
# and flags (the release and memcheck builds, a target's shared and static
# runs), so each compilation is done once per run. The cache lives in the
# tree's build directory; the build directory is left out of the hash, so
# builds in different directories share it.
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
export CCACHE_DIR=${CCACHE_DIR:-$PWD/build/ccache} CCACHE_NOHASHDIR=1

# Each step's time, printed at the end, so that a slow step is seen.
step_times=()
step() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  step_times+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
  return "$status"
}
preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

# Checked first but reported last, so that the CTest summary still closes
# a run whose only faults are formatting or an analyser's finding.
format_status=0
step "format" scripts/check-format.sh || format_status=$?
analysis_status=0
step "clang-tidy and cppcheck" scripts/static-analysis.sh || analysis_status=$?

step "ASan and UBSan suite" preset asan
# The same suite under valgrind memcheck: any error or leak, in a test
# program or in a child it forks, fails its test.
step "memcheck suite" preset memcheck
# Every fuzz target for a bounded time from its seeds, with ASan and UBSan.
step "fuzzing" scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
# No optimiser may drop the wipe: the wipe test with link-time
# optimisation at -O2 and -O3.
step "LTO wipe tests" scripts/lto-wipe-test.sh O2 O3

# ---- Cross targets ------------------------------------------------------
# AArch64 (BTI, pointer authentication; then its LTO wipe test), i386
# natively, armhf, mipsel and s390x (big-endian: Debian's baseline, and z13
# for the vector code) under qemu-user: each with its whole unit suite and
# its ELF and ABI checks. AArch64 runs its suite twice, on the shared
# library (whose BTI landing pads qemu enforces) and on the static
# archives; i386 and baseline s390x link theirs to the archives, while
# armhf, mipsel and z13 keep the shared library on 32-bit and big-endian
# targets. musl-amd64 builds with clang against Debian's musl and a GLib
# built for it, runs its suite with Debian's musl loader and serves the
# examples behind busybox httpd; its sysroot is kept in the user's cache,
# so only the first run on a machine builds it. musl-arm64, musl-armhf and
# the other release architectures are in scripts/cross-test.sh --matrix.
export MUSL_SYSROOTS=${MUSL_SYSROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/velquarin/musl}
step "cross targets" scripts/cross-test.sh arm64 arm64-static i386-static armhf mipsel s390x-static \
  s390x-z13 musl-amd64
# ---- End of cross targets -----------------------------------------------

# The Debian packages: built with their tests, checked by lintian, then
# installed, tested (autopkgtest) and purged (piuparts) in a throwaway
# chroot.
# A package is built as Debian's builders build it, without the cache.
[[ -z $testbed_pid ]] || wait "$testbed_pid" ||
  echo "test: the base tarball was not made early (build/testbed/make.log)" >&2
step "Debian packages" env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER \
  scripts/package-test.sh

step "release suite" preset ci
printf '%s\n' "test: time per step" "${step_times[@]}"
if [[ $format_status -ne 0 ]]; then
  echo "test: sources are not formatted (scripts/check-format.sh --fix)" >&2
  exit "$format_status"
fi
if [[ $analysis_status -ne 0 ]]; then
  echo "test: the static analysers have findings (scripts/static-analysis.sh)" >&2
  exit "$analysis_status"
fi
