#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The companion library's figures, each a ratio to a baseline measured in
# the same run, with its target and PASS or MISS (nothing fails on a MISS):
# the UTF-8 form parse of a 4 MiB browser-encoded body against GLib's
# g_uri_parse_params, what a parse allocates per pair, and the cost per
# request (fork, exec, wait) of a program using the companion against the
# same answer from the core alone, in the build tree and, as root, with
# both libraries installed.
#   bench/web/run.sh     (BUILD_DIR=build/bench, ROUNDS=3000, SPEED_ROUNDS=31,
#                         WEB_CPU=the last CPU this script may use)
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh build bench

build=${BUILD_DIR:-build/bench}
rounds=${ROUNDS:-3000}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON \
  -DVELQUARIN_TESTS=OFF -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j6 --target web_form_speed web_form_memory web_cgi_velquarin_web \
  web_cgi_velquarin_loads_web web_cgi_velquarin_web_installed web_cgi_velquarin_loads_web_installed \
  cgi_velquarin cgi_velquarin_installed spawn_driver >/dev/null
bin=$build/bench
out=$build/bench-results/web
mkdir -p "$out"
cpu=${WEB_CPU:-$(taskset -pc $$ | awk -F'[:,-]' '{ gsub(/ /, "", $NF); print $NF }')}

echo "run: UTF-8 form parse against g_uri_parse_params on CPU $cpu" >&2
taskset -c "$cpu" "$bin/web/web_form_speed" "${SPEED_ROUNDS:-31}" >"$out/form_speed.txt"
"$bin/web/web_form_memory" >"$out/form_memory.txt"

programs=("$bin/cgi_velquarin" "$bin/web/web_cgi_velquarin_web" "$bin/web/web_cgi_velquarin_loads_web")
echo "run: CGI programs, fork/exec/wait on CPU $cpu ($rounds rounds each)" >&2
taskset -c "$cpu" "$bin/spawn_driver" "$rounds" "${programs[@]}" >"$out/spawn.txt"
: >"$out/callgrind.txt"
for program in "${programs[@]}"; do
  refs=$(env -i REQUEST_METHOD=GET 'QUERY_STRING=name=World&x=1' \
    timeout 120 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" 2>&1 >/dev/null |
    awk '/Collected/ { gsub(/,/, "", $NF); print $NF }')
  echo "$(basename "$program") $refs" >>"$out/callgrind.txt"
done

# Installed: both libraries bound over /usr/local/lib in a private mount
# namespace with a loader cache of their own, and programs without
# RUNPATH, as on a server (bench/run.sh does the same for the core).
rm -f "$out/spawn_installed.txt"
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  echo "run: the same with the libraries installed ($rounds rounds each)" >&2
  stage=$out/installed
  rm -rf "$stage" && mkdir -p "$stage/lib"
  cp "$build/src/libvelquarin.so" "$build/src/web/libvelquarin-web.so.0" "$stage/lib/"
  # shellcheck disable=SC2016 # the inner shell expands them
  if ! timeout 900 unshare --mount --propagation private bash -c '
      set -euo pipefail
      stage=$1 bin=$2 rounds=$3 out=$4 cpu=$5
      mount --bind "$stage/lib" /usr/local/lib
      ldconfig -X -C "$stage/ld.so.cache"
      mount --bind "$stage/ld.so.cache" /etc/ld.so.cache
      taskset -c "$cpu" "$bin/spawn_driver" "$rounds" "$bin/cgi_velquarin_installed" \
        "$bin/web/web_cgi_velquarin_web_installed" "$bin/web/web_cgi_velquarin_loads_web_installed" \
        >"$out/spawn_installed.txt"' _ "$stage" "$bin" "$rounds" "$out" "$cpu"; then
    echo "run: installed figures could not be measured" >&2
    rm -f "$out/spawn_installed.txt"
  fi
fi

awk -v dir="$out" '
function row(what, value, op, target, unit,    ok) {
  ok = op == "<=" ? value <= target : value >= target
  printf "%-72s %9.3f%-2s %2s %-6s %s\n", what, value, unit, op, target unit, ok ? "PASS" : "MISS"
}
function spawn(file, A,    line, f, n) {
  n = 0
  while ((getline line < file) > 0) { split(line, f, /[ =]/); A[++n] = f[3] }
  close(file)
  return n
}
BEGIN {
  while ((getline line < (dir "/form_speed.txt")) > 0) {
    n = split(line, f, /[ =]/)
    if (f[2] == "median_ns") S[f[1]] = f[3]
  }
  while ((getline line < (dir "/form_memory.txt")) > 0) { split(line, f, /[ =]/); if (f[3] == 100000) M[f[1]] = f[9] }
  while ((getline line < (dir "/callgrind.txt")) > 0) { split(line, f, " "); I[++ni] = f[2] }
  nw = spawn(dir "/spawn.txt", W); nwi = spawn(dir "/spawn_installed.txt", WI)

  printf "%-72s %11s %9s  %s\n", "figure", "measured", "target", "result"
  row("UTF-8 parse of 4 MiB form text: g_uri_parse_params / vq_form_parse", S["g_uri_parse_params"] / S["vq_form_parse"], ">=", 3, "x")
  row("the same, lossy: g_uri_parse_params / vq_form_parse_lossy", S["g_uri_parse_params"] / S["vq_form_parse_lossy"], ">=", 3, "x")
  if (nwi == 3) row("per-request wall, companion / core-only program (installed)", WI[2] / WI[1], "<=", 1.03, "x")
  row("per-request wall, companion / core-only program (build tree, RUNPATH)", W[2] / W[1], "<=", 1.03, "x")
  row("per-request instructions, companion / core-only program (build tree)", I[2] / I[1], "<=", 1.03, "x")
  printf "\nvq_form_parse %.2f ms, vq_form_parse_lossy %.2f ms, g_uri_parse_params %.2f ms (4 MiB, medians on one CPU)\n", S["vq_form_parse"] / 1e6, S["vq_form_parse_lossy"] / 1e6, S["g_uri_parse_params"] / 1e6
  printf "bytes a parse allocates per pair beyond the body (100000 pairs): strict %s, lossy %s\n", M["strict"], M["lossy"]
  printf "per-request medians: core-only %.0f us, companion %.0f us, core-only with the companion loaded but not called %.0f us (%.3fx)\n", W[1] / 1000, W[2] / 1000, W[3] / 1000, W[3] / W[1]
  if (nwi == 3) printf "installed: core-only %.0f us, companion %.0f us, loaded but not called %.0f us (%.3fx)\n", WI[1] / 1000, WI[2] / 1000, WI[3] / 1000, WI[3] / WI[1]
  printf "instructions: core-only %d, companion %d, loaded but not called %d (%.3fx)\n", I[1], I[2], I[3], I[3] / I[1]
}'
