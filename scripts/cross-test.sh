#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Cross-builds velquarin for Debian architectures and runs the whole unit
# test suite of each, its ELF and ABI checks included: i386 natively (the
# sysroot's loader starts the programs on the x86_64 host), the others
# under qemu-user. Without targets it builds arm64 alone.
#   scripts/cross-test.sh [TARGET...]
#   scripts/cross-test.sh --matrix      (every release architecture but amd64)
# TARGET: arm64, i386, armhf, armel, mipsel, mips64el, ppc64el, s390x, or
# s390x-z13 (s390x for z13 and later: the vector code on a big-endian
# target); a target with -static appended (arm64-static, i386-static,
# s390x-static) links its test programs to the static archives instead of
# the shared libraries. arm64 uses Debian's multiarch packages and is
# followed (arm64 alone, not arm64-static or musl-arm64) by the wipe test
# with link-time optimisation at -O2 and -O3; every other target builds
# against a sysroot of its own packages (scripts/make-sysroot.sh), so no
# foreign package is installed on the host. musl-amd64, musl-arm64 and musl-armhf build with clang
# against musl (cmake/toolchains/musl.cmake) and a sysroot of Debian's musl
# with GLib, libc++ and GoogleTest built for it (scripts/make-musl-sysroot.sh,
# kept in build/musl or MUSL_SYSROOTS), musl-amd64 running natively with
# Debian's musl loader. Builds go to build/platform-TARGET, logs to build/platform-TARGET.log;
# CROSS_JOBS targets (default: half the CPUs, at least one) build and run
# side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

matrix=(arm64 i386 armhf armel mipsel mips64el ppc64el s390x musl-amd64 musl-arm64 musl-armhf)
usage() { echo "usage: $0 [--matrix | TARGET...]" >&2; exit 2; }
if [[ ${1:-} == --matrix ]]; then
  [[ $# -eq 1 ]] || usage
  targets=("${matrix[@]}")
elif [[ $# -eq 0 ]]; then
  targets=(arm64)
else
  targets=("$@")
fi

# Debian architecture, and compiler flags beyond its baseline.
arch_of() { local target=${1%-static}; echo "${target%-z13}"; }
cflags_of() {
  if [[ $1 == *-z13* ]]; then echo -march=z13; fi
}

tasks=(build test abi)
sysroot_arches=()
musl_arches=()
musl_sysroots=${MUSL_SYSROOTS:-$PWD/build/musl}
for target in "${targets[@]}"; do
  arch=$(arch_of "$target")
  case $arch in
    musl-amd64 | musl-arm64 | musl-armhf)
      tasks+=(musl)
      # musl-amd64's examples are served by busybox httpd (the e2e table).
      [[ $arch != musl-amd64 ]] || tasks+=(e2e)
      [[ " ${musl_arches[*]} " == *" ${arch#musl-} "* ]] || musl_arches+=("${arch#musl-}")
      ;;
    arm64) tasks+=(cross) ;;
    i386 | armhf | armel | mipsel | mips64el | ppc64el | s390x)
      tasks+=("cross-$arch")
      [[ " ${sysroot_arches[*]} " == *" $arch "* ]] || sysroot_arches+=("$arch")
      ;;
    *) echo "cross-test: unknown target '$target'" >&2; usage ;;
  esac
done
scripts/install-deps.sh "${tasks[@]}"
[[ ${#sysroot_arches[@]} -eq 0 ]] || scripts/make-sysroot.sh build/sysroot "${sysroot_arches[@]}"
[[ ${#musl_arches[@]} -eq 0 ]] || scripts/make-musl-sysroot.sh "$musl_sysroots" "${musl_arches[@]}"

cpus=$(nproc)
parallel=${CROSS_JOBS:-$(((cpus + 1) / 2))}
# Each of the targets that run at once gets its share of the CPUs.
share=$(((cpus + parallel - 1) / parallel))

# One target: configure, build, the whole suite. Quiet unless it fails.
run_target() {
  local target=$1 arch dir options
  arch=$(arch_of "$target")
  dir=build/platform-$target
  options=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/debian-cross.cmake
    -DVELQUARIN_TARGET_ARCH="$arch" -DVELQUARIN_CFLAGS="$(cflags_of "$target")"
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVELQUARIN_EXAMPLES=OFF
    -DVELQUARIN_WERROR=ON -DVELQUARIN_QUICK_TESTS=ON)
  if [[ $arch == musl-* ]]; then
    options[0]=-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/musl.cmake
    options[1]=-DVELQUARIN_TARGET_ARCH="${arch#musl-}"
    options+=(-DVELQUARIN_SYSROOT="$musl_sysroots/${arch#musl-}")
    [[ $arch != musl-amd64 ]] || options+=(-DVELQUARIN_EXAMPLES=ON)
  elif [[ $arch != arm64 ]]; then
    options+=(-DVELQUARIN_SYSROOT="$PWD/build/sysroot/$arch")
  fi
  [[ $target != *-static ]] || options+=(-DVELQUARIN_TEST_STATIC=ON)
  {
    cmake -S . -B "$dir" "${options[@]}" &&
      cmake --build "$dir" -j"$share" &&
      ctest --test-dir "$dir" --output-on-failure -j"$share" --timeout 300 &&
      # Once, after the plain arm64 target: arm64-static beside it would
      # build the same LTO directories at the same time.
      { [[ $target != arm64 ]] || scripts/lto-wipe-test.sh --aarch64 O2 O3; }
  } >"$dir.log" 2>&1
}

mkdir -p build
declare -A pids=()
failed=()
start=$SECONDS
wait_one() {
  local pid target
  wait -n -p pid "${!pids[@]}" && status=0 || status=$?
  target=${pids[$pid]}
  unset "pids[$pid]"
  if [[ $status -eq 0 ]]; then
    echo "cross-test: $target passed: $(grep -E 'tests passed' "build/platform-$target.log" |
      tail -n 1) ($((SECONDS - start)) s)"
  else
    failed+=("$target")
    echo "cross-test: $target FAILED; the end of build/platform-$target.log:" >&2
    tail -n 60 "build/platform-$target.log" >&2
  fi
}
for target in "${targets[@]}"; do
  [[ ${#pids[@]} -lt $parallel ]] || wait_one
  echo "cross-test: $target"
  run_target "$target" &
  pids[$!]=$target
done
while [[ ${#pids[@]} -gt 0 ]]; do
  wait_one
done

if [[ ${#failed[@]} -ne 0 ]]; then
  echo "cross-test: failed: ${failed[*]}" >&2
  exit 1
fi
echo "cross-test: all passed: ${targets[*]}"
