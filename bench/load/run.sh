#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Load benchmark (not a test): wrk against the form page behind lighttpd,
# and against a library-free CGI program that prints a page of the same
# size, in interleaved rounds: requests per second and latency for both
# and their ratios, what the library and the form page cost a loaded
# server that starts one CGI process per request.
#   bench/load/run.sh            # 3 rounds of 10 s per program
#   LOAD_ROUNDS=5 LOAD_DURATION=15s bench/load/run.sh
# lighttpd and its CGI processes are pinned to SERVER_CPUS (default: the
# first two usable CPUs) and wrk to CLIENT_CPUS (the next two) when there
# are 4 CPUs or more; SERVER_CPUS= (empty) turns pinning off.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"

rounds=${LOAD_ROUNDS:-3}
duration=${LOAD_DURATION:-10s}
connections=20
threads=2
# Two rounds at least, so that each program is measured both first and second.
[[ $rounds =~ ^([2-9]|[1-9][0-9])$ ]] || { echo "$0: LOAD_ROUNDS must be 2-99" >&2; exit 2; }
[[ $duration =~ ^[1-9][0-9]?s$ ]] || { echo "$0: LOAD_DURATION must be 1s-99s" >&2; exit 2; }

# A server with CPUs to spare hides what each CGI process costs: lighttpd's
# one thread limits both programs alike. Two CPUs for the server and its
# CGI processes make it a loaded server, whose throughput is bounded by the
# work per request.
# The first four CPUs this process may use, such as "0 1 2 3".
read -r -a allowed < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:4])')
if ((${#allowed[@]} >= 4)); then
  server_cpus=${SERVER_CPUS-${allowed[0]},${allowed[1]}}
  client_cpus=${CLIENT_CPUS-${allowed[2]},${allowed[3]}}
else
  server_cpus=${SERVER_CPUS-}
  client_cpus=${CLIENT_CPUS-}
fi
server_pin=()
client_pin=()
[[ -n $server_cpus ]] && server_pin=(taskset -c "$server_cpus")
[[ -n $client_cpus ]] && client_pin=(taskset -c "$client_cpus")

scripts/install-deps.sh build load

build=build/bench-load
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELQUARIN_EXAMPLES=ON >/dev/null
cmake --build "$build" -j"$jobs" --target form guestbook note >/dev/null
out=$(group_dir load)

# The programs lighttpd serves: the built examples and the baseline, side
# by side in a directory of their own.
site=$build/load-site
rm -rf "$site"
mkdir -p "$site/examples"
cp "$build/examples/form.cgi" "$build/examples/guestbook.cgi" "$build/examples/note.cgi" "$site/examples/"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base=http://127.0.0.1:$port/cgi-bin
workdir=$(mktemp -d "${TMPDIR:-/tmp}/velquarin-load.XXXXXX")
server_pid=
cleanup() {
  if [[ -n $server_pid ]] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

${server_pin[@]+"${server_pin[@]}"} scripts/lighttpd-run.sh "$port" "$site" >"$workdir/lighttpd.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  curl -fsS -o /dev/null "$base/form.cgi" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$workdir/lighttpd.log" >&2; exit 1; }
  sleep 0.1
done
curl -fsS -o /dev/null "$base/form.cgi" || { echo "$0: lighttpd did not answer" >&2; exit 1; }

# The measured request: a submitted form whose values need decoding and
# escaping, as a browser's GET sends it.
query='name=Ada+Lovelace+%26+%22co%22&message=first+line+%3Cb%3Ebold%3C%2Fb%3E%0D%0Asecond+line+a%3D1%2Bb&topping=cheese&topping=basil'
form_url="$base/form.cgi?$query"
page_bytes=$(curl -fsS -o "$workdir/form.html" -w '%{size_download}' "$form_url")
grep -q '<ol id="pairs">' "$workdir/form.html" || { echo "$0: form page gave no pairs" >&2; exit 1; }

cc -std=c11 -O2 -Wall -Wextra -DPAGE_BYTES="$page_bytes" -o "$site/examples/plain_page.cgi" \
  bench/load/plain_page.c
plain_url="$base/plain_page.cgi"
plain_bytes=$(curl -fsS -o /dev/null -w '%{size_download}' "$plain_url")
[[ $plain_bytes == "$page_bytes" ]] || { echo "$0: plain page is $plain_bytes bytes, form page $page_bytes" >&2; exit 1; }

# wrk prints latencies as 812.00us, 5.12ms or 1.02s; this gives microseconds.
to_us() {
  awk -v v="$1" 'BEGIN {
    if (v ~ /us$/) f = 1; else if (v ~ /ms$/) f = 1000; else if (v ~ /s$/) f = 1000000;
    else { print "?"; exit }
    sub(/[a-z]+$/, "", v); printf "%.0f", v * f }'
}

# One bounded wrk run; appends "name req_per_s avg_us p50_us p99_us" to the results.
measure() {
  local name=$1 url=$2 out=$workdir/wrk-$1.txt
  timeout 60 ${client_pin[@]+"${client_pin[@]}"} wrk -c "$connections" -t "$threads" -d "$duration" --latency "$url" >"$out"
  if grep -q 'Non-2xx\|Socket errors' "$out"; then
    echo "$0: $name had failed requests:" >&2
    cat "$out" >&2
    exit 1
  fi
  local rps avg p50 p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$out")
  avg=$(to_us "$(awk '$1 == "Latency" {print $2; exit}' "$out")")
  p50=$(to_us "$(awk '$1 == "50%" {print $2}' "$out")")
  p99=$(to_us "$(awk '$1 == "99%" {print $2}' "$out")")
  printf '%s %s %s %s %s\n' "$name" "$rps" "$avg" "$p50" "$p99" >>"$workdir/results"
  printf '  %-6s %10.1f req/s   latency avg %7d us  p50 %7d us  p99 %7d us\n' \
    "$name" "$rps" "$avg" "$p50" "$p99" >&2
}

{
  echo "load: form page, GET /cgi-bin/form.cgi?<4 pairs>, $page_bytes body bytes, behind lighttpd;"
  echo "baseline: plain_page.cgi, $plain_bytes bytes, without the library"
  echo "wrk -c $connections -t $threads -d $duration, $rounds interleaved rounds (after a 2 s warm-up of each)"
  echo "server CPUs: ${server_cpus:-any}; wrk CPUs: ${client_cpus:-any}"
} >"$out/details.txt"
cat "$out/details.txt" >&2
for url in "$form_url" "$plain_url"; do
  timeout 30 ${client_pin[@]+"${client_pin[@]}"} wrk -c "$connections" -t "$threads" -d 2s "$url" >/dev/null
done
: >"$workdir/results"
for round in $(seq "$rounds"); do
  echo "round $round" >&2
  # Alternate which program goes first, so a drift in the machine's load
  # does not always favour the same one.
  if ((round % 2)); then
    measure form "$form_url"
    measure plain "$plain_url"
  else
    measure plain "$plain_url"
    measure form "$form_url"
  fi
done

cp "$workdir/results" "$out/rounds.txt"
awk -v details="$out/details.txt" '
  {
    n[$1]++; rps[$1] += $2; avg[$1] += $3; p50[$1] += $4; p99[$1] += $5
    if (!($1 in lo) || $2 < lo[$1]) lo[$1] = $2
    if (!($1 in hi) || $2 > hi[$1]) hi[$1] = $2
  }
  END {
    print "mean over rounds" >>details
    for (i = 1; i <= 2; i++) {
      k = (i == 1) ? "form" : "plain"
      printf "  %-6s %10.1f req/s   latency avg %7.0f us  p50 %7.0f us  p99 %7.0f us   (req/s %.1f-%.1f)\n",
        k, rps[k] / n[k], avg[k] / n[k], p50[k] / n[k], p99[k] / n[k], lo[k], hi[k] >>details
    }
    print "load/throughput", rps["form"] / rps["plain"]
    print "load/latency_mean", avg["form"] / avg["plain"]
    print "load/latency_p99", p99["form"] / p99["plain"]
  }' "$workdir/results" >"$out/figures.txt"
