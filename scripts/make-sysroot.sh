#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Makes a sysroot for each named Debian architecture from that
# architecture's own packages: what the library links against (GLib's
# headers, .pc file and library), what the tests link against (GoogleTest)
# and what they run with under qemu-user (the loader, the C library,
# libstdc++, GLib and its PCRE2). Nothing is installed on the host: the
# packages come from the host's apt sources through a private apt state,
# are unpacked with dpkg -x, and absolute symlinks are made relative so
# that they point inside the sysroot.
#
# This is what a cross build needs where Debian's multiarch packages cannot
# be installed beside the host's C library (a security update of libc6 that
# has not reached that architecture yet leaves libc6:ARCH uninstallable).
#   scripts/make-sysroot.sh DIR ARCH...    (makes DIR/ARCH)
# A sysroot whose package list and versions have not changed is kept.
set -euo pipefail

usage() { echo "usage: $0 DIR ARCH..." >&2; exit 2; }
[[ $# -ge 2 ]] || usage
top=$1
shift
arches=("$@")
packages=(libc6 libgcc-s1 libstdc++6 libglib2.0-0 libglib2.0-dev libpcre2-8-0 libpcre2-dev libgtest-dev)

mkdir -p "$top"
top=$(cd "$top" && pwd)
state=$top/.apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
: >"$state/status"
# The host's sources and keys, but lists, cache and the package status of
# our own: the host's dpkg database and its lock are never touched.
arch_list=$(IFS=,; echo "${arches[*]}")
apt_options=(
  -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=$state/status"
  -o "Dir::Cache=$state/cache" -o "APT::Architecture=${arches[0]}"
  -o "APT::Architectures=$arch_list" -o "APT::Sandbox::User=root" -q)
echo "make-sysroot: package lists for ${arches[*]}"
apt-get "${apt_options[@]}" update >/dev/null

for arch in "${arches[@]}"; do
  root=$top/$arch
  wanted=$(apt-cache "${apt_options[@]}" show --no-all-versions "${packages[@]/%/:$arch}" |
    awk '/^Package:/ { p = $2 } /^Version:/ { print p "=" $2 }' | LC_ALL=C sort)
  if [[ -f $root/.packages && $(<"$root/.packages") == "$wanted" ]]; then
    echo "make-sysroot: $root is up to date"
    continue
  fi
  echo "make-sysroot: $root"
  rm -rf "$root" "$top/.debs-$arch"
  mkdir -p "$root" "$top/.debs-$arch"
  (cd "$top/.debs-$arch" && apt-get "${apt_options[@]}" download "${packages[@]/%/:$arch}" >/dev/null)
  for deb in "$top/.debs-$arch"/*.deb; do
    dpkg-deb -x "$deb" "$root"
  done
  rm -rf "$top/.debs-$arch"
  # An absolute link names a host path; inside the sysroot it must name
  # the sysroot's own file.
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$root$target")" "$link"
  done < <(find "$root" -type l -lname '/*' -print0)
  # qemu -L looks for /etc/ld.so.cache in the sysroot before the host's,
  # whose entries name host paths: an empty cache makes the loader search
  # the sysroot's library directories instead.
  mkdir -p "$root/etc"
  : >"$root/etc/ld.so.cache"
  echo "$wanted" >"$root/.packages"
done
