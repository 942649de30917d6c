#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The transform and parser benchmarks built for i386 (Debian's i686
# baseline: no SSE2, so the byte loops) and run natively on the x86_64
# host, started by the sysroot's loader. Prints each figure as a ratio to
# a baseline measured in the same run: GLib's nearest function for the
# transforms, the limit parser for parsing. Nothing here fails on a MISS.
#   bench/i386.sh            (BUILD_DIR=build/bench-i386, REPS=9)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build cross-i386
sysroot_top=build/sysroot-bench
scripts/make-sysroot.sh --bench "$sysroot_top" i386
sysroot=$PWD/$sysroot_top/i386

build=${BUILD_DIR:-build/bench-i386}
reps=${REPS:-9}
out=$build/bench-results
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/debian-cross.cmake \
  -DVELQUARIN_TARGET_ARCH=i386 -DVELQUARIN_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELQUARIN_BENCH=ON -DBUILD_TESTING=OFF -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target transform_bench parse_bench >/dev/null
mkdir -p "$out"

library_path=$PWD/$build/src:$sysroot/lib/i386-linux-gnu:$sysroot/usr/lib/i386-linux-gnu
gbench() { # program filter: CSV of the medians of interleaved repetitions
  timeout 900 "$sysroot/lib/ld-linux.so.2" --library-path "$library_path" "$build/bench/$1" \
    --benchmark_filter="$2" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.1 --benchmark_format=csv 2>/dev/null >"$out/$1.csv"
}
echo "i386: transforms ($reps interleaved repetitions)" >&2
gbench transform_bench '/4194304$'
echo "i386: parser ($reps interleaved repetitions)" >&2
gbench parse_bench '^(limit|velquarin|allocation_floor)/(tiny|empty|realistic|escaped)/4194304$'

awk -v dir="$out" '
function ns(t, unit) { return unit == "ms" ? t * 1e6 : unit == "us" ? t * 1e3 : unit == "s" ? t * 1e9 : t }
function load(file,    line, f, name) {
  while ((getline line < file) > 0) {
    if (line !~ /_median"?,/) continue
    split(line, f, ",")
    name = f[1]; gsub(/"/, "", name); sub(/_median$/, "", name)
    T[name] = ns(f[3], f[5])
  }
  close(file)
}
function row(what, value, op, target,    ok) {
  ok = op == "<=" ? value <= target : value >= target
  printf "%-60s %8.2fx %2s %5sx %s\n", what, value, op, target, ok ? "PASS" : "MISS"
}
BEGIN {
  load(dir "/transform_bench.csv"); load(dir "/parse_bench.csv")
  L = 4194304
  printf "%-60s %9s %9s %s\n", "figure (i386, 4 MiB inputs)", "measured", "target", "result"
  row("decode form text: g_uri_unescape_string time / ours", T["glib_decode/form/" L] / T["decode/form/" L], ">=", 1)
  row("encode prose: g_uri_escape_string time / ours", T["glib_encode/prose/" L] / T["encode/prose/" L], ">=", 1)
  row("HTML escape prose: g_markup_escape_text time / ours", T["glib_html/prose/" L] / T["html/prose/" L], ">=", 1)
  row("parse one value, 30% escapes / limit parser", T["velquarin/escaped/" L] / T["limit/escaped/" L], "<=", 1.3)
  row("parse fieldN=some+value%21& / limit parser", T["velquarin/realistic/" L] / T["limit/realistic/" L], "<=", 4)
  # Many tiny pairs cost what their allocations cost: shown beside the
  # allocations alone, without a target of their own here.
  printf "\nparse / limit parser, with the allocations alone (pair, key, value, link per pair) / limit parser:\n"
  printf "a=1& (1M pairs) %.1fx (allocation %.1fx); =& (2M empty pairs) %.1fx (allocation %.1fx)\n", T["velquarin/tiny/" L] / T["limit/tiny/" L], T["allocation_floor/tiny/" L] / T["limit/tiny/" L], T["velquarin/empty/" L] / T["limit/empty/" L], T["allocation_floor/empty/" L] / T["limit/empty/" L]
}'
