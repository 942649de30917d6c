#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Installs what is missing, builds the library and its examples into
# build/serve (CMake preset "serve": no tests, no GoogleTest) and serves
# them with lighttpd on 127.0.0.1:PORT (8080 unless PORT is set) until
# Ctrl-C. Root is needed only to install packages, whose services are
# neither started nor enabled; the server's config and the guestbook's
# entries live in a temporary directory that is removed when it stops,
# and lighttpd stops with this script however it ends.
#   scripts/serve.sh            PORT=9000 scripts/serve.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build demo

port=${PORT:-8080}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset serve >/dev/null
cmake --build --preset serve

# It prints the URL to open once lighttpd listens.
exec scripts/lighttpd-run.sh "$port" build/serve
