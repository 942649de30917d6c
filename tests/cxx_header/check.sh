#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Compiles include/velquarin.hpp as its users may: with each compiler
# given, at C++17, C++20 and C++23, with and without exceptions and RTTI,
# under -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror. Then looks
# at what an object using the whole header needs from elsewhere: only the
# libraries' exported names, GLib and the C library; nothing that throws,
# and without exceptions nothing of the C++ runtime. Last, the mistakes the
# header is built to stop must not compile, while the same file with the
# mistake corrected does.
#   check.sh SOURCE_DIR CXX...
set -euo pipefail

source_dir=$1
shift
[[ $# -ge 1 ]] || { echo "usage: $0 SOURCE_DIR CXX..." >&2; exit 2; }
here=$source_dir/tests/cxx_header
read -r -a glib <<<"$(pkg-config --cflags glib-2.0)"
includes=(-I"$source_dir/include" "${glib[@]}")
warnings=(-Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)
modes=("" "-fno-exceptions -fno-rtti")
exports=$source_dir/abi/exported-symbols.txt
web_exports=$source_dir/abi/web-exported-symbols.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "cxx_header: $*" >&2; status=1; }

# The spelling of C++23 that this compiler knows.
cxx23() {
  if "$1" -std=c++23 -x c++ -fsyntax-only /dev/null 2>/dev/null; then echo c++23; else echo c++2b; fi
}

compile() { # compiler output flags...: compiles use_everything.cpp
  local cxx=$1 out=$2
  shift 2
  timeout 120 "$cxx" "$@" "${includes[@]}" -c "$here/use_everything.cpp" -o "$out" 2>"$work/log" ||
    { cat "$work/log" >&2; return 1; }
}

for cxx in "$@"; do
  name=$(basename "$cxx")
  command -v "$cxx" >/dev/null || { fail "no compiler $cxx"; continue; }
  for std in c++17 c++20 "$(cxx23 "$cxx")"; do
    for mode in "${modes[@]}"; do
      read -r -a mode_flags <<<"$mode"
      compile "$cxx" "$work/o.o" -std="$std" -O2 "${mode_flags[@]}" "${warnings[@]}" ||
        fail "$name -std=$std ${mode:-with exceptions}: the header does not compile cleanly"
    done
  done

  # At -O0 every inline function is emitted with all it calls.
  for mode in "${modes[@]}"; do
    read -r -a mode_flags <<<"$mode"
    label="$name ${mode:-with exceptions}"
    compile "$cxx" "$work/n.o" -std=c++17 -O0 -DWITHOUT_STD_STRING "${mode_flags[@]}" ||
      { fail "$label: use_everything.cpp does not compile"; continue; }
    nm -u "$work/n.o" | awk '{ print $NF }' >"$work/undefined"
    if grep -E '__cxa_throw|__cxa_allocate_exception|__throw_' "$work/undefined" >&2; then
      fail "$label: the header can throw (above)"
    fi
    if [[ -n $mode ]] && grep -E '^(_Z|__cxa_|__gxx_|_Unwind_)' "$work/undefined" >&2; then
      fail "$label: the header needs the C++ runtime (above)"
    fi
    while read -r symbol; do
      grep -qx "$symbol" "$exports" || fail "$label: needs $symbol, which the library does not export"
    done < <(grep -E '^(cgi_|CGI_)' "$work/undefined")
    while read -r symbol; do
      grep -qx "$symbol" "$web_exports" ||
        fail "$label: needs $symbol, which the companion library does not export"
    done < <(grep -E '^vq_' "$work/undefined")
    grep -qx cgi_request_read "$work/undefined" ||
      fail "$label: the object calls no library function: the check saw nothing"
    grep -qx vq_form_parse "$work/undefined" ||
      fail "$label: the object calls no companion function: the check saw nothing"
  done
done

# Each of these fails for its mistake alone: corrected (CONTROL), it builds.
# Compiled, not only parsed: GCC warns of a dropped result as it compiles.
cxx=$1
for snippet in "$here"/must_not_compile/*.cpp; do
  flags=(-std=c++17 -c -o /dev/null "${warnings[@]}" -Wformat=2 "${includes[@]}")
  label=$(basename "$snippet" .cpp)
  timeout 120 "$cxx" "${flags[@]}" -DCONTROL "$snippet" 2>"$work/log" ||
    { cat "$work/log" >&2; fail "$label: the corrected program does not compile"; }
  if timeout 120 "$cxx" "${flags[@]}" "$snippet" 2>/dev/null; then
    fail "$label: the mistake compiles"
  fi
done

[[ $status -eq 0 ]] && echo "cxx_header: $* clean at every standard, with and without exceptions"
exit "$status"
