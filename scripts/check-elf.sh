#!/usr/bin/env bash
# Checks the built shared object against what callers and the hardening
# rely on: soname, the exported names, no symbol versions of our own, the
# needed libraries, RELRO with immediate binding, a non-executable stack,
# no text relocations, the stack protector, and the branch-protection
# notes of the target. Only readelf is used, so one host binutils checks
# every target's object.
#   scripts/check-elf.sh <libvelquarin.so> [x86_64|aarch64]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
symbols_list=$here/abi/exported-symbols.txt

usage() { echo "usage: $0 <libvelquarin.so> [x86_64|aarch64]" >&2; exit 2; }
[[ $# -ge 1 && $# -le 2 ]] || usage
lib=$1
[[ -f $lib ]] || { echo "check-elf: no such file: $lib" >&2; exit 2; }

failures=0
fail() { echo "check-elf: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-elf: ok: $*"; }

header=$(readelf -hW "$lib")
dynamic=$(readelf -dW "$lib")
segments=$(readelf -lW "$lib")
sections=$(readelf -SW "$lib")
dynsyms=$(readelf -sW --dyn-syms "$lib")
notes=$(readelf -nW "$lib")

case $(awk -F: '/^ *Machine:/ { sub(/^ +/, "", $2); print $2 }' <<<"$header") in
  "Advanced Micro Devices X86-64") machine=x86_64 ;;
  AArch64) machine=aarch64 ;;
  *) machine=unknown ;;
esac
arch=${2:-$machine}
case $arch in
  x86_64 | aarch64) ;;
  *) echo "check-elf: unsupported architecture '$arch'" >&2; exit 2 ;;
esac
if [[ $machine == "$arch" ]]; then
  pass "ELF machine is $arch"
else
  fail "ELF machine is $machine, expected $arch"
fi

if grep -q '^ *Type: *DYN ' <<<"$header"; then
  pass "shared object (position-independent)"
else
  fail "not an ET_DYN object"
fi

# soname: exactly one, without a version suffix.
sonames=$(sed -n 's/.*(SONAME).*Library soname: \[\(.*\)\]$/\1/p' <<<"$dynamic")
if [[ $sonames == "libvelquarin.so" ]]; then
  pass "soname libvelquarin.so"
else
  fail "soname is '${sonames//$'\n'/ }', expected 'libvelquarin.so'"
fi

# Exported names: every defined global or weak dynamic symbol, version
# suffix removed, compared with the list kept in the repository.
exported=$(awk '$5 == "GLOBAL" || $5 == "WEAK" { if ($7 != "UND") { sub(/@.*/, "", $8); print $8 } }' \
  <<<"$dynsyms" | LC_ALL=C sort -u)
expected=$(grep -v -e '^#' -e '^[[:space:]]*$' "$symbols_list" | LC_ALL=C sort -u)
if [[ $exported == "$expected" ]]; then
  pass "exports exactly the $(wc -l <<<"$expected") names of $symbols_list"
else
  fail "exported names differ from $symbols_list (- missing, + extra):"
  diff <(echo "$expected") <(echo "$exported") | sed -n 's/^</  -/p; s/^>/  +/p' >&2 || true
fi

# Symbol versions: needing the C library's is expected; defining any is not.
if grep -q '(VERDEF)' <<<"$dynamic" || grep -q '\.gnu\.version_d' <<<"$sections"; then
  fail "the object defines symbol versions"
else
  pass "no symbol versions defined"
fi

# On AArch64 the C library's part includes its dynamic loader, which
# supplies the stack-protector guard.
c_library=(libc.so.6)
[[ $arch == aarch64 ]] && c_library+=(ld-linux-aarch64.so.1)
needed=$(sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p' <<<"$dynamic" | LC_ALL=C sort)
expected_needed=$(printf '%s\n' libglib-2.0.so.0 "${c_library[@]}" | LC_ALL=C sort)
if [[ $needed == "$expected_needed" ]]; then
  pass "needs exactly GLib and the C library (${c_library[*]})"
else
  fail "needed libraries are '${needed//$'\n'/ }', expected '${expected_needed//$'\n'/ }'"
fi

if grep -q '^ *GNU_RELRO ' <<<"$segments"; then
  pass "GNU_RELRO present"
else
  fail "no GNU_RELRO segment"
fi
if grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)' <<<"$dynamic"; then
  pass "BIND_NOW set"
else
  fail "BIND_NOW not set"
fi

# An object without GNU_STACK asks for an executable stack on some loaders.
stack=$(awk '$1 == "GNU_STACK" { print $(NF - 1) }' <<<"$segments")
if [[ -z $stack ]]; then
  fail "no GNU_STACK segment"
elif [[ $stack == *E* ]]; then
  fail "GNU_STACK is executable ($stack)"
else
  pass "GNU_STACK not executable ($stack)"
fi

if grep -Eq '\(TEXTREL\)|\(FLAGS\).*TEXTREL' <<<"$dynamic"; then
  fail "text relocations present"
else
  pass "no TEXTREL"
fi

# x86_64 keeps the guard in the thread block; AArch64 reads a global one.
undefined=$(awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' <<<"$dynsyms")
stack_protector=(__stack_chk_fail)
[[ $arch == aarch64 ]] && stack_protector+=(__stack_chk_guard)
for name in "${stack_protector[@]}"; do
  if grep -qx "$name" <<<"$undefined"; then
    pass "stack protector referenced ($name)"
  else
    fail "$name not referenced: no stack protection"
  fi
done

# Branch protection: the linker keeps a property only when every input
# has it, so these lines show the whole object is marked.
case $arch in
  x86_64)
    features=$(sed -n 's/.*x86 feature: *//p' <<<"$notes")
    required=(IBT SHSTK)
    ;;
  aarch64)
    features=$(sed -n 's/.*AArch64 feature: *//p' <<<"$notes")
    required=(BTI PAC)
    ;;
esac
for feature in "${required[@]}"; do
  if grep -Eq "(^|[ ,])$feature(,|\$)" <<<"$features"; then
    pass "$feature property note present"
  else
    fail "$feature property note missing (notes: '${features:-none}')"
  fi
done

if [[ $failures -ne 0 ]]; then
  echo "check-elf: $failures check(s) failed for $lib" >&2
  exit 1
fi
echo "check-elf: all checks passed for $lib ($arch)"
