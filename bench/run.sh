#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the benchmarks and prints every figure as a ratio to a baseline
# measured in the same run, with its target and PASS or MISS. Timings are
# medians of interleaved repetitions; nothing here fails on a MISS.
#   bench/run.sh            (BUILD_DIR=build/bench, REPS=9, ROUNDS=3000, FIRST=41)
#   (also SHARE_ROUNDS=201, SHARE_FIRST=61, PARSE_ROUNDS=21, SHARE_CPU=the least busy one, AARCH64=1)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build bench

build=${BUILD_DIR:-build/bench}
reps=${REPS:-9}
rounds=${ROUNDS:-3000}
first_rounds=${FIRST:-41}
out=$build/bench-results
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON \
  -DVELQUARIN_TESTS=OFF -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target transform_bench parse_bench body_read_bench fresh_process \
  parse_rss cgi_glib_only cgi_velquarin cgi_velquarin_installed cgi_glib_only_loads_velquarin \
  spawn_driver >/dev/null
cmake --build "$build" -j6 --target transform_share parse_share qemu_insn_window >/dev/null
bin=$build/bench
mkdir -p "$out"

gbench() { # program: CSV of the medians of interleaved repetitions
  timeout 900 "$bin/$1" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 --benchmark_format=csv \
    2>/dev/null >"$out/$1.csv"
}
echo "run: transforms ($reps interleaved repetitions)" >&2
gbench transform_bench
echo "run: parser ($reps interleaved repetitions)" >&2
gbench parse_bench
echo "run: body read ($reps interleaved repetitions)" >&2
gbench body_read_bench

# The least busy CPU this script may use, from a second of /proc/stat.
quiet_cpu() {
  { grep '^cpu[0-9]' /proc/stat; sleep 1; grep '^cpu[0-9]' /proc/stat; } |
    awk -v allowed="$(taskset -pc $$ | sed 's/.*: //')" '
      BEGIN {
        n = split(allowed, r, ",")
        for (i = 1; i <= n; i++) { m = split(r[i], e, "-"); for (c = e[1] + 0; c <= e[m] + 0; c++) ok[c] = 1 }
      }
      { c = substr($1, 4) + 0; if (!(c in ok)) next; t = 0; for (i = 2; i <= NF; i++) t += $i; idle = $5 + $6 }
      !(c in T) { T[c] = t; I[c] = idle; next }
      t > T[c] { busy = 1 - (idle - I[c]) / (t - T[c]); if (best == "" || busy < low) { best = c; low = busy } }
      END { print best }'
}
# The second method, an outside observer's: one clock read around each
# call, the fastest of three warm memcpy of the same input right before it,
# medians over shuffled rounds, on one CPU (transform_share says more).
share_cpu=${SHARE_CPU:-$(quiet_cpu)}
model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
{
  echo "# $(date -u +%Y-%m-%dT%H:%MZ), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "# $(uname -srm), ${model:-unknown CPU}, $(nproc --all) CPUs ($(nproc) for this run), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# $(ldd --version | head -1), GLib $(pkg-config --modversion glib-2.0)," \
    "transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"
  echo "# per-call figures on CPU $share_cpu"
} >"$out/conditions.txt"
echo "run: transforms one call at a time on CPU $share_cpu (${SHARE_ROUNDS:-201} rounds)" >&2
taskset -c "$share_cpu" "$bin/transform_share" warm "${SHARE_ROUNDS:-201}" >"$out/share_warm.txt"
echo "run: first calls in fresh processes on CPU $share_cpu (${SHARE_FIRST:-61} rounds)" >&2
taskset -c "$share_cpu" "$bin/transform_share" fresh "${SHARE_FIRST:-61}" >"$out/share_first.txt"
echo "run: time per byte from 4 KiB to 16 MiB on CPU $share_cpu" >&2
taskset -c "$share_cpu" "$bin/transform_share" sweep >"$out/sweep.txt"
echo "run: parses one at a time on CPU $share_cpu (${PARSE_ROUNDS:-21} rounds)" >&2
taskset -c "$share_cpu" "$bin/parse_share" "${PARSE_ROUNDS:-21}" >"$out/parse_share.txt"
rm -f "$out/time_per_byte.png"
if command -v gnuplot >/dev/null; then
  gnuplot -e "data='$out/sweep.txt'; output='$out/time_per_byte.png'" \
    -e "title='velquarin transforms and GLib beside memcpy, $(uname -m), ${model:-unknown CPU}, one CPU'" \
    bench/time_per_byte.gp
