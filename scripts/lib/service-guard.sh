# SPDX-License-Identifier: ISC
# shellcheck shell=bash
# Sourced by scripts/install-deps.sh: package installs that start no
# service, now or at the next boot. Debian's packages of web servers start
# theirs on port 80 and enable it; a developer's set-up must not.
#
# Paths are taken below $DPKG_ROOT, as invoke-rc.d, deb-systemd-invoke,
# deb-systemd-helper and update-rc.d take theirs, so the guard can be
# tried on a scratch root.

service_guard_policy=
service_guard_lock_fd=

# Serialises the guarded installs of every copy of this script (one removes
# the policy file only when no other still relies on it), then makes
# policy-rc.d refuse every action unless one exists already: an existing
# one is the administrator's and is left exactly as it is.
service_guard_begin() {
  local root=${DPKG_ROOT:-}
  local policy=$root/usr/sbin/policy-rc.d lock=$root/run/lock/velquarin-install-deps.lock
  mkdir -p "${lock%/*}"
  exec {service_guard_lock_fd}>"$lock"
  flock -w 900 "$service_guard_lock_fd" || {
    echo "install-deps: another install-deps still holds $lock" >&2
    return 1
  }
  [[ -e $policy || -L $policy ]] && return 0
  mkdir -p "${policy%/*}"
  printf '%s\n' '#!/bin/sh' \
    '# Written by velquarin scripts/install-deps.sh for one install and removed' \
    '# after it: packages it installs start no service.' 'exit 101' >"$policy.velquarin"
  chmod 755 "$policy.velquarin"
  mv -f "$policy.velquarin" "$policy"
  service_guard_policy=$policy
}

# Removes the policy file if service_guard_begin wrote it, and lets the
# next install in.
service_guard_end() {
  if [[ -n $service_guard_policy ]]; then
    rm -f "$service_guard_policy"
    service_guard_policy=
  fi
  if [[ -n $service_guard_lock_fd ]]; then
    exec {service_guard_lock_fd}>&-
    service_guard_lock_fd=
  fi
}

# Installed packages, one "name:arch" a line, sorted.
service_guard_installed() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 2>/dev/null |
    awk '$1 == "ii" { print $2 }' | LC_ALL=C sort
}

# The systemd units and SysV init scripts the given files hold.
service_guard_services_in() {
  local path
  for path in "$@"; do
    case $path in
      */systemd/system/*@.*) ;; # templates are enabled per instance
      /lib/systemd/system/*.service | /lib/systemd/system/*.socket | \
        /lib/systemd/system/*.timer | /lib/systemd/system/*.path | \
        /usr/lib/systemd/system/*.service | /usr/lib/systemd/system/*.socket | \
        /usr/lib/systemd/system/*.timer | /usr/lib/systemd/system/*.path | /etc/init.d/*)
        echo "$path"
        ;;
    esac
  done
}

# The names of the given .socket units that listen only on paths (Unix
# sockets, FIFOs): such a socket serves no one over the network, and a
# deployment needs it (fcgiwrap.socket, which nginx passes requests to).
service_guard_local_sockets() {
  local root=${DPKG_ROOT:-} path listens name
  for path in "$@"; do
    [[ $path == *.socket && -r $root$path ]] || continue
    listens=$(sed -n 's/^[[:space:]]*Listen[A-Za-z]*=[[:space:]]*//p' "$root$path")
    [[ -n $listens ]] || continue
    grep -qv '^/' <<<"$listens" && continue
    name=${path##*/}
    echo "${name%.socket}"
  done
}

# Disables at boot each unit or init script given by path, as
# update-rc.d does it, in a way the packages' scripts respect on upgrade;
# `systemctl enable NAME` undoes it.
service_guard_disable() {
  local root=${DPKG_ROOT:-} path name
  local -a command names=()
  for path in "$@"; do
    name=${path##*/}
    case $path in
      /etc/init.d/*) command=(update-rc.d "$name" disable) ;;
      *) command=(systemctl "--root=${root:-/}" --quiet disable "$name") ;;
    esac
    # Without systemctl no unit is started at boot; without update-rc.d
    # no init script is.
    command -v "${command[0]}" >/dev/null || continue
    if "${command[@]}" >/dev/null 2>&1; then
      names+=("${name%.*}")
    else
      echo "install-deps: warning: '${command[*]}' failed: $name may start at boot" >&2
    fi
  done
  ((${#names[@]} > 0)) || return 0
  echo "install-deps: installed, not started, not enabled at boot:" \
    "$(printf '%s\n' "${names[@]}" | LC_ALL=C sort -u | paste -sd ' ')"
}

# Disables the services of every package in the "after" list of installed
# packages that is not in the "before" list.
service_guard_disable_new() {
  local before=$1 after=$2 package
  local -a files=()
  while read -r package; do
    [[ -n $package ]] || continue
    mapfile -t -O "${#files[@]}" files < <(dpkg-query -L "$package" 2>/dev/null)
  done < <(LC_ALL=C comm -13 <(echo "$before") <(echo "$after"))
  ((${#files[@]} > 0)) || return 0
  local -a services=() kept=() disable=()
  mapfile -t services < <(service_guard_services_in "${files[@]}" | LC_ALL=C sort -u)
  ((${#services[@]} > 0)) || return 0
  # A local socket stays enabled with the service it starts and the init
  # script of that name: disabling either would disable the socket too.
  mapfile -t kept < <(service_guard_local_sockets "${services[@]}")
  local path name keep local_socket
  for path in "${services[@]}"; do
    name=${path##*/}
    name=${name%.*}
    keep=0
    for local_socket in "${kept[@]}"; do [[ $name == "$local_socket" ]] && keep=1; done
    ((keep)) || disable+=("$path")
  done
  if ((${#kept[@]} > 0)); then
    echo "install-deps: left enabled, as they listen on a local socket only:" \
      "$(printf '%s.socket\n' "${kept[@]}" | paste -sd ' ')" \
      "(not started now: systemctl start $(printf '%s.socket ' "${kept[@]}")starts them)"
  fi
  ((${#disable[@]} > 0)) || return 0
  service_guard_disable "${disable[@]}"
}
