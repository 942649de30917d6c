# SPDX-License-Identifier: ISC
# shellcheck shell=bash
# What the benchmark scripts share, sourced by each: the build, the
# results directory, the quietest CPU, the figures file of a question and
# the i386 build. Each question writes RESULTS_DIR/GROUP/figures.txt, one
# "name value" a line (names as in bench/targets.txt), and may write a
# details.txt that bench/report.sh prints after the table.
#   BUILD_DIR (build/bench), RESULTS_DIR (BUILD_DIR/bench-results),
#   JOBS (every CPU), SHARE_CPU (the least busy one)
cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
build=${BUILD_DIR:-build/bench}
results=${RESULTS_DIR:-$build/bench-results}
jobs=${JOBS:-$(nproc)}

# Configures the benchmark build and builds the targets named.
bench_build() { # target...
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON \
    -DBUILD_TESTING=OFF -DVELQUARIN_EXAMPLES=OFF >/dev/null
  cmake --build "$build" -j"$jobs" --target "$@" >/dev/null
}

# The directory of a group of figures, emptied.
group_dir() { # group
  rm -rf "${results:?}/$1"
  mkdir -p "$results/$1"
  echo "$results/$1"
}

# The least busy CPU this script may use, from a second of /proc/stat.
quiet_cpu() {
  if [[ -n ${SHARE_CPU:-} ]]; then
    echo "$SHARE_CPU"
    return
  fi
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

# i386 (Debian's i686 baseline: no SSE2, so the byte loops), built against
# a sysroot of its own packages and run natively by the sysroot's loader.
i386_build() { # target...
  scripts/install-deps.sh cross-i386 >&2
  scripts/make-sysroot.sh build/sysroot i386 >&2
  i386_sysroot=$PWD/build/sysroot/i386
  i386_dir=${I386_BUILD_DIR:-build/bench-i386}
  cmake --no-warn-unused-cli -S . -B "$i386_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/debian-cross.cmake \
    -DVELQUARIN_TARGET_ARCH=i386 -DVELQUARIN_SYSROOT="$i386_sysroot" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON -DBUILD_TESTING=OFF \
    -DVELQUARIN_EXAMPLES=OFF >/dev/null
  cmake --build "$i386_dir" -j"$jobs" --target "$@" >/dev/null
}
i386_run() { # program-under-the-build's-bench-directory args...
  local program=$1
  shift
  "$i386_sysroot/lib/ld-linux.so.2" --library-path \
    "$PWD/$i386_dir/src:$i386_sysroot/lib/i386-linux-gnu:$i386_sysroot/usr/lib/i386-linux-gnu" \
    "$i386_dir/bench/$program" "$@"
}
