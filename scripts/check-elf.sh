#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks a built shared object against what callers and the hardening
# rely on: soname, the exported names, the symbol versions (none for the
# core; one version on every export of the companion), the needed
# libraries, RELRO with immediate binding, a non-executable stack,
# no text relocations, the stack protector, and the branch-protection
# notes of the target. Only readelf is used, so one host binutils checks
# every target's object. The target is read from the ELF header; a name
# given (a Debian architecture or a processor) must match it.
# A static-pie program (no soname, no interpreter) is checked instead for
# what it promises: position-independent, no interpreter, no libraries,
# nothing exported, and the same hardening, its stack protector read from
# its symbol table (so it must not be stripped).
#   scripts/check-elf.sh <libvelquarin.so | libvelquarin-web.so.N> [TARGET]
#   scripts/check-elf.sh <static-pie program> [TARGET]
# TARGET: x86_64 (amd64), aarch64 (arm64), i386, armhf, armel, mipsel,
# mips64el, ppc64el, s390x; musl-TARGET for an object built against musl,
# whose C library is libc.so, also its loader (ld-musl-ARCH.so.1 names
# it). Without a TARGET, an object that needs libc.so is taken for musl's.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/elf-target.sh
. "$here/scripts/elf-target.sh"

usage() { echo "usage: $0 <libvelquarin.so | libvelquarin-web.so.N | static-pie program> [TARGET]" >&2; exit 2; }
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
notes=$(readelf -nW "$lib")
# Global and weak dynamic symbols as "NDX NAME", version suffix removed.
# ppc64 shows a local entry point ("[<localentry>: 8]") after the
# visibility, and a versioned name may be followed by its index ("(2)").
dynsyms=$(readelf -W --dyn-syms "$lib" | awk '$5 == "GLOBAL" || $5 == "WEAK" {
  line = $0
  gsub(/\[[^]]*\]/, "", line)
  sub(/ +\([0-9]+\)$/, "", line)
  split(line, f, " ")
  sub(/@.*/, "", f[8])
  print f[7], f[8]
}')

# A shared object names itself; a static-pie program has no interpreter.
kind=shared
if ! grep -q '(SONAME)' <<<"$dynamic" && ! grep -Eq '^ *INTERP ' <<<"$segments"; then
  kind=static-pie
fi

machine=$(elf_target "$lib")
target=${2:-$machine}
c_library_name=glibc
if [[ $target == musl-* ]]; then
  c_library_name=musl
  target=${target#musl-}
elif [[ -z ${2:-} ]] && grep -q '(NEEDED).*\[libc\.so\]' <<<"$dynamic"; then
  c_library_name=musl
fi
arch=$(target_name "$target")
[[ $arch != unknown ]] || { echo "check-elf: unsupported target '${2:-$machine}'" >&2; exit 2; }

# Where the stack protector's guard is a global rather than a slot of the
# thread control block, the object references __stack_chk_guard as well
# as __stack_chk_fail. glibc keeps it in the dynamic loader, which the
# object then needs beside the C library; musl's libc.so is its loader.
guard_global=no
case $arch in
  aarch64 | armhf | armel | mipsel | mips64el) guard_global=yes ;;
esac
loader=
if [[ $c_library_name == glibc && $guard_global == yes ]]; then
  case $arch in
    aarch64) loader=ld-linux-aarch64.so.1 ;;
    armhf) loader=ld-linux-armhf.so.3 ;;
    armel) loader=ld-linux.so.3 ;;
    mipsel | mips64el) loader=ld.so.1 ;;
  esac
fi

if [[ $machine == "$arch" ]]; then
  pass "ELF machine is $arch"
else
  fail "ELF machine is $machine, expected $arch"
fi

# RELRO with immediate binding, a non-executable stack, no text relocations.
# On MIPS the GOT stays writable and the dynamic section is read-only
# anyway, so RELRO covers only sections such as .data.rel.ro: an object
# without any of them has nothing for it to protect, and the linker makes
# no empty segment.
relro_sections='\.data\.rel\.ro|\.init_array|\.fini_array|\.preinit_array|\.tdata'

