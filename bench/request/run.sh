#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Per request, from outside: fork+exec+wait of the same CGI answer linked to
# the shared library, linked with -static-pie against libvelquarin.a and
# static GLib, and written in C alone and linked statically; shuffled
# rounds in one run on one quiet CPU, medians. Prints time, page faults and
# instructions (callgrind, user space from the first instruction: the
# loader's work included) per request, and the ratios against their
# targets with PASS or MISS; nothing fails on a MISS.
#   bench/request/run.sh          (BUILD_DIR=build/bench, ROUNDS=3000, CPU=the least busy)
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh build bench

build=${BUILD_DIR:-build/bench}
rounds=${ROUNDS:-3000}
out=$build/bench-results
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON \
  -DVELQUARIN_TESTS=OFF -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j6 --target request_bench >/dev/null 2>&1
bin=$build/bench/request
mkdir -p "$out"
[[ -x $bin/answer_static_pie ]] || { echo "request: this toolchain builds no -static-pie program" >&2; exit 1; }

# The least busy CPU of those this script may use, from a second of /proc/stat.
quiet_cpu() {
  local allowed
  allowed=$(taskset -pc $$ | sed 's/.*: //')
  { grep '^cpu[0-9]' /proc/stat; sleep 1; grep '^cpu[0-9]' /proc/stat; } | awk -v allowed="$allowed" '
    BEGIN { n = split(allowed, r, ","); for (i = 1; i <= n; i++) { m = split(r[i], e, "-"); for (c = e[1] + 0; c <= e[m] + 0; c++) ok[c] = 1 } }
    { c = substr($1, 4) + 0; if (!(c in ok)) next; t = 0; for (i = 2; i <= NF; i++) t += $i; idle = $5 + $6 }
    !(c in T) { T[c] = t; I[c] = idle; next }
    t > T[c] { busy = 1 - (idle - I[c]) / (t - T[c]); if (best == "" || busy < low) { best = c; low = busy } }
    END { print best }'
}
cpu=${CPU:-$(quiet_cpu)}
programs=(answer_shared answer_static_pie plain_static_pie plain_static)
echo "request: $rounds shuffled rounds of ${programs[*]} on CPU $cpu" >&2
timeout 1800 taskset -c "$cpu" "$bin/request_driver" "$rounds" "${programs[@]/#/$bin/}" \
  >"$out/request.txt"
for program in "${programs[@]}"; do
  refs=$(env -i REQUEST_METHOD=GET 'QUERY_STRING=name=World&x=1' GATEWAY_INTERFACE=CGI/1.1 \
    timeout 120 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin/$program" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }')
  echo "$program $refs"
done >"$out/request_insns.txt"
size -A "$bin/answer_static_pie" >/dev/null 2>&1 || true

{
  echo "# $(date -u +%Y-%m-%dT%H:%MZ), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown), CPU $cpu of $(nproc --all),"
  echo "# $(uname -srm), $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
} >"$out/request_conditions.txt"
cat "$out/request_conditions.txt"
awk -v bin="$bin/" '
  NR == FNR { sub(bin, "", $1); split($2, t, "="); split($4, f, "="); T[$1] = t[2]; F[$1] = f[2]; next }
  { I[$1] = $2 }
  function row(what, value, target) {
    printf "%-64s %7.3fx <= %-5s %s\n", what, value, target "x", value <= target ? "PASS" : "MISS"
  }
  END {
    printf "%-20s %12s %14s %16s %10s\n", "program", "median us", "page faults", "instructions", "bytes"
    split("answer_shared answer_static_pie plain_static_pie plain_static", p, " ")
    for (k = 1; k <= 4; k++) {
      cmd = "stat -c %s " bin p[k]; cmd | getline bytes; close(cmd)
      printf "%-20s %12.1f %14d %16d %10d\n", p[k], T[p[k]] / 1000, F[p[k]], I[p[k]], bytes
    }
    row("per request, static-pie / shared library build", T["answer_static_pie"] / T["answer_shared"], 0.65)
    row("per request, static-pie / static-pie C without any library", T["answer_static_pie"] / T["plain_static_pie"], 1.25)
    printf "%-64s %7.3fx (no target)\n", "per request, static-pie / static C without any library, not PIE", T["answer_static_pie"] / T["plain_static"]
  }' "$out/request.txt" "$out/request_insns.txt"
