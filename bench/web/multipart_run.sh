#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# What the multipart parse costs, each figure against a baseline timed in
# this run: a 4 MiB upload of one file part against memcpy of the same
# bytes; 1000 small fields against Go's mime/multipart ReadForm on the same
# bytes, everything kept in memory; and ns per byte of the worst shapes
# from 256 KiB to 64 MiB, max over min (1 is linear). Writes the group
# "multipart" (bench/targets.txt), then prints it with bench/report.sh.
#   bench/web/multipart_run.sh      (BUILD_DIR, RESULTS_DIR, SHARE_CPU)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"
scripts/install-deps.sh build bench multipart >&2

bench_build multipart_speed
out=$(group_dir multipart)
cpu=$(quiet_cpu)
go_cache=$(cd "$build" && pwd)/go-cache
GOCACHE=$go_cache GO111MODULE=off go build -o "$out/multipart_go" bench/web/multipart_go.go

echo "multipart: the parse, memcpy and the shapes on CPU $cpu" >&2
taskset -c "$cpu" "$build/bench/web/multipart_speed" "$out/form.body" >"$out/speed.txt"
echo "multipart: Go's ReadForm over the same 1000 fields on CPU $cpu" >&2
taskset -c "$cpu" "$out/multipart_go" "$out/form.body" ----BenchBoundary7MA4YWxk 1000 \
  >"$out/go.txt"

awk -v details="$out/details.txt" '
  $1 == "one_file_4MiB" { print "multipart/upload_memcpy_share", $7 }
  $1 == "shape" {
    if (!($2 in lo) || $6 < lo[$2]) lo[$2] = $6
    if (!($2 in hi) || $6 > hi[$2]) hi[$2] = $6
    ladder[$2] = ladder[$2] sprintf(" %8.4f", $6)
  }
  $1 == "small_form_1000" { ours = $5 }
  $1 == "go_readform_ns" { go = $2 }
  END {
    print "multipart/form_go", go / ours
    for (s in lo) print "multipart/" s "/linear", hi[s] / lo[s]
    print "multipart: ns per byte at 256 KiB, 1 MiB, 4 MiB, 16 MiB and 64 MiB" >details
    for (s in ladder) printf "%-16s%s\n", s, ladder[s] >details
    printf "1000 small fields: %d ns, Go ReadForm %d ns\n", ours, go >details
  }' "$out/speed.txt" "$out/go.txt" >"$out/figures.txt"

bench/report.sh "$results"
