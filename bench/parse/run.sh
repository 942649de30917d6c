#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# What parsing a form body costs, and whether it stays bounded: each 4 MiB
# body parsed one at a time against GLib's form parser, with the parser's
# allocation floor and the limit parser beside it (parse_share peers); the
# time per byte from 256 KiB to 4 MiB (parse_share ladder); and the peak
# RSS of a CGI process that reads a 4 MiB POST body and parses it, against
# the same process reading it only (parse_rss). With I386=1, the 4 MiB
# parses again built for i386.
#   bench/parse/run.sh      (PARSE_ROUNDS=21, LADDER_ROUNDS=31, I386=0)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../support/common.sh
source "$(dirname "$0")/../support/common.sh"
scripts/install-deps.sh build bench >&2

bench_build parse_share parse_rss
bin=$build/bench/parse
out=$(group_dir parse)
cpu=$(quiet_cpu)

# "name value" lines from parse_share peers: GLib's time over ours, and
# ours over the floor's and the limit parser's; the floor over the limit
# parser's, what the allocations alone cost.
peer_figures() { # prefix file
  awk -v prefix="$1" '
    $1 == "parse" { t[$2, $3] = $4; bodies[$3] = 1 }
    END {
      for (b in bodies) {
        if ((("glib", b) in t)) print prefix "/" b "/glib", t["glib", b] / t["velquarin", b]
        if ((("limit", b) in t)) print prefix "/" b "/limit", t["velquarin", b] / t["limit", b]
        if ((("floor", b) in t)) print prefix "/" b "/floor", t["velquarin", b] / t["floor", b]
        if ((("floor", b) in t)) print prefix "/" b "/floor_limit", t["floor", b] / t["limit", b]
      }
    }' "$2"
}

echo "parse: 4 MiB bodies one parse at a time on CPU $cpu (${PARSE_ROUNDS:-21} rounds)" >&2
VELQUARIN_BENCH_CPU=$cpu "$bin/parse_share" peers "${PARSE_ROUNDS:-21}" >"$out/peers.txt"
peer_figures parse "$out/peers.txt" >"$out/figures.txt"
echo "parse: 256 KiB to 4 MiB on CPU $cpu (${LADDER_ROUNDS:-31} rounds)" >&2
VELQUARIN_BENCH_CPU=$cpu "$bin/parse_share" ladder "${LADDER_ROUNDS:-31}" >"$out/ladder.txt"
echo "parse: peak RSS per body shape, parsed and read only" >&2
for shape in empty long_value escape_run tiny; do
  echo "$shape $(timeout 60 "$bin/parse_rss" "$shape") $(timeout 60 "$bin/parse_rss" "$shape" read-only)"
done >"$out/rss.txt"

# Per shape: ns per byte over the ladder, max over min (1 is linear), and
# the 4 MiB time over the 256 KiB one (16 is linear). Per pair, from the
# peak RSS of the process (KiB): all of it, and what the parse adds.
awk -v out="$out" '
  FNR == 1 { file++ }
  file == 1 && $1 == "ladder" {
    per = $4 / $3
    if (!($2 in lo) || per < lo[$2]) lo[$2] = per
    if (!($2 in hi) || per > hi[$2]) hi[$2] = per
    if (!($2 in first)) first[$2] = $4
    last[$2] = $4
  }
  file == 2 { peak[$1] = $2; base[$1] = $3 }
  END {
    for (s in lo) print "parse/" s "/linear", hi[s] / lo[s]
    pairs["tiny"] = 1048576; pairs["empty"] = 2097152
    for (s in pairs) {
      print "parse/" s "/rss_per_pair", peak[s] * 1024 / pairs[s]
      print "parse/" s "/parse_rss_per_pair", (peak[s] - base[s]) * 1024 / pairs[s]
    }
    print "parse/tiny/rss", peak["tiny"] / 1024

    mib = 4
    split("empty long_value escape_run tiny", order, " ")
    what["empty"] = "=& (2,097,152 empty pairs)"
    what["long_value"] = "v= and 4,194,302 x (one value)"
    what["escape_run"] = "v= and 1,398,100 %41 and x4 (one value)"
    what["tiny"] = "a=1& (1,048,576 pairs)"
    details = out "/details.txt"
    print "bounded resources: parse time from 256 KiB to 4 MiB (ns per byte max/min, 1 = linear;" >details
    print "4 MiB / 256 KiB: 16 = linear) and peak RSS of a fresh process reading a 4 MiB POST body" >details
    print "from stdin and parsing it, against the same process reading it only" >details
    printf "%-42s %15s %8s %26s %10s %26s\n", "body", "ns/byte max/min", "4M/256K", "peak RSS",
      "read only", "the parse" >details
    for (k = 1; k <= 4; k++) {
      s = order[k]; p = peak[s] / 1024; b = base[s] / 1024
      printf "%-42s %14.3fx %7.2fx %9.1f MiB = %5.1fx body %6.1f MiB %9.1f MiB = %5.1fx body\n",
        what[s], hi[s] / lo[s], last[s] / first[s], p, p / mib, b, p - b, (p - b) / mib >details
    }
  }' "$out/ladder.txt" "$out/rss.txt" >>"$out/figures.txt"

if [[ ${I386:-0} != 0 ]]; then
  echo "parse: the same 4 MiB parses built for i386 on CPU $cpu" >&2
  i386_build parse_share
  i386_out=$(group_dir parse-i386)
  VELQUARIN_BENCH_CPU=$cpu i386_run parse/parse_share peers "${PARSE_ROUNDS:-21}" \
    >"$i386_out/peers.txt"
  peer_figures parse-i386 "$i386_out/peers.txt" >"$i386_out/figures.txt"
fi
