#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The Debian packages from end to end, as CI runs them: built with their
# tests (scripts/build-packages.sh), lintian with no error and no warning
# beyond the overrides in debian/ (each with its reason), then, as root,
# installed with `apt-get install ./*.deb`, debian/tests/consumer run
# against /usr, purged, and shown to have left nothing: no file, no
# package, no entry in the loader's cache.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/service-guard.sh

packages=(libvelquarin libvelquarin-web0 libvelquarin-dev libvelquarin-doc libvelquarin-dbgsym
  libvelquarin-web0-dbgsym)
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
  echo "package-test: not root: the packages are built and checked, not installed"
  exit 0
fi
installed_ours=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
  awk '$1 != "un" { print $2 }' | paste -sd ' ' || true)
if [[ -n $installed_ours ]]; then
  echo "package-test: $installed_ours already installed here: left alone, install test skipped" >&2
  exit 0
fi

before=$(service_guard_installed)
purge() {
  apt-get -o DPkg::Lock::Timeout=900 purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
}
trap purge EXIT
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${debs[@]}" \
  >/dev/null
mapfile -t files < <(dpkg-query -L "${packages[@]}" | while IFS= read -r path; do
  [[ -f $path || -L $path ]] && echo "$path"
done)
echo "package-test: installed ${#files[@]} files"

debian/tests/consumer

apt-get -o DPkg::Lock::Timeout=900 purge -y -qq "${packages[@]}" >/dev/null
trap - EXIT
left=()
for path in "${files[@]}"; do
  [[ -e $path || -L $path ]] && left+=("$path")
done
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
[[ $(service_guard_installed) == "$before" ]] ||
  fail "the installed packages differ from before: $(diff <(echo "$before") <(service_guard_installed))"
recorded=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
[[ -z $(awk '$1 != "un"' <<<"$recorded") ]] || fail "dpkg still records: $recorded"
if ldconfig -p | grep -q libvelquarin; then
  fail "the loader's cache still lists libvelquarin"
fi
echo "package-test: purged; no file, no package and no loader cache entry is left"
