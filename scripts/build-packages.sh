#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the Debian packages (libvelquarin, libvelquarin-dev,
# libvelquarin-doc) with `dpkg-buildpackage -us -uc -b`, tests included
# unless DEB_BUILD_OPTIONS holds nocheck. The build runs on a copy of the
# sources in build/package/, where the .deb files land too, so the work
# tree stays clean. Prints the path of each .deb.
#   scripts/build-packages.sh          DEB_BUILD_OPTIONS=nocheck scripts/build-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package >&2

out=$PWD/build/package
version=$(dpkg-parsechangelog -S Version)
tree=$out/velquarin-$version
rm -rf "$out"
mkdir -p "$tree"

# The files of the checkout, edits included; build directories are not
# part of it.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
else
  tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$tree"
fi

export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
(cd "$tree" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 || {
  tail -n 80 "$out/build.log" >&2
  echo "build-packages: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
# The package build's own CTest summary, for the record.
grep -E '^[0-9]+% tests passed|tests failed out of' "$out/build.log" >&2 || true
ls "$out"/*.deb
