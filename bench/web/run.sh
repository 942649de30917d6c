#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# What the companion library's UTF-8 form parse costs, and what linking the
# companion adds to a request. A 4 MiB feedback form in a dozen scripts,
# browser-encoded, parsed by vq_form_parse and vq_form_parse_lossy and by
# GLib's g_uri_parse_params, in interleaved rounds on the least busy CPU,
# each releasing what it made (ours wipes it); what one parse allocates per
# pair beyond the body; and the same GET answered by bench/request's
# core-only program, through the companion, and by the core's program with
# the companion loaded but never called (the loader's part), started by
# request_driver as a server starts them and counted by callgrind. As root,
# the same requests with both libraries installed rather than found by
# RUNPATH.
#   bench/web/run.sh      (SPAWN_ROUNDS=3000, SPEED_ROUNDS=31)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"
scripts/install-deps.sh build bench >&2

rounds=${SPAWN_ROUNDS:-3000}
bench_build web_bench
bin=$build/bench/web
request_bin=$build/bench/request
out=$(group_dir web)
cpu=$(quiet_cpu)

echo "web: UTF-8 form parse against g_uri_parse_params on CPU $cpu" >&2
taskset -c "$cpu" "$bin/web_form_speed" "${SPEED_ROUNDS:-31}" >"$out/speed.txt"
"$bin/web_form_memory" >"$out/memory.txt"

instructions() { # program...
  local program
  for program in "$@"; do
    env -i REQUEST_METHOD=GET 'QUERY_STRING=name=World&x=1' GATEWAY_INTERFACE=CGI/1.1 \
      timeout 120 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" 2>&1 >/dev/null |
      awk '/Collected/ { gsub(/,/, "", $NF); print $NF }'
  done
}
# "name value" lines: the companion's program (the second) and the loaded
# one (the third) against the core-only one (the first).
figures() { # driver-file callgrind-file prefix
  awk -v prefix="$3" '
    FNR == 1 { file++ }
    file == 1 { split($2, f, "="); wall[FNR] = f[2] }
    file == 2 { count[FNR] = $1 }
    END {
      print prefix "/wall", wall[2] / wall[1]
      print prefix "/wall_loaded_only", wall[3] / wall[1]
      if (1 in count) {
        print prefix "/instructions", count[2] / count[1]
        print prefix "/instructions_loaded_only", count[3] / count[1]
      }
    }' "$1" "$2"
}

programs=("$request_bin/cgi_velquarin" "$bin/cgi_velquarin_web" "$bin/cgi_velquarin_loads_web")
echo "web: $rounds shuffled rounds of the core-only and the companion's programs on CPU $cpu" >&2
timeout 1800 taskset -c "$cpu" "$request_bin/request_driver" "$rounds" "${programs[@]}" \
  >"$out/driver.txt"
instructions "${programs[@]}" >"$out/callgrind.txt"
{
  awk '$1 == "vq_form_parse" || $1 == "vq_form_parse_lossy" || $1 == "g_uri_parse_params" {
      split($2, f, "="); t[$1] = f[2]
    }
    END {
      print "web/utf8_parse/glib", t["g_uri_parse_params"] / t["vq_form_parse"]
      print "web/utf8_parse_lossy/glib", t["g_uri_parse_params"] / t["vq_form_parse_lossy"]
    }' "$out/speed.txt"
  awk '$1 == "strict" && $2 == "pairs=100000" { split($5, f, "="); print "web/bytes_per_pair", f[2] }' \
    "$out/memory.txt"
  figures "$out/driver.txt" "$out/callgrind.txt" web
} >"$out/figures.txt"
{
  echo "the UTF-8 form parse of a 4 MiB browser-encoded body, medians on one CPU"
  cat "$out/speed.txt"
  echo "what one parse allocates"
  cat "$out/memory.txt"
  echo "per request, fork to reaped child (request_driver): core-only, companion, companion loaded only"
  cat "$out/driver.txt"
} >"$out/details.txt"

# Installed: both libraries bound over /usr/local/lib in a private mount
# namespace with a loader cache of their own, and programs without RUNPATH,
# as on a server (bench/request does the same for the core).
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  echo "web: the same with the libraries installed ($rounds rounds each)" >&2
  installed=$(group_dir web-installed)
  mkdir -p "$installed/lib"
  cp "$build/src/libvelquarin.so" "$build/src/web/libvelquarin-web.so.0" "$installed/lib/"
  # The inner script expands its own arguments.
  # shellcheck disable=SC2016
  if timeout 1200 unshare --mount --propagation private bash -c '
      set -euo pipefail
      stage=$1 request_bin=$2 bin=$3 rounds=$4
      mount --bind "$stage/lib" /usr/local/lib
      ldconfig -X -C "$stage/ld.so.cache"
      mount --bind "$stage/ld.so.cache" /etc/ld.so.cache
      taskset -c "$5" "$request_bin/request_driver" "$rounds" "$request_bin/cgi_velquarin_installed" \
        "$bin/cgi_velquarin_web_installed" "$bin/cgi_velquarin_loads_web_installed" \
        >"$stage/driver.txt"' _ "$installed" "$request_bin" "$bin" "$rounds" "$cpu"
  then
    : >"$installed/callgrind.txt"
    figures "$installed/driver.txt" "$installed/callgrind.txt" web-installed >"$installed/figures.txt"
  else
    echo "web: installed figures could not be measured" >&2
    rm -rf "$installed"
  fi
fi
