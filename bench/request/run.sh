#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# What the library adds to one CGI request: the same GET answered by a
# program on velquarin, on GLib alone, on GLib with the library loaded but
# never called (the dynamic loader's part), linked with -static-pie against
# libvelquarin.a and static GLib, and from C alone, static-pie and plain
# static (the floor). request_driver starts each by fork and exec as a
# server does, the programs in a new shuffled order every round, all on
# the least busy CPU, and checks that every answer is the first program's:
# wall time and page faults, medians. callgrind counts the instructions of
# one request to each, from its first instruction (the loader's work
# included). As root, the shared-library program again with the library
# installed rather than found by RUNPATH. Then the body stage of a 4 MiB
# POST against the least any exact read does.
#   bench/request/run.sh      (SPAWN_ROUNDS=3000, BODY_ROUNDS=101)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"
scripts/install-deps.sh build bench >&2

rounds=${SPAWN_ROUNDS:-3000}
bench_build request_bench body_read
bin=$build/bench/request
out=$(group_dir request)
cpu=$(quiet_cpu)

# Instructions of one request to each program, as callgrind counts them.
instructions() { # program...
  local program
  for program in "$@"; do
    env -i REQUEST_METHOD=GET 'QUERY_STRING=name=World&x=1' GATEWAY_INTERFACE=CGI/1.1 \
      timeout 120 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" 2>&1 >/dev/null |
      awk -v p="${program##*/}" '/Collected/ { gsub(/,/, "", $NF); print p, $NF }'
  done
}
# "name value" lines from request_driver's medians and callgrind's counts,
# by program: the velquarin program (the second) against the GLib one (the
# first), and the rest where they were measured.
figures() { # driver-file callgrind-file prefix
  awk -v prefix="$3" '
    FNR == 1 { file++ }
    file == 1 { name = $1; sub(/.*\//, "", name); split($2, f, "="); wall[FNR] = f[2]; by[name] = f[2] }
    file == 2 { count[FNR] = $2 }
    END {
      print prefix "/wall", wall[2] / wall[1]
      print prefix "/instructions", count[2] / count[1]
      print prefix "/wall_glib_us", wall[1] / 1000
      print prefix "/wall_velquarin_us", wall[2] / 1000
      if (3 in wall) print prefix "/wall_loaded_only", wall[3] / wall[1]
      if (3 in count) print prefix "/instructions_loaded_only", count[3] / count[1]
      if ("answer_static_pie" in by) {
        print prefix "/static_pie", by["answer_static_pie"] / by["cgi_velquarin"]
        print prefix "/static_pie_floor", by["answer_static_pie"] / by["plain_static_pie"]
        print prefix "/static_pie_plain", by["answer_static_pie"] / by["plain_static"]
      }
    }' "$1" "$2"
}

programs=(cgi_glib_only cgi_velquarin cgi_glib_only_loads_velquarin)
if [[ -x $bin/answer_static_pie ]]; then
  programs+=(answer_static_pie plain_static_pie plain_static)
else
  echo "request: this toolchain builds no -static-pie program" >&2
fi
echo "request: $rounds shuffled rounds of ${programs[*]} on CPU $cpu" >&2
timeout 1800 taskset -c "$cpu" "$bin/request_driver" "$rounds" "${programs[@]/#/$bin/}" \
  >"$out/driver.txt"
instructions "${programs[@]/#/$bin/}" >"$out/callgrind.txt"
figures "$out/driver.txt" "$out/callgrind.txt" request >"$out/figures.txt"
awk -v bin="$bin/" -v details="$out/details.txt" '
  FNR == 1 { file++ }
  file == 1 { sub(bin, "", $1); split($2, t, "="); split($4, f, "="); T[$1] = t[2]; F[$1] = f[2]; order[++n] = $1 }
  file == 2 { I[$1] = $2 }
  END {
    print "per request, fork to reaped child: medians over the rounds; instructions from callgrind" >details
    printf "%-32s %12s %12s %14s %10s\n", "program", "median us", "page faults", "instructions",
      "bytes" >details
    for (k = 1; k <= n; k++) {
      cmd = "stat -c %s " bin order[k]; cmd | getline bytes; close(cmd)
      printf "%-32s %12.1f %12d %14d %10d\n", order[k], T[order[k]] / 1000, F[order[k]],
        I[order[k]], bytes >details
    }
  }' "$out/driver.txt" "$out/callgrind.txt"

echo "request: body stage of a 4 MiB POST on CPU $cpu (${BODY_ROUNDS:-101} rounds)" >&2
VELQUARIN_BENCH_CPU=$cpu "$bin/body_read" "${BODY_ROUNDS:-101}" >"$out/body.txt"
awk '$1 == "body" { t[$2] = $3 } END { print "request/body_read", t["velquarin"] / t["floor"] }' \
  "$out/body.txt" >>"$out/figures.txt"

# The library as installed: in a private mount namespace it is bound over
# /usr/local/lib and a private loader cache over /etc/ld.so.cache, so a
# program without RUNPATH finds it with one lookup, as on a server. Nothing
# outside the namespace changes. Needs root and unshare; skipped otherwise.
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  echo "request: the same with the library installed ($rounds rounds each)" >&2
  installed=$(group_dir request-installed)
  mkdir -p "$installed/lib"
  cp "$build/src/libvelquarin.so" "$installed/lib/"
  export -f instructions
  # The inner script expands its own arguments.
  # shellcheck disable=SC2016
  if timeout 1200 unshare --mount --propagation private bash -c '
      set -euo pipefail
      stage=$1 bin=$2 rounds=$3
      mount --bind "$stage/lib" /usr/local/lib
      ldconfig -X -C "$stage/ld.so.cache"
      mount --bind "$stage/ld.so.cache" /etc/ld.so.cache
      taskset -c "$4" "$bin/request_driver" "$rounds" "$bin/cgi_glib_only" \
        "$bin/cgi_velquarin_installed" >"$stage/driver.txt"
      instructions "$bin/cgi_glib_only" "$bin/cgi_velquarin_installed" >"$stage/callgrind.txt"' \
    _ "$installed" "$bin" "$rounds" "$cpu"
  then
    figures "$installed/driver.txt" "$installed/callgrind.txt" request-installed \
      >"$installed/figures.txt"
  else
    echo "request: installed-library figures could not be measured" >&2
    rm -rf "$installed"
  fi
fi