hardening_checks() {
  if grep -q '^ *GNU_RELRO ' <<<"$segments"; then
    pass "GNU_RELRO present"
  elif [[ $arch == mipsel || $arch == mips64el ]] &&
    ! grep -Eq " ($relro_sections) " <<<"$sections"; then
    pass "no GNU_RELRO segment: nothing RELRO protects on $arch (no ${relro_sections//\\/})"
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
}

notes_checks() {
  # Branch protection: the linker keeps a property only when every input
  # has it, so these lines show the whole object is marked. The other
  # targets have no such property (or, on i386, none that Debian builds).
  while read -r feature present features; do
    if [[ $present == yes ]]; then
      pass "$feature property note present"
    else
      fail "$feature property note missing (notes: '$features')"
    fi
  done < <(branch_notes "$arch" "$notes")
}

finish() {
  if [[ $failures -ne 0 ]]; then
    echo "check-elf: $failures check(s) failed for $lib" >&2
    exit 1
  fi
  suffix=
  [[ $kind == shared ]] || suffix=", $kind"
  [[ $c_library_name == glibc ]] || suffix+=", musl"
  echo "check-elf: all checks passed for $lib ($arch$suffix)"
  exit 0
}

if [[ $kind == static-pie ]]; then
  if grep -q '^ *Type: *DYN ' <<<"$header" && grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic"; then
    pass "static-pie executable (position-independent)"
  else
    fail "not a position-independent executable"
  fi
  pass "no interpreter"
  needed=$(sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p' <<<"$dynamic")
  if [[ -z $needed ]]; then
    pass "needs no shared library"
  else
    fail "needs shared libraries: ${needed//$'\n'/ }"
  fi
  exported=$(awk '$1 != "UND" { print $2 }' <<<"$dynsyms")
  if [[ -z $exported ]]; then
    pass "exports no symbols"
  else
    fail "exports symbols: ${exported//$'\n'/ }"
  fi
  hardening_checks
  # Linked in only when some object calls it (the guard: reads it).
  linked=$(readelf -W --syms "$lib" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $8 != "" { print $8 }')
  [[ -n $linked ]] || fail "no symbol table (stripped): the stack protector cannot be seen"
  guard_names=(__stack_chk_fail)
  [[ $guard_global == no ]] || guard_names+=(__stack_chk_guard)
  for name in "${guard_names[@]}"; do
    if grep -qx "$name" <<<"$linked"; then
      pass "stack protector linked in ($name)"
    else
      fail "$name not linked in: no stack protection"
    fi
  done
  notes_checks
  finish
fi

if grep -q '^ *Type: *DYN ' <<<"$header"; then
  pass "shared object (position-independent)"
else
  fail "not an ET_DYN object"
fi

# Which library this is, by its soname: the core's has no version suffix
# and defines no symbol versions; the companion's carries the major
# version, and every export the version of its release series.
sonames=$(sed -n 's/.*(SONAME).*Library soname: \[\(.*\)\]$/\1/p' <<<"$dynamic")
version_node=
case $sonames in
  libvelquarin.so)
    symbols_list=$here/abi/exported-symbols.txt
    needs_core=()
    pass "soname libvelquarin.so"
    ;;
  libvelquarin-web.so.[0-9]*)
    symbols_list=$here/abi/web-exported-symbols.txt
    major=$(sed -n 's/^#define VELQUARIN_VERSION_MAJOR \([0-9]*\)$/\1/p' "$here/include/velquarin.h")
    minor=$(sed -n 's/^#define VELQUARIN_VERSION_MINOR \([0-9]*\)$/\1/p' "$here/include/velquarin.h")
    version_node=VELQUARIN_WEB_$major.$minor
    needs_core=(libvelquarin.so)
    if [[ $sonames == "libvelquarin-web.so.$major" ]]; then
      pass "soname $sonames"
    else
      fail "soname is '$sonames', expected 'libvelquarin-web.so.$major'"
    fi
    ;;
  *)
    echo "check-elf: '$lib' is neither libvelquarin.so nor libvelquarin-web (soname '${sonames//$'\n'/ }')" >&2
    exit 2
    ;;
