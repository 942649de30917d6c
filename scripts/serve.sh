#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Installs what is missing, builds the library and its examples into
# build/serve (CMake preset "serve": no tests, no GoogleTest) and serves
# them with lighttpd on 127.0.0.1:PORT (8080 unless PORT is set) until
# Ctrl-C. Root is needed only to install packages, whose services are
# neither started nor enabled; the server's config and the guestbook's
# entries live in a temporary directory that is removed when it stops,
# and lighttpd stops with this script however it ends. Run with sudo, it
# builds as the user who ran sudo; a build/serve that belongs to another
# user is named, with the command that gives it back, and the build goes
# to a directory of this user's own instead.
#   scripts/serve.sh            PORT=9000 scripts/serve.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build demo

port=${PORT:-8080}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Root is needed for the packages only: the build belongs to the user
# whose checkout this is, when sudo says who that is.
as_user=() home=$HOME
if [[ $(id -u) -eq 0 && -n ${SUDO_USER:-} && $SUDO_USER != root &&
  $(stat -c %U .) == "$SUDO_USER" ]]; then
  as_user=(runuser -u "$SUDO_USER" --)
  home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
fi
build=$("${as_user[@]}" bash -c '. scripts/lib/build-dir.sh && writable_build_dir "$@"' - \
  build/serve "${XDG_CACHE_HOME:-$home/.cache}/velquarin/serve")
"${as_user[@]}" cmake --preset serve -B "$build" >/dev/null
"${as_user[@]}" cmake --build "$build" --target form guestbook note upload login

# It prints the URL to open once lighttpd listens.
exec scripts/lighttpd-run.sh "$port" "$build"
