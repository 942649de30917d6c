#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Prints a benchmark run's figures against bench/targets.txt: one line per
# figure of every group the run measured, with PASS or MISS where it has a
# target, then each group's details. Nothing here fails on a MISS.
#   bench/report.sh RESULTS_DIR
set -euo pipefail
[[ $# -eq 1 && -d $1 ]] || { echo "usage: $0 RESULTS_DIR" >&2; exit 2; }
dir=$1
targets=$(dirname "$0")/targets.txt

[[ -f $dir/conditions.txt ]] && cat "$dir/conditions.txt"
shopt -s nullglob
awk -v targets="$targets" '
  FILENAME != targets {
    group = FILENAME; sub(/\/figures\.txt$/, "", group); sub(/.*\//, "", group)
    measured[group] = 1; value[$1] = $2; next
  }
  /^#/ || NF < 5 { next }
  {
    group = $1; sub(/\/.*/, "", group)
    if (!(group in measured)) next
    what = $0; sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, "", what)
    unit = $4 == "-" ? "" : $4
    if (!(header++)) printf "%-96s %12s %10s  %s\n", "figure", "measured", "target", "result"
    if (!($1 in value)) { printf "%-96s %12s\n", what, "missing"; next }
    v = value[$1]
    if ($2 == "-") { printf "%-96s %9.3f%-4s\n", what, v, unit; next }
    ok = $2 == "<=" ? v <= $3 : $2 == "<" ? v < $3 : v >= $3
    printf "%-96s %9.3f%-4s %2s %-7s %s\n", what, v, unit, $2, $3 unit, ok ? "PASS" : "MISS"
  }' "$dir"/*/figures.txt "$targets"
for details in "$dir"/*/details.txt; do
  echo
  cat "$details"
done