fi

# AArch64: the same calls counted in guest instructions under qemu-aarch64,
# where time means nothing; a qemu-user plugin counts inside the windows
# transform_share marks. Each window ran twice; the second, warm, is kept,
# less the count of an empty window (the marks themselves).
rm -f "$out/insns_aarch64.txt"
if [[ ${AARCH64:-1} != 0 ]]; then
  echo "run: AArch64 instruction counts under qemu-aarch64" >&2
  arm_build=${ARM64_BUILD_DIR:-build/bench-arm64}
  if scripts/install-deps.sh cross bench-cross >&2 &&
    cmake --no-warn-unused-cli -S . -B "$arm_build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON -DVELQUARIN_TESTS=OFF \
      -DVELQUARIN_EXAMPLES=OFF >/dev/null &&
    cmake --build "$arm_build" -j6 --target transform_share >/dev/null &&
    timeout 600 qemu-aarch64 -plugin "$bin/libqemu_insn_window.so,out=$out/insns_aarch64.counts" \
      "$arm_build/bench/transform_share" marked >"$out/insns_aarch64.windows"; then
    awk 'NR == FNR { count[$2] = $3; next }
      $3 == "empty" { empty = count[$2]; next }
      $NF == 2 && ($2 in count) { print $3, $4, $5, count[$2] - empty }' \
      "$out/insns_aarch64.counts" "$out/insns_aarch64.windows" >"$out/insns_aarch64.txt"
  else
    echo "run: AArch64 instruction counts could not be measured" >&2
  fi
fi

echo "run: first calls in fresh processes ($first_rounds rounds)" >&2
# One CPU for every fresh process: page faults and cold caches cost less
# alike when the processes do not wander between cores.
cpu=$(taskset -pc $$ | awk -F'[:,-]' '{ gsub(/ /, "", $NF); print $NF }')
: >"$out/first.txt"
for ((r = 0; r < first_rounds; r++)); do
  for op in copy decode encode html; do
    echo "$op $(timeout 60 taskset -c "$cpu" "$bin/fresh_process" first "$op")" >>"$out/first.txt"
  done
done
echo "rss $(timeout 60 "$bin/parse_rss")" >"$out/rss.txt"
echo "run: peak RSS per body shape, parsed and read only" >&2
: >"$out/bounded_rss.txt"
for shape in empty long_value escape_run tiny; do
  echo "$shape $(timeout 60 "$bin/parse_rss" "$shape") $(timeout 60 "$bin/parse_rss" "$shape" read-only)" \
    >>"$out/bounded_rss.txt"
done

echo "run: CGI programs, fork/exec/wait ($rounds rounds each)" >&2
timeout 900 "$bin/spawn_driver" "$rounds" "$bin/cgi_glib_only" "$bin/cgi_velquarin" \
  "$bin/cgi_glib_only_loads_velquarin" >"$out/spawn.txt"
