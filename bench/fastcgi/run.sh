#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# FastCGI against CGI behind nginx (not a test): the same program
# (bench/fastcgi/hello.cgi, a small GET) through fcgiwrap, which starts it
# once per request, and as resident FastCGI responders from spawn-fcgi.
# wrk loads each at 1 to 64 connections on loopback; then callgrind counts
# the instructions per request of the transport (vq_fcgi_accept: framing,
# environment, descriptors) and of the core's own work (the handler).
# Writes bench/results/fastcgi-ARCH.txt and a plot beside it.
#   bench/fastcgi/run.sh      (DURATION=5s LEVELS="1 2 4 8 16 32 64" PROCESSES=2 COUNT=5000)
set -euo pipefail
cd "$(dirname "$0")/../.."

duration=${DURATION:-5s}
levels=${LEVELS:-1 2 4 8 16 32 64}
processes=${PROCESSES:-2}
count=${COUNT:-5000}
scripts/install-deps.sh build load bench e2e fastcgi

build=build/bench-fastcgi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELQUARIN_EXAMPLES=OFF \
  >/dev/null
cmake --build "$build" -j"$(nproc)" --target velquarin-web >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/velquarin-bench-fastcgi.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true; done
  sleep 0.5
  rm -rf "$work"
}
trap cleanup EXIT
[[ -n ${KEEP_WORK:-} ]] && trap - EXIT
# shellcheck disable=SC2046 # pkg-config's words are separate flags
cc -O2 -o "$work/hello.cgi" bench/fastcgi/hello.c -Iinclude $(pkg-config --cflags glib-2.0) \
  -L"$build/src" -L"$build/src/web" -lvelquarin-web -lvelquarin \
  -Wl,-rpath,"$PWD/$build/src:$PWD/$build/src/web"

# Server side (nginx and the programs) and wrk on CPUs of their own when
# there are four.
read -r -a allowed < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:4])')
server_pin=() client_pin=()
if ((${#allowed[@]} >= 4)); then
  server_pin=(taskset -c "${allowed[0]},${allowed[1]}")
  client_pin=(taskset -c "${allowed[2]},${allowed[3]}")
fi
start() { # name command...: in a process group of its own
  local name=$1
  shift
  setsid "${server_pin[@]}" "$@" >"$work/$name.log" 2>&1 &
  pids+=($!)
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/temp"
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/temp;
  fastcgi_temp_path $work/temp;
  upstream responders { server unix:$work/fastcgi.sock; keepalive 64; }
  server {
    listen 127.0.0.1:$port backlog=4096;
    location = /cgi/hello.cgi {
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME $work/hello.cgi;
      fastcgi_pass unix:$work/fcgiwrap.sock;
    }
    location = /fcgi/hello.cgi {
      include /etc/nginx/fastcgi_params;
      fastcgi_keep_conn on;
      fastcgi_pass responders;
    }
  }
}
CONF
start fcgiwrap fcgiwrap -c "$processes" -s "unix:$work/fcgiwrap.sock"
start responders spawn-fcgi -s "$work/fastcgi.sock" -F "$processes" -n -- "$work/hello.cgi"
sleep 0.5
start nginx nginx -p "$work" -c "$work/nginx.conf"
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/fcgi/hello.cgi" >/dev/null && break; sleep 0.1; done
cgi_answer=$(curl -s "http://127.0.0.1:$port/cgi/hello.cgi?name=a")
fcgi_answer=$(curl -s "http://127.0.0.1:$port/fcgi/hello.cgi?name=a")
[[ $cgi_answer == "$fcgi_answer" && $cgi_answer == *"Hello, a!"* ]] ||
  { echo "run: the two modes answer differently" >&2; exit 1; }

# wrk's figures in ms: "Requests/sec", and the 50% and 99% latencies.
to_ms() { awk '{ v = $1; u = $1; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
  if (u == "us") v /= 1000; else if (u == "s") v *= 1000; printf "%.3f", v }'; }
measure() { # mode connections
  local out
  out=$("${client_pin[@]}" wrk -t "$(($2 < 2 ? 1 : 2))" -c "$2" -d "$duration" --latency \
    "http://127.0.0.1:$port/$1/hello.cgi?name=visitor")
  printf '%s %s %s %s %s\n' "$1" "$2" "$(awk '/^Requests\/sec/ { print $2 }' <<<"$out")" \
    "$(awk '$1 == "50%" { print $2 }' <<<"$out" | to_ms)" \
    "$(awk '$1 == "99%" { print $2 }' <<<"$out" | to_ms)"
}
table=$work/table
for level in $levels; do
  measure cgi "$level" | tee -a "$table" >&2
  measure fcgi "$level" | tee -a "$table" >&2
done

# Instructions per request, callgrind on one responder serving COUNT
# requests of a kept connection with nginx's params.
sock=$work/callgrind.sock
VELQUARIN_FCGI_LISTEN=unix:$sock setsid valgrind --tool=callgrind --callgrind-out-file="$work/cg.%p" \
  --toggle-collect=vq_fcgi_accept --toggle-collect=serve_request "$work/hello.cgi" \
  >"$work/callgrind.log" 2>&1 &
cg_pid=$!
pids+=("$cg_pid")
for _ in $(seq 100); do [[ -S $sock ]] && break; sleep 0.1; done
python3 bench/fastcgi/fcgi_client.py "$sock" "$count"
kill -TERM "$cg_pid"
wait "$cg_pid" 2>/dev/null || true
inclusive() { # function: its inclusive instructions
  callgrind_annotate --inclusive=yes "$work"/cg.* 2>/dev/null |
    awk -v f="$1" 'index($0, f) { gsub(",", "", $1); print $1; exit }'
}
transport=$(inclusive "vq_fcgi_accept")
core=$(inclusive "serve_request")

arch=$(uname -m)
result=bench/results/fastcgi-$arch.txt
{
  echo "# FastCGI against CGI through fcgiwrap behind nginx, the same program (bench/fastcgi/hello.c)"
  echo "# $(date -u +%Y-%m-%d), $(nproc) CPUs, $processes processes each, wrk $duration per level"
  echo "# mode connections requests_per_s p50_ms p99_ms"
  cat "$table"
  echo "#"
  awk '{ r[$1" "$2] = $3 } END { for (k in r) { split(k, p, " "); if (p[1] == "fcgi")
    printf "# ratio at %s connections: %.1fx\n", p[2], r[k] / r["cgi " p[2]] } }' "$table" | sort -t' ' -k4n
  echo "# instructions per request over $count requests: transport $((transport / count))," \
    "core $((core / count)), transport/core $(awk -v t="$transport" -v c="$core" 'BEGIN { printf "%.2f", t / c }')"
} | tee "$result"
gnuplot <<PLOT
set terminal pngcairo size 800,500
set output "bench/results/fastcgi-$arch.png"
set title "hello.cgi behind nginx: requests per second against connections"
set xlabel "wrk connections"; set ylabel "requests per second"
set logscale x 2; set logscale y; set key top left; set grid
plot "< grep '^fcgi' $table" using 2:3 with linespoints title "FastCGI (resident, $processes processes)", \
     "< grep '^cgi' $table" using 2:3 with linespoints title "CGI through fcgiwrap ($processes workers)"
PLOT
