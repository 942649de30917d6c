#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The multipart parse against its baselines, all timed in this run:
#  - a 4 MiB upload of one file part: at least 25% of memcpy's speed;
#  - the worst shapes from 256 KiB to 64 MiB: ns per byte stays flat
#    (largest over smallest at most 2);
#  - 1000 small fields: at least 2x faster than Go's ReadForm, in memory.
#   bench/web/multipart_run.sh      (BUILD_DIR=build/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build/bench}
scripts/install-deps.sh build multipart
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON \
  -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target multipart_speed >/dev/null
out=$(cd "$build" && pwd)/bench-results
mkdir -p "$out"
GOCACHE="$out/go-cache" GO111MODULE=off go build -o "$out/multipart_go" bench/web/multipart_go.go

"$build/bench/web/multipart_speed" "$out/multipart_form.body" | tee "$out/multipart_speed.txt"
boundary=----BenchBoundary7MA4YWxk
"$out/multipart_go" "$out/multipart_form.body" "$boundary" 1000 | tee "$out/multipart_go.txt"

awk '
/^one_file_4MiB/ { share = $7 }
/^shape/ { ns[$2] = ns[$2] " " $6; if (!($2 in low)) low[$2] = $6; high[$2] = $6 }
/^small_form_1000/ { ours = $5 }
/^go_readform_ns/ { go = $2 }
END {
  status = 0
  printf "\n%-38s %10s %8s %s\n", "multipart", "figure", "target", ""
  printf "%-38s %9.1f%% %8s %s\n", "4 MiB file part, share of memcpy", share * 100, ">= 25%", (share >= 0.25 ? "ok" : "MISSED")
  if (share < 0.25) status = 1
  for (s in low) {
    r = high[s] / low[s]
    printf "%-38s %9.2fx %8s %s  (ns/byte:%s)\n", s ": 64 MiB over 256 KiB", r, "<= 2x", (r <= 2 ? "ok" : "MISSED"), ns[s]
    if (r > 2) status = 1
  }
  printf "%-38s %9.2fx %8s %s  (%d ns, Go %d ns)\n", "1000 fields, Go ReadForm over this", go / ours, ">= 2x", (go / ours >= 2 ? "ok" : "MISSED"), ours, go
  if (go / ours < 2) status = 1
  exit status
}' "$out/multipart_speed.txt" "$out/multipart_go.txt"
