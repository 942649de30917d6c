#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The resident set of a FastCGI responder over REQUESTS (default 10^6)
# requests of distinct query strings and bodies on one kept connection (not
# a test: CTest runs the same check over 20000). Prints the resident set
# after a tenth of them and the largest seen after that; the check passes
# when the growth stays within 1 MiB.
#   bench/fastcgi/rss.sh            (REQUESTS=1000000)
set -euo pipefail
cd "$(dirname "$0")/../.."
requests=${REQUESTS:-1000000}
scripts/install-deps.sh build test
build=build/bench-fastcgi-rss
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target web_fastcgi_test >/dev/null
report=$(mktemp "${TMPDIR:-/tmp}/velquarin-rss.XXXXXX.xml")
trap 'rm -f "$report"' EXIT
start=$SECONDS
VELQUARIN_FCGI_RSS_REQUESTS=$requests "$build/tests/web/web_fastcgi_test" \
  --gtest_filter='*ResidentSetStaysFlat*' --gtest_output="xml:$report" | tail -n 3
after=$(sed -n 's/.*name="rss_kib_after_warm_up" value="\([0-9]*\)".*/\1/p' "$report")
peak=$(sed -n 's/.*name="rss_kib_peak" value="\([0-9]*\)".*/\1/p' "$report")
echo "rss: $requests requests in $((SECONDS - start)) s: $after kB after $((requests / 10)), at most $peak kB after that ($((peak - after)) kB more)"
