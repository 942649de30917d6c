#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz and runs each one for a bounded
# time, starting from its seed corpus in fuzz/corpus/<target>/. New inputs
# and any crash go to a scratch directory, never into the repository; at the
# end each target's seeds and finds are merged into <scratch>/<target>/merged.
#   scripts/fuzz.sh [seconds-per-target]     (default 30)
# FUZZ_SCRATCH=<dir> picks the scratch directory (default: a new one in /tmp).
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
  -DCMAKE_CXX_COMPILER=clang++ -DVELQUARIN_FUZZ=ON -DVELQUARIN_TESTS=OFF \
  -DVELQUARIN_EXAMPLES=OFF >/dev/null

targets=()
for source in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

scratch=${FUZZ_SCRATCH:-$(mktemp -d /tmp/velquarin-fuzz.XXXXXX)}
echo "fuzz: scratch directory $scratch"

failed=()
for target in "${targets[@]}"; do
  binary=$build/fuzz/$target
  work=$scratch/$target
  mkdir -p "$work/finds" "$work/merged" "$work/artifacts"
  echo "fuzz: $target for ${seconds}s"
  # New inputs land in the first corpus directory, so the seeds stay as
  # they are. The outer timeout only guards against a fuzzer that hangs.
  if ! timeout --kill-after=10 $((seconds + 120)) "$binary" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/finds" "fuzz/corpus/$target" \
    >"$work/log" 2>&1; then
    failed+=("$target")
    echo "fuzz: $target FAILED, see $work/log and $work/artifacts/" >&2
    continue
  fi
  timeout --kill-after=10 300 "$binary" -merge=1 "$work/merged" "fuzz/corpus/$target" \
    "$work/finds" >>"$work/log" 2>&1
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || true)
  echo "fuzz: $target ok, ${runs:-?} runs, $(find "$work/finds" -type f | wc -l) new inputs," \
    "$(find "$work/merged" -type f | wc -l) in the merged corpus"
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: failures in ${failed[*]}; rerun one with $build/fuzz/<target> <artifact>" >&2
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a failure"
