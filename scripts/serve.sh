#!/usr/bin/env bash
# Installs what is missing, builds velquarin and its examples into
# build/release, and serves them with lighttpd on 127.0.0.1:PORT (8080
# unless PORT is set) until Ctrl-C. Root is needed only to install
# packages; the server's config and the guestbook's entries live in a
# temporary directory that is removed when it stops.
#   scripts/serve.sh            PORT=9000 scripts/serve.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The demo group brings lighttpd, and GoogleTest because build/release is
# configured with the unit tests that scripts/test.sh runs from there.
scripts/install-deps.sh build demo

port=${PORT:-8080}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target form guestbook

# It prints the URL to open once lighttpd listens.
exec scripts/lighttpd-run.sh "$port" build/release