: >"$out/callgrind.txt"
for program in cgi_glib_only cgi_velquarin cgi_glib_only_loads_velquarin; do
  refs=$(env -i REQUEST_METHOD=GET 'QUERY_STRING=name=World&x=1' \
    timeout 120 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin/$program" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }')
  echo "$program $refs" >>"$out/callgrind.txt"
done

# The library as installed: in a private mount namespace it is bound over
# /usr/local/lib and a private loader cache over /etc/ld.so.cache, so a
# program without RUNPATH finds it with one lookup, as on a server. Nothing
# outside the namespace changes. Needs root and unshare; skipped otherwise.
rm -f "$out/spawn_installed.txt" "$out/callgrind_installed.txt"
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  echo "run: the same with the library installed ($rounds rounds each)" >&2
  stage=$out/installed
  rm -rf "$stage" && mkdir -p "$stage/lib"
  cp "$build/src/libvelquarin.so" "$stage/lib/"
  # shellcheck disable=SC2016 # the inner shell expands them
  if ! timeout 900 unshare --mount --propagation private bash -c '
      set -euo pipefail
      stage=$1 bin=$2 rounds=$3 out=$4
      mount --bind "$stage/lib" /usr/local/lib
      ldconfig -X -C "$stage/ld.so.cache"
      mount --bind "$stage/ld.so.cache" /etc/ld.so.cache
      "$bin/spawn_driver" "$rounds" "$bin/cgi_glib_only" "$bin/cgi_velquarin_installed" >"$out/spawn_installed.txt"
      for program in cgi_glib_only cgi_velquarin_installed; do
        refs=$(env -i REQUEST_METHOD=GET "QUERY_STRING=name=World&x=1" \
          timeout 120 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin/$program" 2>&1 >/dev/null |
          awk "/Collected/ { print \$NF }")
        echo "$program $refs" >>"$out/callgrind_installed.txt"
      done' _ "$stage" "$bin" "$rounds" "$out"; then
    echo "run: installed-library figures could not be measured" >&2
    rm -f "$out/spawn_installed.txt" "$out/callgrind_installed.txt"
  fi
fi

cat "$out/conditions.txt"
# Reads every result file and prints one line per target.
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
function median(list, n,    i, j, t) {
  for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
  return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
}
function row(what, value, op, target, unit,    ok) {
  ok = op == "<=" ? value <= target : op == "<" ? value < target : value >= target
  printf "%-72s %9.3f%-2s %2s %-6s %s\n", what, value, unit, op, target unit, ok ? "PASS" : "MISS"
}
function linear(what, prefix,    k, s, size, per, lo, hi) {
  lo = 0; hi = 0
  for (k = 0; k <= 4; k++) {
    size = 262144 * 2 ^ k; s = prefix "/" size
    if (!(s in T)) { printf "%-64s missing\n", what; return }
    per = T[s] / size
    if (lo == 0 || per < lo) lo = per
    if (per > hi) hi = per
  }
  row(what " (max/min ns per byte)", hi / lo, "<", 2, "x")
}
# One line of the bounded-resources table: time per byte over the ladder,
# the time ratio of its ends and the peak RSS of the shape at 4 MiB.
function bounded(what, prefix, shape,    k, s, size, per, lo, hi, mib, peak, base) {
  lo = 0; hi = 0
  for (k = 0; k <= 4; k++) {
    size = 262144 * 2 ^ k; s = prefix "/" size
    if (!(s in T) || !(shape in P)) { printf "%-44s missing\n", what; return }
    per = T[s] / size
    if (lo == 0 || per < lo) lo = per
    if (per > hi) hi = per
  }
  mib = L / 1048576; peak = P[shape] / 1024; base = R[shape] / 1024
  printf "%-44s %7.3fx %-4s %9.2fx %9.1f MiB = %5.1fx body %8.1f MiB %9.1f MiB = %5.1fx body\n", what, hi / lo, hi / lo < 2 ? "PASS" : "MISS", T[prefix "/" 262144 * 16] / T[prefix "/" 262144], peak, peak / mib, base, peak - base, (peak - base) / mib
}
# Rows of the per-call method (transform_share); "missing" without its files.
function share(what, name, target) {
  if (!((name, "velquarin") in SC)) { printf "%-72s missing\n", what; return }
  row(what, SM[name, "velquarin"] / SC[name, "velquarin"] * 100, ">=", target, "%")
}
function faster(what, name, target) {
  if (!((name, "glib") in SC)) { printf "%-72s missing\n", what; return }
  row(what, SC[name, "glib"] / SC[name, "velquarin"], ">=", target, "x")
}
function first_share(what, name) {
  if (!(name in FT)) { printf "%-72s missing\n", what; return }
  row(what, FB[name] / FT[name] * 100, ">=", 50, "%")
}
function parse_row(what, body, base, target) {
  if (!(("velquarin", body) in PS)) { printf "%-72s missing\n", what; return }
  row(what, PS["velquarin", body] / PS[base, body], "<=", target, "x")
}
# Per pair, from the peak RSS of a fresh process (KiB): all of it, and what
# the parse adds to the same process reading the body only.
function per_pair(what, shape, pairs) {
  if (!(shape in P)) { printf "%-72s missing\n", what; return }
  row(what, P[shape] * 1024 / pairs, "<=", 135, "B")
  printf "  of which the parse: %.1f B per pair, the rest the process and the body\n", (P[shape] - R[shape]) * 1024 / pairs
}
BEGIN {
  load(dir "/transform_bench.csv"); load(dir "/parse_bench.csv"); load(dir "/body_read_bench.csv")
  L = 4194304
  while ((getline line < (dir "/spawn.txt")) > 0) { split(line, f, /[ =]/); W[++w] = f[3] }
  while ((getline line < (dir "/callgrind.txt")) > 0) { split(line, f, " "); gsub(/,/, "", f[2]); I[++i] = f[2] }
  while ((getline line < (dir "/spawn_installed.txt")) > 0) { split(line, f, /[ =]/); WI[++wi] = f[3] }
  while ((getline line < (dir "/callgrind_installed.txt")) > 0) { split(line, f, " "); II[++ii] = f[2] }
  while ((getline line < (dir "/first.txt")) > 0) { split(line, f, " "); F[f[1], ++FN[f[1]]] = f[2] }
  getline line < (dir "/rss.txt"); split(line, f, " "); rss = f[2] / 1024
  while ((getline line < (dir "/bounded_rss.txt")) > 0) { split(line, f, " "); P[f[1]] = f[2]; R[f[1]] = f[3] }
  while ((getline line < (dir "/share_warm.txt")) > 0) { if (line ~ /^#/) continue; split(line, f, " "); SM[f[2], f[3]] = f[5]; SC[f[2], f[3]] = f[6] }
  while ((getline line < (dir "/share_first.txt")) > 0) { if (line ~ /^#/) continue; split(line, f, " "); FB[f[2]] = f[3]; FT[f[2]] = f[4] }
  while ((getline line < (dir "/parse_share.txt")) > 0) { if (line ~ /^#/) continue; split(line, f, " "); PS[f[2], f[3]] = f[4] }
  while ((getline line < (dir "/insns_aarch64.txt")) > 0) { split(line, f, " "); N[f[1], f[2]] = f[4]; NB = f[3] }

  printf "%-72s %11s %9s  %s\n", "figure", "measured", "target", "result"
  if (wi == 2 && ii == 2) {
    row("per-request wall, velquarin / GLib-only program (library installed)", WI[2] / WI[1], "<=", 1.05, "x")
    row("per-request instructions, velquarin / GLib-only (library installed)", II[2] / II[1], "<=", 1.10, "x")
  }
  row("per-request wall, velquarin / GLib-only program (build tree, RUNPATH)", W[2] / W[1], "<=", 1.05, "x")
  row("per-request instructions, velquarin / GLib-only (build tree, RUNPATH)", I[2] / I[1], "<=", 1.10, "x")
  row("parse 4 MiB a=1& (1M pairs) / limit parser", T["velquarin/tiny/" L] / T["limit/tiny/" L], "<=", 11, "x")
  row("parse 4 MiB =& (2M empty pairs) / limit parser", T["velquarin/empty/" L] / T["limit/empty/" L], "<=", 13, "x")
  row("parse 4 MiB fieldN=some+value%21& / limit parser", T["velquarin/realistic/" L] / T["limit/realistic/" L], "<=", 4, "x")
  row("parse 4 MiB one value, 30% escapes / limit parser", T["velquarin/escaped/" L] / T["limit/escaped/" L], "<=", 1.3, "x")
  row("parse 4 MiB a=1& (1M pairs) / allocation floor", T["velquarin/tiny/" L] / T["allocation_floor/tiny/" L], "<=", 1.15, "x")
  row("parse 4 MiB =& (2M empty pairs) / allocation floor", T["velquarin/empty/" L] / T["allocation_floor/empty/" L], "<=", 1.15, "x")
  row("parse 4 MiB fieldN=some+value%21& / limit parser, next target", T["velquarin/realistic/" L] / T["limit/realistic/" L], "<=", 3.5, "x")
  row("parse 4 MiB one value, 30% escapes / limit parser, next target", T["velquarin/escaped/" L] / T["limit/escaped/" L], "<=", 0.5, "x")
  parse_row("per parse: 4 MiB a=1& (1M pairs) / allocation floor", "tiny", "floor", 1.15)
  parse_row("per parse: 4 MiB =& (2M empty pairs) / allocation floor", "empty", "floor", 1.15)
  parse_row("per parse: 4 MiB fieldN=some+value%21& / limit parser", "realistic", "limit", 3.5)
  parse_row("per parse: 4 MiB one value, 30% escapes / limit parser", "escaped", "limit", 0.5)
  row("peak RSS parsing 1M tiny pairs (MiB)", rss, "<=", 140, "")
  per_pair("peak RSS per pair, a fresh process parsing 1M a=1& pairs", "tiny", 1048576)
  per_pair("peak RSS per pair, a fresh process parsing 2M =& pairs", "empty", 2097152)
  row("body stage, 4 MiB POST / calloc + read(2) + wipe", T["body_read/cgi_request_read/real_time"] / T["body_read/floor/real_time"], "<=", 1.05, "x")
  row("decode form text, share of memcpy bandwidth", T["memcpy_warm/form/" L] / T["decode/form/" L] * 100, ">=", 10, "%")
  row("decode form text / g_uri_unescape_string", T["glib_decode/form/" L] / T["decode/form/" L], ">=", 4, "x")
  row("decode text without + or %, share of memcpy bandwidth", T["memcpy_warm/plain/" L] / T["decode/plain/" L] * 100, ">=", 35, "%")
  row("encode prose, share of memcpy bandwidth", T["memcpy_warm/prose/" L] / T["encode/prose/" L] * 100, ">=", 5, "%")
  row("encode prose / g_uri_escape_string", T["glib_encode/prose/" L] / T["encode/prose/" L], ">=", 4, "x")
  row("HTML escape prose, share of memcpy bandwidth", T["memcpy_warm/prose/" L] / T["html/prose/" L] * 100, ">=", 7, "%")
  row("HTML escape prose / g_markup_escape_text", T["glib_html/prose/" L] / T["html/prose/" L], ">=", 2.5, "x")
  n = FN["copy"]; for (k = 1; k <= n; k++) c[k] = F["copy", k]; copy = median(c, n)
  split("decode encode html", ops, " ")
  for (o = 1; o <= 3; o++) {
    for (k = 1; k <= n; k++) c[k] = F[ops[o], k]
    row("first call in a fresh process, " ops[o] " / cold malloc+memcpy bandwidth", copy / median(c, n) * 100, ">=", 50, "%")
  }
  share("per call: decode form text, share of memcpy", "decode_form", 10)
  faster("per call: decode form text / g_uri_unescape_string", "decode_form", 4)
  share("per call: decode letters and digits, share of memcpy", "decode_plain", 40)
  share("per call: encode prose, share of memcpy", "encode_prose", 5)
  faster("per call: encode prose / g_uri_escape_string", "encode_prose", 4)
  share("per call: HTML escape prose, share of memcpy", "html_prose", 7)
  faster("per call: HTML escape prose / g_markup_escape_text", "html_prose", 2.5)
  first_share("per call: first call in a fresh process, decode / cold malloc+memcpy", "decode_form")
  first_share("per call: first call in a fresh process, encode / cold malloc+memcpy", "encode_prose")
  first_share("per call: first call in a fresh process, html / cold malloc+memcpy", "html_prose")
  linear("linear: decode form text 256 KiB..4 MiB", "decode/form")
  linear("linear: encode prose 256 KiB..4 MiB", "encode/prose")
  linear("linear: HTML escape prose 256 KiB..4 MiB", "html/prose")
  linear("linear: parse a=1& 256 KiB..4 MiB", "velquarin/tiny")
  linear("linear: parse =& 256 KiB..4 MiB", "velquarin/empty")
  linear("linear: parse fieldN pairs 256 KiB..4 MiB", "velquarin/realistic")
  linear("linear: parse escaped value 256 KiB..4 MiB", "velquarin/escaped")
  printf "\nallocation alone (pair, key, value and list link per pair) / limit parser: a=1& %.1fx, =& %.1fx\n", T["allocation_floor/tiny/" L] / T["limit/tiny/" L], T["allocation_floor/empty/" L] / T["limit/empty/" L]
  printf "memcpy of 4 MiB: %.1f GB/s in transform_bench (back-to-back copies), %.1f GB/s per call (fastest of three before each call)\n", L / T["memcpy_warm/form/" L], L / SM["decode_form", "velquarin"]
  printf "per call = transform_share: one clock read around each call, result released untimed, medians over shuffled rounds on one CPU;\n"
  printf "  first calls: each in a fresh process after building its input, against strlen+malloc+memcpy of the same input there\n"
  printf "per parse = parse_share: the same for one parse at a time, the record made and released untimed\n"
  printf "per-request medians: GLib-only %.0f us, velquarin %.0f us, GLib-only with the library loaded but not called %.0f us (%.3fx)\n", W[1] / 1000, W[2] / 1000, W[3] / 1000, W[3] / W[1]
  printf "instructions: GLib-only %d, velquarin %d, loaded but not called %d (%.3fx)\n", I[1], I[2], I[3], I[3] / I[1]

  printf "\nbounded resources: parse time from 256 KiB to 4 MiB (ns per byte max/min: target < 2x, 1 = linear;\n"
  printf "4 MiB / 256 KiB: 16 = linear) and peak RSS of a fresh process reading a 4 MiB POST body from stdin\n"
  printf "and parsing it, against the same process reading it only\n"
  printf "%-44s %13s %10s %26s %12s %26s\n", "body", "ns/byte max/min", "4M/256K", "peak RSS", "read only", "parser'"'"'s share"
  bounded("=& (2,097,152 empty pairs)", "velquarin/empty", "empty")
  bounded("v= and 4,194,302 x (one value)", "velquarin/long_value", "long_value")
  bounded("v= and 1,398,100 %41 and x4 (one value)", "velquarin/escape_run", "escape_run")
  bounded("a=1& (1,048,576 pairs)", "velquarin/tiny", "tiny")
  if (("velquarin", "decode_form") in N) {
    printf "\nAArch64 under qemu-aarch64, guest instructions per byte of a warm call on %d-byte inputs (memcpy: the one glibc selects for the emulated CPU)\n", NB
    printf "%-28s %10s %12s %14s %12s %10s\n", "case", "memcpy", "velquarin", "memcpy share", "GLib", "GLib/ours"
    split("decode_form decode_plain encode_prose html_prose", cases, " ")
    for (k = 1; k <= 4; k++)
      printf "%-28s %10.3f %12.3f %13.1f%% %12.3f %9.2fx\n", cases[k], N["memcpy", cases[k]] / NB, N["velquarin", cases[k]] / NB, N["memcpy", cases[k]] / N["velquarin", cases[k]] * 100, N["glib", cases[k]] / NB, N["glib", cases[k]] / N["velquarin", cases[k]]
  }
}'

# One request, the shared build against the static-pie one (bench/request/).
BUILD_DIR=$build ROUNDS=$rounds bench/request/run.sh

# The multipart parse against memcpy and Go's ReadForm, in a table of its own.
echo
BUILD_DIR=$build bench/web/multipart_run.sh
