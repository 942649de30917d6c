#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Counts, with callgrind, the instructions of one request answered through
# the C interface and through velquarin.hpp (bench/zero_cost/), and of the
# string functions called with each kind of text, and prints each as a
# ratio to its C baseline, measured in the same run. Instruction counts
# do not depend on the machine's load. Nothing here fails on a miss.
#   bench/zero_cost.sh            (BUILD_DIR=build/bench, ROUNDS=1000)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build bench

build=${BUILD_DIR:-build/bench}
rounds=${ROUNDS:-1000}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUARIN_BENCH=ON \
  -DBUILD_TESTING=OFF -DVELQUARIN_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target zero_cost_driver >/dev/null

# Instructions inside FUNCTION over ROUNDS calls of it.
collected() { # function rounds
  timeout 600 valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$1" \
    "$build/bench/zero_cost_driver" "$1" "$2" 2>&1 >/dev/null | awk '/Collected/ { print $NF }'
}
# The difference between 2n and n calls: one call's count, without what
# the first calls cost once (stdio and GLib setting themselves up).
per_call() { # function
  local once twice
  once=$(collected "$1" "$rounds")
  twice=$(collected "$1" $((2 * rounds)))
  [[ -n $once && -n $twice ]] || { echo "zero_cost: no count for $1" >&2; exit 1; }
  echo "$1 $(((twice - once) / rounds))"
}
for function in answer_request_c answer_request_cxx transform_c transform_cxx_c_string \
  transform_cxx_std_string transform_cxx_view; do
  per_call "$function"
done | awk '
  { per[$1] = $2 }
  function row(what, name, base,    ratio) {
    ratio = per[name] / per[base]
    printf "%-56s %7d %8.4f %s\n", what, per[name], ratio,
           ratio <= 1.01 ? "PASS (<= 1.01)" : "MISS (> 1.01)"
  }
  function info(what, name, base) {
    printf "%-56s %7d %8.4f\n", what, per[name], per[name] / per[base]
  }
  END {
    printf "%-56s %7s %8s\n", "instructions per call (callgrind)", "Ir", "ratio"
    info("request, C interface (baseline)", "answer_request_c", "answer_request_c")
    row("request, velquarin.hpp", "answer_request_cxx", "answer_request_c")
    info("decode+encode+escape, C interface (baseline)", "transform_c", "transform_c")
    row("  velquarin.hpp, const char *: no copy", "transform_cxx_c_string", "transform_c")
    info("  velquarin.hpp, std::string: no copy, a NUL search", "transform_cxx_std_string",
         "transform_c")
    info("  velquarin.hpp, std::string_view: a wiped copy", "transform_cxx_view", "transform_c")
  }'
