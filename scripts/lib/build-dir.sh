# SPDX-License-Identifier: ISC
# shellcheck shell=bash
# Sourced by scripts/serve.sh: a build directory the user running the
# script can write, so that a build once made as root (sudo
# scripts/serve.sh) does not make the next one fail with CMake's errors.

# Prints PREFERRED when it is missing and can be made, or when everything
# in it belongs to this user; otherwise says on stderr whose it is and how
# to give it back, and prints FALLBACK, a directory of this user's own.
writable_build_dir() {
  local preferred=$1 fallback=$2 parent
  parent=$(dirname "$preferred")
  while [[ ! -e $parent ]]; do parent=$(dirname "$parent"); done
  if [[ -e $preferred ]]; then
    [[ -z $(find "$preferred" ! -user "$(id -u)" -print -quit 2>/dev/null) ]] &&
      { echo "$preferred"; return 0; }
    echo "serve: $preferred belongs to $(stat -c %U "$preferred") (a run as root?);" \
      "building in $fallback instead. To use $preferred again:" \
      "sudo chown -R $(id -un): $preferred" >&2
  elif [[ -w $parent ]]; then
    echo "$preferred"
    return 0
  else
    echo "serve: cannot create $preferred ($parent belongs to $(stat -c %U "$parent"));" \
      "building in $fallback instead. To use it again: sudo chown -R $(id -un): $parent" >&2
  fi
  mkdir -p "$fallback"
  echo "$fallback"
}
