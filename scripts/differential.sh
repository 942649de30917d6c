#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The UTF-8 form parse against Python's urllib.parse.parse_qsl and Go's
# url.ParseQuery over many generated query strings (CI draws a few
# thousand; tests/differential/run.py says how each difference is ruled).
# Builds the library's and Go's probes in build/differential.
#   scripts/differential.sh [COUNT] [SEED]     (default 100000, 1)
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-100000}
seed=${2:-1}
if ! [[ $count =~ ^[0-9]+$ && $seed =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/differential.sh [COUNT] [SEED]" >&2
  exit 2
fi
scripts/install-deps.sh build test differential

build=build/differential
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j6 --target form_probe query_probe >/dev/null
timeout 3600 python3 tests/differential/run.py --probe "$build/tests/differential/form_probe" \
  --go-probe "$build/tests/differential/query_probe" --count "$count" --seed "$seed"
