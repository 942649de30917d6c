#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Installs the built library into a temporary prefix, then builds and runs
# programs against the installed copy only: a C program through
# pkg-config, its twin written with the C++ interface through pkg-config,
# a C++ project with both through find_package(velquarin), and a project
# of its own GLib with GIO beside find_package(velquarin).
#   run.sh BUILD_DIR CMAKE C_COMPILER CXX_COMPILER
set -euo pipefail

build_dir=$1 cmake=$2 cc=$3 cxx=$4
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "consumer: $*" >&2; exit 1; }

# ---- The installed tree -----------------------------------------------------

timeout 120 "$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log"

find_one() {
  local found
  found=$(find "$prefix" -name "$1" \( -type f -o -type l \) | head -n 1)
  [[ -n $found ]] || fail "not installed: $1"
  echo "$found"
}
library=$(find_one libvelquarin.so)
pc_file=$(find_one velquarin.pc)
find_one velquarinConfig.cmake >/dev/null
find_one velquarinTargets.cmake >/dev/null
cmp -s "$prefix/include/velquarin.h" "$source_dir/include/velquarin.h" ||
  fail "include/velquarin.h differs from the source header"
cmp -s "$prefix/include/velquarin.hpp" "$source_dir/include/velquarin.hpp" ||
  fail "include/velquarin.hpp differs from the source header"
