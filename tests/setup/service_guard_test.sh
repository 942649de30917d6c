#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# scripts/lib/service-guard.sh on a scratch root (DPKG_ROOT, which Debian's
# invoke-rc.d, deb-systemd-invoke and systemctl --root honour as well): while an install runs, policy-rc.d refuses every start and is
# removed afterwards; an administrator's policy-rc.d is left as it was; the
# new packages' services are disabled at boot, but for a socket that
# listens on a path only (fcgiwrap.socket) and the service it starts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib/service-guard.sh
. "$here/../../scripts/lib/service-guard.sh"

# shellcheck source=tests/setup/check.sh
. "$here/check.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export DPKG_ROOT=$scratch/root
policy=$DPKG_ROOT/usr/sbin/policy-rc.d
mkdir -p "$DPKG_ROOT"

# ---- No policy-rc.d before: one for the install, gone after -------------------

refuses_starts() {
  [[ -x $policy ]] || return 1
  local status=0
  "$policy" lighttpd start || status=$?
  [[ $status -eq 101 ]] || return 1
  # deb-systemd-invoke asks the policy first and runs nothing when refused.
  command -v deb-systemd-invoke >/dev/null || return 0
  deb-systemd-invoke start velquarin-probe.service 2>&1 | grep -q 'returned 101'
}
service_guard_begin
check "during the install policy-rc.d refuses every start" refuses_starts
service_guard_end
check "after it the policy file is gone" test ! -e "$policy"

# ---- An administrator's policy-rc.d stays as it was ---------------------------

printf '#!/bin/sh\n# the administrator'"'"'s\nexit 0\n' >"$policy"
chmod 750 "$policy"
before=$(stat -c '%a %s %Y' "$policy")$(md5sum <"$policy")
service_guard_begin
service_guard_end
check "an existing policy-rc.d is neither replaced nor removed" \
  test "$(stat -c '%a %s %Y' "$policy")$(md5sum <"$policy")" == "$before"
rm -f "$policy"

# ---- The new packages' services are disabled at boot --------------------------

check "only units and init scripts count, templates excluded" test \
  "$(service_guard_services_in /usr/sbin/lighttpd /lib/systemd/system/a.service \
    /lib/systemd/system/a@.service /usr/lib/systemd/system/b.socket /etc/init.d/c \
    /etc/lighttpd/lighttpd.conf | paste -sd ' ')" == \
  "/lib/systemd/system/a.service /usr/lib/systemd/system/b.socket /etc/init.d/c"

# update-rc.d runs itself in a chroot of DPKG_ROOT, which a scratch root
# cannot hold; systemctl --root works on any directory.
if command -v systemctl >/dev/null; then
  units=$DPKG_ROOT/lib/systemd/system wants=$DPKG_ROOT/etc/systemd/system
  mkdir -p "$units"
  printf '[Unit]\nDescription=probe\n[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\n' \
    >"$units/velquarin-probe.service"
  printf '[Socket]\nListenStream=127.0.0.1:9\n[Install]\nWantedBy=sockets.target\n' \
    >"$units/velquarin-probe.socket"
  # A local socket and the service it starts, as fcgiwrap's are.
  printf '[Socket]\nListenStream=/run/velquarin-local.socket\nSocketMode=0660\n[Install]\nWantedBy=sockets.target\n' \
    >"$units/velquarin-local.socket"
  printf '[Service]\nExecStart=/bin/true\n[Install]\nAlso=velquarin-local.socket\n' \
    >"$units/velquarin-local.service"
  # As the packages' own scripts enable them.
  systemctl --root="$DPKG_ROOT" --quiet enable velquarin-probe.service velquarin-probe.socket \
    velquarin-local.service 2>/dev/null
  local_wanted() { [[ -L $wants/sockets.target.wants/velquarin-local.socket ]]; }
  check "the local socket is wanted at boot before" local_wanted
  wanted() {
    # Links to the units as the root will see them: test the links.
    [[ -L $wants/multi-user.target.wants/velquarin-probe.service ||
      -L $wants/sockets.target.wants/velquarin-probe.socket ]]
  }
  check "the probe units are wanted at boot before" wanted
  # service_guard_disable_new reads the packages' files from dpkg: the
  # same choice, from the list it makes.
  local_names=$(service_guard_local_sockets /lib/systemd/system/velquarin-probe.socket \
    /lib/systemd/system/velquarin-local.socket /lib/systemd/system/velquarin-local.service)
  check "only the socket on a path counts as local" test "$local_names" == velquarin-local
  service_guard_disable /lib/systemd/system/velquarin-probe.service \
    /lib/systemd/system/velquarin-probe.socket >"$scratch/said"
  check "disabled, neither is wanted at boot" eval '! wanted'
  check "the install says so" grep -qx \
    'install-deps: installed, not started, not enabled at boot: velquarin-probe' "$scratch/said"
  check "the local socket is still wanted at boot" local_wanted
else
  echo "skip: no systemctl to enable and disable units with"
fi

checks_passed
