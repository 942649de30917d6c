#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The library on musl (x86_64, Debian's musl with GLib built for it by
# scripts/make-musl-sysroot.sh, the programs started by Debian's musl
# loader), against GLib on the same musl: what it adds to one CGI request
# (request_driver and callgrind, as bench/request/ measures it on glibc),
# how fast the transforms are against GLib's nearest functions (as
# bench/transforms/ does), and the peak memory a parsed pair costs with
# musl's allocator (as bench/parse/ measures it). Figures go to the groups
# musl-request (and, as root, musl-request-installed), musl-transforms and
# musl-parse.
#   bench/musl/run.sh   (SPAWN_ROUNDS=3000, SHARE_ROUNDS=201, SHARE_FIRST=61,
#                        MUSL_BUILD_DIR=build/bench-musl, MUSL_SYSROOTS=build/musl)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"
scripts/install-deps.sh build bench musl >&2

sysroots=${MUSL_SYSROOTS:-$PWD/build/musl}
scripts/make-musl-sysroot.sh "$sysroots" amd64 >&2
musl_build=${MUSL_BUILD_DIR:-build/bench-musl}
# valgrind 3.19 cannot read clang 14's DWARF 5.
cmake -S . -B "$musl_build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/musl.cmake \
  -DVELQUARIN_TARGET_ARCH=amd64 -DVELQUARIN_SYSROOT="$sysroots/amd64" -DVELQUARIN_CFLAGS=-gdwarf-4 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON -DBUILD_TESTING=OFF \
  -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$musl_build" -j"$jobs" --target request_bench transform_share parse_rss >/dev/null
bin=$musl_build/bench
cpu=$(quiet_cpu)
libc=$({ /lib/ld-musl-x86_64.so.1 2>&1 || true; } | sed -n 's/^Version \(.*\)$/musl \1/p')

# ---- One request ---------------------------------------------------------
out=$(group_dir musl-request)
rounds=${SPAWN_ROUNDS:-3000}
programs=(cgi_glib_only cgi_velquarin cgi_glib_only_loads_velquarin)
echo "musl: $rounds shuffled rounds of ${programs[*]} on CPU $cpu ($libc)" >&2
timeout 1800 taskset -c "$cpu" "$bin/request/request_driver" "$rounds" \
  "${programs[@]/#/$bin/request/}" >"$out/driver.txt"
for program in "${programs[@]}"; do
  env -i REQUEST_METHOD=GET 'QUERY_STRING=name=World&x=1' GATEWAY_INTERFACE=CGI/1.1 \
    timeout 120 valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$bin/request/$program" 2>&1 >/dev/null |
    awk -v p="$program" '/Collected/ { gsub(/,/, "", $NF); print p, $NF }'
done >"$out/callgrind.txt"
awk '
  FNR == 1 { file++ }
  file == 1 { split($2, f, "="); wall[FNR] = f[2] }
  file == 2 { count[FNR] = $2 }
  END {
    print "musl-request/wall", wall[2] / wall[1]
    print "musl-request/instructions", count[2] / count[1]
    print "musl-request/wall_loaded_only", wall[3] / wall[1]
    print "musl-request/wall_glib_us", wall[1] / 1000
    print "musl-request/wall_velquarin_us", wall[2] / 1000
  }' "$out/driver.txt" "$out/callgrind.txt" >"$out/figures.txt"
{
  echo "musl ($libc): per request, fork to reaped child, medians over $rounds rounds;"
  echo "instructions from callgrind"
  paste -d' ' "$out/driver.txt" "$out/callgrind.txt" | sed "s|$bin/request/||"
} >"$out/details.txt"

# The library as installed beside GLib: in a private mount namespace a copy
# of the sysroot's libraries with libvelquarin.so among them is bound over
# them, and the program without the build tree's RUNPATH finds it there
# with the one lookup that finds GLib. Needs root and unshare.
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  installed=$(group_dir musl-request-installed)
  echo "musl: the same with the library installed beside GLib ($rounds rounds each)" >&2
  mkdir -p "$installed/lib"
  cp -a "$sysroots/amd64/usr/lib/"*.so* "$installed/lib/"
  cp "$musl_build/src/libvelquarin.so" "$installed/lib/"
  # The inner script expands its own arguments.
  # shellcheck disable=SC2016
  if timeout 1200 unshare --mount --propagation private bash -c '
      set -euo pipefail
      mount --bind "$1" "$2"
      taskset -c "$3" "$4/request_driver" "$5" "$4/cgi_glib_only" "$4/cgi_velquarin_installed"' \
    _ "$installed/lib" "$sysroots/amd64/usr/lib" "$cpu" "$bin/request" "$rounds" \
    >"$installed/driver.txt"; then
    awk '{ split($2, f, "="); wall[NR] = f[2] }
      END { print "musl-request-installed/wall", wall[2] / wall[1] }' "$installed/driver.txt" \
      >"$installed/figures.txt"
  else
    echo "musl: installed-library figures could not be measured" >&2
  fi
  rm -rf "${installed:?}/lib"
fi

# ---- The transforms --------------------------------------------------------
out=$(group_dir musl-transforms)
echo "musl: the transforms, one call at a time on CPU $cpu (${SHARE_ROUNDS:-201} rounds)" >&2
VELQUARIN_BENCH_CPU=$cpu "$bin/transforms/transform_share" warm "${SHARE_ROUNDS:-201}" \
  >"$out/warm.txt"
echo "musl: first calls in fresh processes on CPU $cpu (${SHARE_FIRST:-61} rounds)" >&2
VELQUARIN_BENCH_CPU=$cpu "$bin/transforms/transform_share" fresh "${SHARE_FIRST:-61}" \
  >"$out/first.txt"
awk '
  FNR == 1 { file++ }
  file == 1 && $1 == "warm" { call[$2, $3] = $6; cases[$2] = 1 }
  file == 2 && $1 == "first" { print "musl-transforms/" $2 "/first_glib", $5 / $4 }
  END { for (c in cases) print "musl-transforms/" c "/glib", call[c, "glib"] / call[c, "velquarin"] }
' "$out/warm.txt" "$out/first.txt" | LC_ALL=C sort >"$out/figures.txt"

# ---- The memory of a pair --------------------------------------------------
out=$(group_dir musl-parse)
echo "musl: peak RSS of a 4 MiB POST of empty and of tiny pairs, parsed and read only" >&2
for shape in empty tiny; do
  echo "$shape $(timeout 60 "$bin/parse/parse_rss" "$shape") $(timeout 60 "$bin/parse/parse_rss" "$shape" read-only)"
done >"$out/rss.txt"
awk '
  { peak[$1] = $2; base[$1] = $3 }
  END {
    pairs["tiny"] = 1048576; pairs["empty"] = 2097152
    for (s in pairs) {
      print "musl-parse/" s "/rss_per_pair", peak[s] * 1024 / pairs[s]
      print "musl-parse/" s "/parse_rss_per_pair", (peak[s] - base[s]) * 1024 / pairs[s]
    }
  }' "$out/rss.txt" | LC_ALL=C sort >"$out/figures.txt"
