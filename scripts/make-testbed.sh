#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The base tarball the packages are tested from (scripts/package-test.sh):
# a minimal Debian of this host's suite and architecture, made by
# mmdebstrap from this host's mirror (/etc/apt/sources.list*) with what
# debian/tests/control needs, kept in build/testbed/ and made again only
# when its recipe changes. Prints the tarball's path. Mostly downloading,
# so scripts/test.sh starts it early, beside the builds.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "make-testbed: FAIL: $*" >&2; exit 1; }

scripts/install-deps.sh package-test >&2

arch=$(dpkg --print-architecture)
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
# The host's Debian sources, one line each, as mmdebstrap reads them.
# shellcheck disable=SC2016 # apt-get's own fields
mapfile -t sources < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
  'Identifier: Packages' "Architecture: $arch" | LC_ALL=C sort -u | sed 's/^/deb /')
((${#sources[@]} > 0)) || fail "no Debian sources in /etc/apt/sources.list*"
# What debian/tests/control needs but our own packages, and what they
# need (GLib's development files), so that a test run downloads only the
# package lists; apt-utils for autopkgtest's local repository.
mapfile -t test_depends < <(sed -n '/^Depends:/,/^[A-Z]/p' debian/tests/control |
  sed 's/^Depends://; /^[A-Z][A-Za-z-]*:/d' | tr ',' '\n' | tr -d ' ' |
  grep -v -e '^$' -e '^libvelquarin' -e '^@')
((${#test_depends[@]} > 0)) || fail "no Depends read from debian/tests/control"
includes=$(printf '%s,' apt-utils libglib2.0-dev "${test_depends[@]}")
includes=${includes%,}
testbed=build/testbed/$suite-$arch.tar.gz
recipe=$(printf '%s\n' "mmdebstrap --variant=apt --include=$includes $suite" "${sources[@]}")
if [[ ! -s $testbed || $(cat "$testbed.recipe" 2>/dev/null) != "$recipe" ]]; then
  echo "make-testbed: making $testbed with mmdebstrap from ${sources[0]#deb }" >&2
  mkdir -p build/testbed
  rm -f "$testbed" "$testbed.recipe"
  # mmdebstrap compresses by the name's extension.
  partial=build/testbed/partial-$suite-$arch.tar.gz
  mmdebstrap --quiet --variant=apt --include="$includes" "$suite" "$partial" \
    "${sources[@]}" </dev/null >&2 || fail "mmdebstrap could not make the base tarball"
  mv "$partial" "$testbed"
  printf '%s\n' "$recipe" >"$testbed.recipe"
else
  echo "make-testbed: reusing $testbed" >&2
fi
echo "$testbed"
