#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Installs the Debian packages that the named tasks need, when they are
# missing. As root it uses apt-get; otherwise it prints what to install.
# No service of a package it installs is started or enabled
# (scripts/lib/service-guard.sh). This file is the one list of the tasks:
# --list prints them with their packages and the scripts that use them.
#   scripts/install-deps.sh build test        scripts/install-deps.sh --list
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

declare -A PACKAGES=(
  [build]="cmake g++ gcc make pkg-config libglib2.0-dev"
  [test]="googletest libgtest-dev valgrind clang libclang-rt-14-dev binutils ccache"
  [browser]="chromium chromium-driver"
  [load]="wrk lighttpd"
  [fuzz]="clang libclang-rt-14-dev"
  [bench]="valgrind util-linux gnuplot-nox"
  [cross]="gcc-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user libglib2.0-dev:arm64 libgtest-dev:arm64 libstdc++6:arm64"
  # The other architectures build against a sysroot of their own packages
  # (scripts/make-sysroot.sh): only the compiler and qemu come from here.
  [cross-i386]="g++-i686-linux-gnu"
  [cross-armhf]="g++-arm-linux-gnueabihf qemu-user"
  [cross-armel]="g++-arm-linux-gnueabi qemu-user"
  [cross-mipsel]="g++-mipsel-linux-gnu qemu-user"
  [cross-mips64el]="g++-mips64el-linux-gnuabi64 qemu-user"
  [cross-ppc64el]="g++-powerpc64le-linux-gnu qemu-user"
  [cross-s390x]="g++-s390x-linux-gnu qemu-user"
  # musl: Debian's musl for x86_64 (its loader runs the test programs),
  # clang, lld and qemu for every musl target, and what builds the
  # sysroots' GLib and libc++ (scripts/make-musl-sysroot.sh).
  [musl]="musl-tools clang lld llvm libclang-rt-14-dev cmake ninja-build meson pkg-config dpkg-dev patch googletest qemu-user"
  [abi]="abigail-tools"
  [demo]="lighttpd curl"
  [e2e]="lighttpd busybox nginx-light fcgiwrap apache2 mini-httpd curl python3"
  [fastcgi]="spawn-fcgi"
  [docs]="mandoc manpages-dev"
  # The form parse against Python's urllib.parse and Go's net/url.
  [differential]="golang-go python3"
  # The multipart parser against Go's and Python's readers; strace shows
  # the upload example writes nothing.
  [multipart]="golang-go python3-multipart strace"
  [package]="debhelper dpkg-dev fakeroot lintian build-essential cmake pkg-config libglib2.0-dev mandoc googletest libgtest-dev python3 abigail-tools"
  [format]="clang-format"
  [analysis]="clang clang-tidy cppcheck shellcheck pyflakes3"
  [package-test]="autopkgtest piuparts mmdebstrap"
)

# The scripts that install each task.
declare -A USED_BY=(
  [build]="every script"
  [test]="scripts/test.sh, scripts/cross-test.sh"
  [browser]="scripts/test.sh (its failure only skips the browser test)"
  [load]="bench/load/run.sh"
  [fuzz]="scripts/fuzz.sh"
  [bench]="bench/run.sh and each bench/*/run.sh"
  [cross]="scripts/cross-test.sh (arm64), bench/transforms/run.sh (its AArch64 instruction counts)"
  [cross-i386]="scripts/cross-test.sh, bench/run.sh with I386=1"
  [cross-armhf]="scripts/cross-test.sh"
  [cross-armel]="scripts/cross-test.sh --matrix"
  [cross-mipsel]="scripts/cross-test.sh"
  [cross-mips64el]="scripts/cross-test.sh --matrix"
  [cross-ppc64el]="scripts/cross-test.sh --matrix"
  [cross-s390x]="scripts/cross-test.sh"
  [musl]="scripts/cross-test.sh (musl-*), scripts/make-musl-sysroot.sh, bench/musl/run.sh"
  [abi]="scripts/test.sh, scripts/cross-test.sh"
  [demo]="scripts/serve.sh"
  [e2e]="scripts/test.sh"
  [fastcgi]="scripts/test.sh, bench/fastcgi/run.sh (spawn-fcgi, the FastCGI tests' process manager)"
  [docs]="scripts/test.sh"
  [differential]="scripts/test.sh, scripts/differential.sh"
  [multipart]="scripts/test.sh, scripts/multipart-differential.sh, bench/web/multipart_run.sh"
  [package]="scripts/build-packages.sh"
  [package-test]="scripts/package-test.sh, scripts/make-testbed.sh"
  [format]="scripts/test.sh"
  [analysis]="scripts/static-analysis.sh"
)

if [[ ${1:-} == --list ]]; then
  mapfile -t tasks < <(printf '%s\n' "${!PACKAGES[@]}" | LC_ALL=C sort)
  for task in "${tasks[@]}"; do
    printf '%s: %s\n    used by %s\n' "$task" "${PACKAGES[$task]}" "${USED_BY[$task]:-nothing}"
  done
  exit 0
fi

wanted=()
for task in "$@"; do
  [[ -v PACKAGES[$task] ]] || { echo "install-deps: unknown task '$task'" >&2; exit 2; }
  read -r -a list <<<"${PACKAGES[$task]}"
  wanted+=("${list[@]}")
done

missing=()
for pkg in "${wanted[@]}"; do
  # A name without :arch lists one status line per installed architecture.
  status=$(dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null || true)
  [[ $'\n'$status$'\n' == *$'\n'"install ok installed"$'\n'* ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: please install: ${missing[*]}" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A package named name:arch needs its architecture known to dpkg first.
for pkg in "${missing[@]}"; do
  [[ $pkg == *:* ]] || continue
  arch=${pkg##*:}
  dpkg --print-foreign-architectures | grep -qx "$arch" && continue
  echo "install-deps: adding the foreign architecture $arch to dpkg" \
    "(dpkg --remove-architecture $arch undoes it once no $arch package is left)"
  dpkg --add-architecture "$arch"
done
# Another install may hold dpkg's lock (a parallel run, unattended upgrades).
apt_get=(apt-get -o DPkg::Lock::Timeout=900)
"${apt_get[@]}" update -qq

# shellcheck source=scripts/lib/service-guard.sh
. "$here/lib/service-guard.sh"
service_guard_begin
trap service_guard_end EXIT
before=$(service_guard_installed)
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
service_guard_disable_new "$before" "$(service_guard_installed)"
