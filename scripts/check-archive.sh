#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks a static archive made by velquarin_static_archive() against what
# its users rely on: one prelinked object; exactly the names of the export
# list global, every other name local (so none clashes with a program's);
# no COMDAT group or unique symbol through which a program's copy of an
# inline function could replace ours; a non-executable stack note, the
# stack protector and the target's branch-protection notes, which a static
# link keeps only when every input has them. Only readelf is used, so one
# host binutils checks every target's archive.
#   scripts/check-archive.sh <libNAME.a> <export list> [TARGET]
# TARGET as for scripts/check-elf.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/elf-target.sh
. "$here/scripts/elf-target.sh"

usage() { echo "usage: $0 <libNAME.a> <export list> [TARGET]" >&2; exit 2; }
[[ $# -ge 2 && $# -le 3 ]] || usage
[[ -f $1 ]] || { echo "check-archive: no such file: $1" >&2; exit 2; }
archive=$(realpath "$1") list=$2
[[ -f $list ]] || { echo "check-archive: no such file: $list" >&2; exit 2; }

failures=0
fail() { echo "check-archive: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-archive: ok: $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ar is the host's; a member is plain bytes whatever the target.
members=$(ar t "$archive")
if [[ $(wc -l <<<"$members") -eq 1 && -n $members ]]; then
  pass "one member, $members"
else
  fail "expected one prelinked object, found: ${members//$'\n'/ }"
fi
object=$work/member.o
ar p "$archive" "$(head -n 1 <<<"$members")" >"$object"

machine=$(elf_target "$object")
arch=$(target_name "${3:-$machine}")
[[ $arch != unknown ]] || { echo "check-archive: unsupported target '${3:-$machine}'" >&2; exit 2; }
if [[ $machine == "$arch" ]]; then
  pass "ELF machine is $arch"
else
  fail "ELF machine is $machine, expected $arch"
fi
if grep -q '^ *Type: *REL ' <<<"$(readelf -hW "$object")"; then
  pass "relocatable object"
else
  fail "the member is not a relocatable object"
fi

# Symbols as "BIND NDX NAME". ppc64 shows a local entry point in brackets.
symbols=$(readelf -W --syms "$object" | awk '$1 ~ /^[0-9]+:$/ {
  line = $0
  gsub(/\[[^]]*\]/, "", line)
  split(line, f, " ")
  if (f[8] != "") print f[5], f[7], f[8]
}')
defined=$(awk '$2 != "UND" && ($1 == "GLOBAL" || $1 == "WEAK") { print $3 }' <<<"$symbols" |
  LC_ALL=C sort -u)
expected=$(grep -v -e '^#' -e '^[[:space:]]*$' "$list" | LC_ALL=C sort -u)
# MIPS keeps its internal names global, renamed PREFIX.internal.NAME,
# which no C or C++ program can define (cmake/StaticArchive.cmake).
if [[ $arch == mips* ]]; then
  renamed=$(grep -c '^[^.]*\.internal\.' <<<"$defined" || true)
  defined=$(grep -v '^[^.]*\.internal\.' <<<"$defined" || true)
  pass "$renamed internal names renamed out of reach of C and C++ (MIPS)"
fi
if [[ $defined == "$expected" ]]; then
  pass "exactly the $(wc -l <<<"$expected") names of $list are global"
else
  fail "global names differ from $list (- missing, + extra):"
  diff <(echo "$expected") <(echo "$defined") | sed -n 's/^</  -/p; s/^>/  +/p' >&2 || true
fi
unique=$(awk '$1 == "UNIQUE" { print $3 }' <<<"$symbols")
if [[ -z $unique ]]; then
  pass "no unique symbols"
else
  fail "unique symbols, which cannot be made local: ${unique//$'\n'/ }"
fi

sections=$(readelf -SW "$object")
if grep -q ' GROUP ' <<<"$sections"; then
  fail "COMDAT groups left: a program's copy of the same inline code would replace ours"
else
  pass "no COMDAT groups"
fi
# A relocatable object asks for a non-executable stack with an empty
# .note.GNU-stack without the SHF_EXECINSTR flag; without one the linker
# may make the whole program's stack executable.
# Its flags: the column after the entry size, absent when there are none.
# shellcheck disable=SC2001 # one edit per line of the table
stack=$(sed 's/^ *\[ *[0-9]*\]//' <<<"$sections" |
  awk '$1 == ".note.GNU-stack" { print NF == 9 ? $7 : "" }')
if ! grep -q ' \.note\.GNU-stack ' <<<"$sections"; then
  fail "no .note.GNU-stack section"
elif [[ $stack == *X* ]]; then
  fail ".note.GNU-stack asks for an executable stack"
else
  pass ".note.GNU-stack asks for a non-executable stack"
fi

# i386's position-independent code calls the C library's local stub.
# -fstack-protector-strong guards only functions with arrays or local
# addresses: code without any has no reference, which the compile flags
# recorded in the debug information then account for (GCC records them;
# clang with -grecord-command-line, as cmake/toolchains/musl.cmake asks).
undefined=$(awk '$2 == "UND" { print $3 }' <<<"$symbols")
producers=$(readelf -p .debug_str "$object" 2>/dev/null |
  grep -E '^ *\[ *[0-9a-f]+\]  (GNU C|.*clang version [0-9])' || true)
unguarded=$(grep -Evc -e '-fstack-protector-(strong|all)' <<<"$producers" || true)
if called=$(grep -Ex '__stack_chk_fail(_local)?' <<<"$undefined"); then
  pass "stack protector referenced (${called//$'\n'/, })"
elif [[ -n $producers && $unguarded -eq 0 ]]; then
  pass "stack protector: no function needs a guard, every unit compiled with it"
else
  fail "__stack_chk_fail not referenced: no stack protection"
fi

notes=$(readelf -nW "$object")
while read -r feature present features; do
  if [[ $present == yes ]]; then
    pass "$feature property note present"
  else
    fail "$feature property note missing (notes: '$features')"
  fi
done < <(branch_notes "$arch" "$notes")

if [[ $failures -ne 0 ]]; then
  echo "check-archive: $failures check(s) failed for $archive" >&2
  exit 1
fi
echo "check-archive: all checks passed for $archive ($arch)"
