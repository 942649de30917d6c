#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Whether velquarin.hpp costs anything over the C calls it wraps: callgrind
# counts the instructions of one request answered through the C interface
# and through velquarin.hpp (answer_c.c, answer_cxx.cpp), and of the string
# functions called with each kind of text, each against its C baseline in
# the same run. Instruction counts do not depend on the machine's load.
#   bench/cxx/run.sh      (CXX_CALLS=1000)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"
scripts/install-deps.sh build bench >&2

rounds=${CXX_CALLS:-1000}
bench_build zero_cost_driver
driver=$build/bench/cxx/zero_cost_driver
out=$(group_dir cxx)

# Instructions inside FUNCTION over ROUNDS calls of it.
collected() { # function rounds
  timeout 600 valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$1" \
    "$driver" "$1" "$2" 2>&1 >/dev/null | awk '/Collected/ { print $NF }'
}
# The difference between 2n and n calls: one call's count, without what
# the first calls cost once (stdio and GLib setting themselves up).
per_call() { # function
  local once twice
  once=$(collected "$1" "$rounds")
  twice=$(collected "$1" $((2 * rounds)))
  [[ -n $once && -n $twice ]] || { echo "cxx: no count for $1" >&2; exit 1; }
  echo "$1 $(((twice - once) / rounds))"
}
echo "cxx: instructions per call under callgrind ($rounds and $((2 * rounds)) calls)" >&2
for function in answer_request_c answer_request_cxx transform_c transform_cxx_c_string \
  transform_cxx_std_string transform_cxx_view; do
  per_call "$function"
done >"$out/counts.txt"
awk -v details="$out/details.txt" '
  { per[$1] = $2 }
  function row(what, name, base) {
    printf "%-56s %7d %8.4f\n", what, per[name], per[name] / per[base] >details
  }
  END {
    print "cxx/request", per["answer_request_cxx"] / per["answer_request_c"]
    print "cxx/c_string", per["transform_cxx_c_string"] / per["transform_c"]
    print "cxx/std_string", per["transform_cxx_std_string"] / per["transform_c"]
    print "cxx/view", per["transform_cxx_view"] / per["transform_c"]
    printf "%-56s %7s %8s\n", "C++ interface, instructions per call (callgrind)", "Ir", "ratio" >details
    row("request, C interface (baseline)", "answer_request_c", "answer_request_c")
    row("request, velquarin.hpp", "answer_request_cxx", "answer_request_c")
    row("decode+encode+escape, C interface (baseline)", "transform_c", "transform_c")
    row("  velquarin.hpp, const char *: no copy", "transform_cxx_c_string", "transform_c")
    row("  velquarin.hpp, std::string: no copy, a NUL search", "transform_cxx_std_string",
        "transform_c")
    row("  velquarin.hpp, std::string_view: a wiped copy", "transform_cxx_view", "transform_c")
  }' "$out/counts.txt" >"$out/figures.txt"