esac

# Exported names: every defined global or weak dynamic symbol but the
# version nodes (absolute symbols), version suffix removed, compared with
# the list kept in the repository.
exported=$(awk '$1 != "UND" && $1 != "ABS" { print $2 }' <<<"$dynsyms" | LC_ALL=C sort -u)
expected=$(grep -v -e '^#' -e '^[[:space:]]*$' "$symbols_list" | LC_ALL=C sort -u)
if [[ $exported == "$expected" ]]; then
  pass "exports exactly the $(wc -l <<<"$expected") names of $symbols_list"
else
  fail "exported names differ from $symbols_list (- missing, + extra):"
  diff <(echo "$expected") <(echo "$exported") | sed -n 's/^</  -/p; s/^>/  +/p' >&2 || true
fi

# Symbol versions: needing the C library's is expected; the core defines
# none, the companion exactly one, carried by every export.
defines_versions=no
if grep -q '(VERDEF)' <<<"$dynamic" || grep -q '\.gnu\.version_d' <<<"$sections"; then
  defines_versions=yes
fi
if [[ -z $version_node ]]; then
  if [[ $defines_versions == yes ]]; then
    fail "the object defines symbol versions"
  else
    pass "no symbol versions defined"
  fi
else
  defined=$(readelf -VW "$lib" | sed -n '/Version definition section/,/Version needs section/p' |
    sed -n 's/.*Name: \([^ ]*\).*/\1/p' | grep -vx "$sonames" | LC_ALL=C sort -u)
  unversioned=$(readelf -W --dyn-syms "$lib" | awk '($5 == "GLOBAL" || $5 == "WEAK") && $7 != "UND" && $7 != "ABS" { print $8 }' |
    grep -v "@@$version_node\$" || true)
  if [[ $defined == "$version_node" && -z $unversioned ]]; then
    pass "every export carries the version $version_node"
  else
    fail "symbol versions are '${defined//$'\n'/ }', expected '$version_node' on every export${unversioned:+ (without it: ${unversioned//$'\n'/ })}"
  fi
fi

c_library=(libc.so.6)
[[ $c_library_name == glibc ]] || c_library=(libc.so)
[[ -z $loader ]] || c_library+=("$loader")
needed=$(sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p' <<<"$dynamic" | LC_ALL=C sort)
expected_needed=$(printf '%s\n' ${needs_core[@]+"${needs_core[@]}"} libglib-2.0.so.0 "${c_library[@]}" | LC_ALL=C sort)
if [[ $needed == "$expected_needed" ]]; then
  pass "needs exactly ${needs_core[*]:+${needs_core[*]}, }GLib and the C library (${c_library[*]})"
else
  fail "needed libraries are '${needed//$'\n'/ }', expected '${expected_needed//$'\n'/ }'"
fi

hardening_checks

undefined=$(awk '$1 == "UND" { print $2 }' <<<"$dynsyms")
# A C++ runtime symbol would need libstdc++ at load time, NEEDED or not
# (string_view::substr's out-of-range throw once slipped in this way).
cxx_runtime=$(grep -E '^(_ZSt|_ZNSt|_ZNKSt|_Zn[wa]|_Zd[la]|__cxa_|__gxx_)' <<<"$undefined" || true)
if [[ -z $cxx_runtime ]]; then
  pass "no C++ runtime symbol is referenced"
else
  fail "C++ runtime symbols referenced: ${cxx_runtime//$'\n'/ }"
fi
stack_protector=(__stack_chk_fail)
[[ $guard_global == no ]] || stack_protector+=(__stack_chk_guard)
for name in "${stack_protector[@]}"; do
  if grep -qx "$name" <<<"$undefined"; then
    pass "stack protector referenced ($name)"
  else
    fail "$name not referenced: no stack protection"
  fi
done

notes_checks
finish
