#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# What the library adds to one CGI request: the same GET answered by a
# program on velquarin and by one on GLib alone, each started by fork and
# exec as a server starts it, in rotating order (wall time, medians), and
# counted by callgrind (instructions); the GLib program with the library
# loaded but never called shows the dynamic loader's part. As root, the
# same again with the library installed. Then the body stage of a 4 MiB
# POST against the least any exact read does.
#   bench/request/run.sh      (SPAWN_ROUNDS=3000, BODY_ROUNDS=101)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"
scripts/install-deps.sh build bench >&2

rounds=${SPAWN_ROUNDS:-3000}
bench_build cgi_glib_only cgi_velquarin cgi_velquarin_installed cgi_glib_only_loads_velquarin \
  spawn_driver body_read
bin=$build/bench/request
out=$(group_dir request)

# Instructions of one request to each program, as callgrind counts them.
instructions() { # program...
  local program
  for program in "$@"; do
    env -i REQUEST_METHOD=GET 'QUERY_STRING=name=World&x=1' \
      timeout 120 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" 2>&1 >/dev/null |
      awk -v p="${program##*/}" '/Collected/ { gsub(/,/, "", $NF); print p, $NF }'
  done
}
# "name value" lines from spawn_driver's medians and callgrind's counts:
# the velquarin program (the second) and the third, if any, against the
# first.
figures() { # spawn-file callgrind-file prefix
  awk -v prefix="$3" '
    FNR == 1 { file++ }
    file == 1 { split($2, f, "="); wall[FNR] = f[2] }
    file == 2 { count[FNR] = $2 }
    END {
      print prefix "/wall", wall[2] / wall[1]
      print prefix "/instructions", count[2] / count[1]
      print prefix "/wall_glib_us", wall[1] / 1000
      print prefix "/wall_velquarin_us", wall[2] / 1000
      print prefix "/instructions_glib", count[1]
      print prefix "/instructions_velquarin", count[2]
      if (3 in wall) print prefix "/wall_loaded_only", wall[3] / wall[1]
      if (3 in count) print prefix "/instructions_loaded_only", count[3] / count[1]
    }' "$1" "$2"
}

echo "request: CGI programs, fork/exec/wait ($rounds rounds each)" >&2
programs=("$bin/cgi_glib_only" "$bin/cgi_velquarin" "$bin/cgi_glib_only_loads_velquarin")
timeout 900 "$bin/spawn_driver" "$rounds" "${programs[@]}" >"$out/spawn.txt"
instructions "${programs[@]}" >"$out/callgrind.txt"
figures "$out/spawn.txt" "$out/callgrind.txt" request >"$out/figures.txt"

cpu=$(quiet_cpu)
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
      "$bin/spawn_driver" "$rounds" "$bin/cgi_glib_only" "$bin/cgi_velquarin_installed" \
        >"$stage/spawn.txt"
      instructions "$bin/cgi_glib_only" "$bin/cgi_velquarin_installed" >"$stage/callgrind.txt"' \
    _ "$installed" "$bin" "$rounds"
  then
    figures "$installed/spawn.txt" "$installed/callgrind.txt" request-installed \
      >"$installed/figures.txt"
  else
    echo "request: installed-library figures could not be measured" >&2
    rm -rf "$installed"
  fi
fi
