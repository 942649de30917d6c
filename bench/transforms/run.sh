#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# How fast the transforms are: each 4 MiB call timed alone against GLib's
# nearest function, with the fastest of three warm copies of the same
# input before it (transform_share warm); the first call in a fresh
# process, as a CGI program makes it, against GLib's and a cold
# malloc+memcpy (fresh); the time per byte from 4 KiB to 16 MiB, drawn as
# time_per_byte.png where gnuplot is (sweep). On AArch64 the same calls
# counted in guest instructions under qemu-aarch64, where time means
# nothing: a qemu-user plugin counts inside the windows transform_share
# marks. With I386=1, the 4 MiB calls again built for i386.
#   bench/transforms/run.sh   (SHARE_ROUNDS=201, SHARE_FIRST=61, SWEEP_ROUNDS=61,
#                              AARCH64=1, I386=0)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"
scripts/install-deps.sh build bench >&2

bench_build transform_share qemu_insn_window
bin=$build/bench/transforms
out=$(group_dir transforms)
cpu=$(quiet_cpu)
cases="decode_form decode_plain encode_prose html_prose"

# "name value" lines from transform_share warm: GLib's time over ours, and
# ours as a share of memcpy's bandwidth.
warm_figures() { # prefix file
  awk -v prefix="$1" '
    $1 == "warm" { copy[$2, $3] = $5; call[$2, $3] = $6; cases[$2] = 1 }
    END {
      for (c in cases) {
        print prefix "/" c "/glib", call[c, "glib"] / call[c, "velquarin"]
        print prefix "/" c "/memcpy_share", copy[c, "velquarin"] / call[c, "velquarin"] * 100
      }
      print prefix "/memcpy_gbps", 4194304 / copy["decode_form", "velquarin"]
    }' "$2"
}

echo "transforms: one call at a time on CPU $cpu (${SHARE_ROUNDS:-201} rounds)" >&2
VELQUARIN_BENCH_CPU=$cpu "$bin/transform_share" warm "${SHARE_ROUNDS:-201}" >"$out/warm.txt"
warm_figures transforms "$out/warm.txt" >"$out/figures.txt"

echo "transforms: first calls in fresh processes on CPU $cpu (${SHARE_FIRST:-61} rounds)" >&2
VELQUARIN_BENCH_CPU=$cpu "$bin/transform_share" fresh "${SHARE_FIRST:-61}" >"$out/first.txt"
awk '$1 == "first" {
    print "transforms/" $2 "/first_glib", $5 / $4
    print "transforms/" $2 "/first_memcpy_share", $3 / $4 * 100
  }' "$out/first.txt" >>"$out/figures.txt"

echo "transforms: time per byte from 4 KiB to 16 MiB on CPU $cpu" >&2
VELQUARIN_BENCH_CPU=$cpu "$bin/transform_share" sweep "${SWEEP_ROUNDS:-61}" >"$out/sweep.txt"
# ns per byte from 256 KiB to 4 MiB, max over min (1 is linear), from the
# columns the sweep's header names.
awk '
  /^# bytes / { for (i = 3; i <= NF; i++) column[i - 1] = $i; next }
  /^#/ { next }
  $1 >= 262144 && $1 <= 4194304 {
    for (i = 3; i <= NF; i++) {
      if (!(i in lo) || $i < lo[i]) lo[i] = $i
      if (!(i in hi) || $i > hi[i]) hi[i] = $i
    }
  }
  END { for (i in lo) if (column[i] !~ /^glib_/) print "transforms/" column[i] "/linear", hi[i] / lo[i] }
' "$out/sweep.txt" >>"$out/figures.txt"
if command -v gnuplot >/dev/null; then
  model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  gnuplot -e "data='$out/sweep.txt'; output='$out/time_per_byte.png'" \
    -e "title='velquarin transforms and GLib beside memcpy, $(uname -m), ${model:-unknown CPU}, one CPU'" \
    bench/transforms/time_per_byte.gp
fi

# Each window ran twice; the second, warm, is kept, less the count of an
# empty window (the marks themselves).
if [[ ${AARCH64:-1} != 0 ]]; then
  echo "transforms: AArch64 instruction counts under qemu-aarch64" >&2
  arm_build=${ARM64_BUILD_DIR:-build/bench-arm64}
  arm_out=$(group_dir transforms-aarch64)
  if scripts/install-deps.sh cross >&2 &&
    cmake --no-warn-unused-cli -S . -B "$arm_build" \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON -DBUILD_TESTING=OFF \
      -DVELQUARIN_EXAMPLES=OFF >/dev/null &&
    cmake --build "$arm_build" -j"$jobs" --target transform_share >/dev/null &&
    timeout 600 qemu-aarch64 -plugin "$bin/libqemu_insn_window.so,out=$arm_out/counts.txt" \
      "$arm_build/bench/transforms/transform_share" marked >"$arm_out/windows.txt"; then
    awk 'NR == FNR { count[$2] = $3; next }
      $3 == "empty" { empty = count[$2]; next }
      $NF == 2 && ($2 in count) { print $3, $4, $5, count[$2] - empty }' \
      "$arm_out/counts.txt" "$arm_out/windows.txt" >"$arm_out/instructions.txt"
    awk -v cases="$cases" -v details="$arm_out/details.txt" '
      { n[$1, $2] = $4; bytes = $3 }
      END {
        printf "AArch64 under qemu-aarch64, guest instructions per byte of a warm call on %d-byte inputs\n", bytes >details
        printf "(memcpy: the one glibc selects for the emulated CPU)\n" >details
        printf "%-28s %10s %12s %14s %12s %10s\n", "case", "memcpy", "velquarin", "memcpy share",
          "GLib", "GLib/ours" >details
        split(cases, c, " ")
        for (k = 1; k <= 4; k++) {
          m = n["memcpy", c[k]]; v = n["velquarin", c[k]]; g = n["glib", c[k]]
          printf "%-28s %10.3f %12.3f %13.1f%% %12.3f %9.2fx\n", c[k], m / bytes, v / bytes,
            m / v * 100, g / bytes, g / v >details
          print "transforms-aarch64/" c[k] "/glib", g / v
          print "transforms-aarch64/" c[k] "/memcpy_share", m / v * 100
        }
      }' "$arm_out/instructions.txt" >"$arm_out/figures.txt"
  else
    echo "transforms: AArch64 instruction counts could not be measured" >&2
    rm -rf "$arm_out"
  fi
fi

if [[ ${I386:-0} != 0 ]]; then
  echo "transforms: the same 4 MiB calls built for i386 on CPU $cpu" >&2
  i386_build transform_share
  i386_out=$(group_dir transforms-i386)
  VELQUARIN_BENCH_CPU=$cpu i386_run transforms/transform_share warm "${SHARE_ROUNDS:-201}" \
    >"$i386_out/warm.txt"
  warm_figures transforms-i386 "$i386_out/warm.txt" >"$i386_out/figures.txt"
fi
