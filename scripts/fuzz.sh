#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the libFuzzer targets in build/fuzz and runs each one for a bounded
# time, starting from its seed corpus in fuzz/corpus/<target>/. New inputs
# and any crash go to a scratch directory, never into the repository; at the
# end each target's seeds and finds are merged into <scratch>/<target>/merged.
#   scripts/fuzz.sh [seconds-per-target]     (default 30)
# FUZZ_SCRATCH=<dir> picks the scratch directory (default: a new one in /tmp);
# FUZZ_JOBS=<n> how many targets run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1 || seconds > 86400)); then
  echo "usage: scripts/fuzz.sh [seconds-per-target, 1-86400]" >&2
  exit 2
fi

scripts/install-deps.sh build fuzz

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVELQUARIN_FUZZ=ON -DBUILD_TESTING=OFF \
  -DVELQUARIN_EXAMPLES=OFF >/dev/null

targets=()
for source in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

scratch=${FUZZ_SCRATCH:-$(mktemp -d /tmp/velquarin-fuzz.XXXXXX)}
echo "fuzz: scratch directory $scratch"

# One target: fuzz, then merge seeds and finds; the outcome goes to
# <work>/outcome so that targets can run side by side.
fuzz_one() {
  local target=$1
  local binary=$build/fuzz/$target work=$scratch/$target
  mkdir -p "$work/finds" "$work/merged" "$work/artifacts"
  # New inputs land in the first corpus directory, so the seeds stay as
  # they are. The outer timeout only guards against a fuzzer that hangs.
  if ! timeout --kill-after=10 $((seconds + 120)) "$binary" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="fuzz/$target.dict" \
    -artifact_prefix="$work/artifacts/" "$work/finds" "fuzz/corpus/$target" \
    >"$work/log" 2>&1; then
    echo "fuzz: $target FAILED, see $work/log and $work/artifacts/" >"$work/outcome"
    return
  fi
  timeout --kill-after=10 300 "$binary" -merge=1 "$work/merged" "fuzz/corpus/$target" \
    "$work/finds" >>"$work/log" 2>&1
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || true)
  echo "fuzz: $target ok, ${runs:-?} runs in ${seconds}s," \
    "$(find "$work/finds" -type f | wc -l) new inputs," \
    "$(find "$work/merged" -type f | wc -l) in the merged corpus" >"$work/outcome"
}

# As many targets at once as there are cores (FUZZ_JOBS overrides).
jobs=${FUZZ_JOBS:-$(nproc)}
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  outcome=$(cat "$scratch/$target/outcome" 2>/dev/null || echo "fuzz: $target FAILED, no outcome")
  echo "$outcome"
  [[ $outcome == *FAILED* ]] && failed+=("$target")
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: failures in ${failed[*]}; rerun one with $build/fuzz/<target> <artifact>" >&2
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a failure"