[[ $(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p') == libvelquarin.so ]] ||
  fail "installed soname is not libvelquarin.so"

# Every page, and a link for each further name on a page.
for page in velquarin velquarin.hpp cgi_request_read cgi_request_read_restricted cgi_util_zero_free_str \
            cgi_response_print_crlf cgi_request_get_data_length; do
  [[ -r $prefix/share/man/man3/$page.3 ]] || fail "man page missing: $page(3)"
done

# The documentation (in CMAKE_INSTALL_DOCDIR, which a package build
# names after its package): the HTML manual, where mandoc made one, and
# the examples the README tells users to copy.
docdir=$(dirname "$(dirname "$(find_one drain_body.c)")")
for example in refusal.c refusal.h drain_body.h deploy/apache.conf; do
  [[ -r $docdir/examples/$example ]] || fail "example not installed: $example"
done
if [[ -e $build_dir/html/index.html ]]; then
  [[ -r $docdir/html/cgi_request_read.3.html ]] || fail "HTML manual not installed"
fi

# DESTDIR stages the same tree below it, written for the final prefix.
DESTDIR=$work/stage timeout 120 "$cmake" --install "$build_dir" --prefix /opt/velquarin \
  >"$work/install-destdir.log"
[[ $(ls "$work/stage") == opt ]] || fail "DESTDIR install wrote outside its prefix"
staged_pc=$(find "$work/stage" -name velquarin.pc)
grep -qx 'prefix=/opt/velquarin' "$staged_pc" || fail "DESTDIR velquarin.pc: wrong prefix"
diff <(cd "$prefix" && find . | sort) <(cd "$work/stage/opt/velquarin" && find . | sort) ||
  fail "DESTDIR install differs from the plain install"

# ---- Running a CGI program --------------------------------------------------

# run_cgi NAME PROGRAM EXPECTED STDIN VAR=VALUE...: runs PROGRAM in a clean
# environment with the installed library and compares its output bytes.
run_cgi() {
  local name=$1 program=$2 expected=$3 input=$4
  shift 4
  printf '%s' "$input" |
    timeout 10 env -i LD_LIBRARY_PATH="$(dirname "$library")" "$@" "$program" >"$work/out"
  if ! cmp -s "$work/out" <(printf '%s' "$expected"); then
    echo "consumer: $name: have:" >&2
    od -c "$work/out" | head -n 20 >&2
    echo "consumer: $name: want:" >&2
    printf '%s' "$expected" | od -c | head -n 20 >&2
    exit 1
  fi
}

# ldd's output is read whole first: grep -q stopping early would end ldd
# with SIGPIPE, which pipefail reports as a failure when ldd is slow.
uses_installed_library() {
  local loaded
  loaded=$(ldd "$1")
  grep -q "libvelquarin.so => $(dirname "$library")/libvelquarin.so" <<<"$loaded" ||
    fail "$1 does not load the installed libvelquarin.so"
}

# ---- C through pkg-config ---------------------------------------------------

PKG_CONFIG_PATH=$(dirname "$pc_file")
export PKG_CONFIG_PATH
[[ $(pkg-config --print-requires velquarin) == glib-2.0 ]] ||
  fail "velquarin.pc does not require glib-2.0"
read -r -a flags <<<"$(pkg-config --cflags --libs velquarin)"
timeout 120 "$cc" -std=c99 -Wall -Wextra -Werror -o "$work/greet" "$here/greet.c" "${flags[@]}"
LD_LIBRARY_PATH=$(dirname "$library") uses_installed_library "$work/greet"

body='name=Ada+%3CL%3E+%26+co'
run_cgi "greet POST" "$work/greet" \
  $'Status: 200 OK\r\nContent-Type: text/html\r\n\r\n<p>Hello, Ada &lt;L&gt; &amp; co</p>\n<a href="?name=Ada+%3cL%3e+%26+co">again</a>\n' \
  "$body" REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
  CONTENT_LENGTH=${#body}
run_cgi "greet GET refused" "$work/greet" \
  $'Status: 400 Bad Request\r\nContent-Type: text/plain\r\n\r\nread failed: 3\n' \
  "" REQUEST_METHOD=GET QUERY_STRING=name=x

# The README's advice for a private prefix: link with a run path, and the
# program finds the library with no LD_LIBRARY_PATH at all.
timeout 120 "$cc" -std=c99 -o "$work/greet-rpath" "$here/greet.c" "${flags[@]}" \
  -Wl,-rpath,"$(pkg-config --variable=libdir velquarin)"
uses_installed_library "$work/greet-rpath" # no LD_LIBRARY_PATH here
[[ $(env -i REQUEST_METHOD=GET QUERY_STRING=name=x "$work/greet-rpath" | head -n 1) == \
  $'Status: 400 Bad Request\r' ]] || fail "the run-path program does not run"

# ---- The C++ interface through pkg-config -------------------------------------

# The same program with velquarin.hpp: the same answers. Built without
# exceptions and RTTI, as the header allows.
greet_cgi() { # name program
  run_cgi "$1 POST" "$2" \
    $'Status: 200 OK\r\nContent-Type: text/html\r\n\r\n<p>Hello, Ada &lt;L&gt; &amp; co</p>\n<a href="?name=Ada+%3cL%3e+%26+co">again</a>\n' \
    "$body" REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
    CONTENT_LENGTH=${#body}
  run_cgi "$1 GET refused" "$2" \
    $'Status: 400 Bad Request\r\nContent-Type: text/plain\r\n\r\nread failed: 3\n' \
    "" REQUEST_METHOD=GET QUERY_STRING=name=x
}
timeout 120 "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -fno-exceptions -fno-rtti \
  -o "$work/greet_cxx" "$here/greet.cpp" "${flags[@]}"
LD_LIBRARY_PATH=$(dirname "$library") uses_installed_library "$work/greet_cxx"
greet_cgi "greet.cpp (pkg-config)" "$work/greet_cxx"

# ---- C++ through find_package -----------------------------------------------

timeout 120 "$cmake" -S "$here/cmake-project" -B "$work/cmake-build" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
  >"$work/configure.log" || { cat "$work/configure.log" >&2; fail "find_package project did not configure"; }
timeout 300 "$cmake" --build "$work/cmake-build" >"$work/build.log" ||
  { cat "$work/build.log" >&2; fail "find_package project did not build"; }
uses_installed_library "$work/cmake-build/echo_query"

uses_installed_library "$work/cmake-build/greet_cxx"
greet_cgi "greet.cpp (find_package)" "$work/cmake-build/greet_cxx"

run_cgi "echo_query GET" "$work/cmake-build/echo_query" \
  $'Content-Type: text/plain\r\nContent-Length: 50\r\n\r\na = 1\nb = x&y\n(undecodable) = q\nc = (undecodable)\n' \
  "" REQUEST_METHOD=GET 'QUERY_STRING=a=1&b=x%26y&%zz=q&c=%zz'

# ---- A project with GLib and GIO under its own GLIB prefix --------------------

# Found before or after find_package(velquarin), through PkgConfig::GLIB
# and through the GLIB_* variables, the project's GLib stays its own.
for order in after before before-variables; do
  glib_build=$work/glib-$order
  timeout 120 "$cmake" -S "$here/glib-project" -B "$glib_build" -DGLIB_ORDER="$order" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" >"$work/glib-configure.log" ||
    { cat "$work/glib-configure.log" >&2; fail "GLib project ($order) did not configure"; }
  timeout 300 "$cmake" --build "$glib_build" >"$work/glib-build.log" ||
    { cat "$work/glib-build.log" >&2; fail "GLib project ($order) did not link"; }
  for program in "$glib_build"/file_name "$glib_build"/file_name_variables; do
    [[ -x $program ]] || continue
    uses_installed_library "$program"
    [[ $(timeout 10 "$program" "/srv/a b.txt") == a+b.txt ]] ||
      fail "$(basename "$program") ($order) does not run"
  done
done

echo "consumer: installed tree, pkg-config build and find_package builds all pass"
