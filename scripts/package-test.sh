#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The Debian packages from end to end, as CI runs them: built with their
# tests (scripts/build-packages.sh), lintian with no error and no warning
# beyond the overrides in debian/ (each with its reason), then, as root,
# tested the Debian way in a throwaway chroot, never on this host:
# autopkgtest installs them there and runs debian/tests/ (its chroot
# backend, as the unshare one needs subordinate ids this host may not
# have), and piuparts installs, removes and purges them and fails on
# anything left behind. Both start from one base tarball
# (scripts/make-testbed.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "package-test: FAIL: $*" >&2; exit 1; }

built=$(scripts/build-packages.sh) || fail "the packages did not build"
mapfile -t debs <<<"$built"
echo "package-test: built ${debs[*]##*/}"
lintian --fail-on error,warning --pedantic --display-info build/package/*.changes ||
  fail "lintian reported the errors or warnings above"
# Shown overrides would count as failures above.
lintian --pedantic --show-overrides build/package/*.changes | grep '^O:' || true
echo "package-test: lintian: no error, no warning beyond the overrides above"

if [[ $(id -u) -ne 0 ]]; then
  echo "package-test: not root: the packages are built and checked, not installed in a chroot"
  exit 0
fi
# ---- The base tarball ----------------------------------------------------------

testbed=$(scripts/make-testbed.sh) || fail "no base tarball to test in"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

# ---- autopkgtest: debian/tests/ in a chroot unpacked for this run -------------

scratch=$(mktemp -d "$PWD/build/testbed/run.XXXXXX")
# The chroot's mounts live in a mount namespace of their own and go with
# it; the removal never crosses into a mount all the same.
trap 'rm -rf --one-file-system "$scratch"' EXIT
mkdir "$scratch/root" "$scratch/source"
tar -C "$scratch/root" -xzf "$testbed"
# autopkgtest copies the source tree into the testbed: the tracked files
# only, never build/.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$scratch/source"
status=0
# shellcheck disable=SC2016 # the inner shell expands them
unshare --mount --propagation private -- bash -c '
  set -euo pipefail
  root=$1 out=$2 source=$3
  shift 3
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --bind /sys "$root/sys"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  exec autopkgtest --output-dir "$out" "$@" "$source" -- chroot "$root"
' - "$scratch/root" "$scratch/autopkgtest" "$scratch/source" "${debs[@]}" \
  >"$scratch/autopkgtest.log" 2>&1 ||
  status=$?
cp "$scratch/autopkgtest.log" build/testbed/autopkgtest.log
if [[ $status -ne 0 ]]; then
  tail -n 60 build/testbed/autopkgtest.log >&2
  fail "autopkgtest exited with $status (build/testbed/autopkgtest.log)"
fi
sed -n 's/^/package-test: autopkgtest: /p' "$scratch/autopkgtest/summary"

# ---- piuparts: install, remove, purge, nothing left ---------------------------

# Its own chroot from the same tarball, with the tarball's sources; the
# packages are not in the archive, so there is no upgrade to test. The
# script in tests/package/piuparts/ checks the loader's cache after the
# purge. debconf's scratch directory is apt's, made when apt-utils (in the
# base for autopkgtest) extracts templates, and holds nothing of ours.
if ! piuparts --basetgz="$testbed" --keep-sources-list --distribution="$suite" \
  --ignore=/var/cache/debconf/tmp.ci/ \
  --no-upgrade-test --scriptsdir="$PWD/tests/package/piuparts" \
  --log-file="$PWD/build/testbed/piuparts.log" "${debs[@]}" >/dev/null 2>&1; then
  grep -E '^[0-9:]+ (FAIL|ERROR)|FAIL:' build/testbed/piuparts.log | tail -n 40 >&2 || true
  fail "piuparts failed (build/testbed/piuparts.log)"
fi
echo "package-test: piuparts: $(grep -E 'PASS:' build/testbed/piuparts.log | tail -n 1 | sed 's/^.*PASS: //')"
echo "package-test: installed, tested, removed and purged in a chroot; nothing left"
