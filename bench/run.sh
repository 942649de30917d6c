#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs the benchmarks of each question named (all of them by default; see
# bench/README.md), then prints every figure against its target
# (bench/targets.txt) with bench/report.sh, also kept as report.txt in the
# results directory. Each figure is a ratio to a baseline measured in the
# same run; nothing here fails on a MISS. Each question's script says what
# it reads from the environment.
#   bench/run.sh [request|parse|transforms|cxx|web|load]...
#   (BUILD_DIR=build/bench, RESULTS_DIR=BUILD_DIR/bench-results)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=support/common.sh
source "$(dirname "$0")/support/common.sh"

questions=("$@")
[[ ${#questions[@]} -gt 0 ]] || questions=(request parse transforms cxx web load)
for question in "${questions[@]}"; do
  [[ -x bench/$question/run.sh ]] || { echo "run: no question $question" >&2; exit 2; }
done

mkdir -p "$results"
model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
{
  echo "# $(date -u +%Y-%m-%dT%H:%MZ), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "# $(uname -srm), ${model:-unknown CPU}, $(nproc --all) CPUs ($(nproc) for this run)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# $(ldd --version | head -1), GLib $(pkg-config --modversion glib-2.0)," \
    "transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"
} >"$results/conditions.txt"
for question in "${questions[@]}"; do
  rm -rf "${results:?}/$question" "$results/$question"-*
  "bench/$question/run.sh"
done
echo "# load average after the run $(cut -d' ' -f1-3 /proc/loadavg)" >>"$results/conditions.txt"
bench/report.sh "$results" | tee "$results/report.txt"
