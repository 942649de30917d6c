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
            cgi_response_print_crlf cgi_request_get_data_length vq_form_parse vq_form_parse_lossy \
            velquarin::Form vq_cookies_read vq_cookies_get vq_response_print_cookie \
            vq_request_check_origin vq_request_header; do
  [[ -r $prefix/share/man/man3/$page.3 ]] || fail "man page missing: $page(3)"
done
[[ -r $prefix/share/man/man7/velquarin.7 ]] || fail "the guide velquarin(7) is not installed"

# The documentation (in CMAKE_INSTALL_DOCDIR, which a package build
# names after its package): the HTML manual, where mandoc made one, and
# the examples velquarin(7) tells users to copy.
docdir=$(dirname "$(dirname "$(find_one drain_body.c)")")
for example in refusal.c refusal.h drain_body.h deploy/apache.conf; do
  [[ -r $docdir/examples/$example ]] || fail "example not installed: $example"
done
if [[ -e $build_dir/html/index.html ]]; then
  [[ -r $docdir/html/cgi_request_read.3.html ]] || fail "HTML manual not installed"
  [[ -r $docdir/html/velquarin.7.html ]] || fail "the guide is not in the HTML manual"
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

# INSTALL.md's advice for a private prefix: link with a run path, and the
# program finds the library with no LD_LIBRARY_PATH at all.
timeout 120 "$cc" -std=c99 -o "$work/greet-rpath" "$here/greet.c" "${flags[@]}" \
  -Wl,-rpath,"$(pkg-config --variable=libdir velquarin)"
uses_installed_library "$work/greet-rpath" # no LD_LIBRARY_PATH here
[[ $(env -i REQUEST_METHOD=GET QUERY_STRING=name=x "$work/greet-rpath" | head -n 1) == \
  $'Status: 400 Bad Request\r' ]] || fail "the run-path program does not run"

# ---- The companion library through pkg-config -------------------------------

web_library=$(find_one "libvelquarin-web.so.*.*.*")
[[ $(readelf -d "$web_library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p') == libvelquarin-web.so.0 ]] ||
  fail "installed companion soname is not libvelquarin-web.so.0"
[[ $(pkg-config --print-requires velquarin-web) == velquarin ]] ||
  fail "velquarin-web.pc does not require velquarin"
read -r -a web_flags <<<"$(pkg-config --cflags --libs velquarin-web)"
timeout 120 "$cc" -std=c99 -Wall -Wextra -Werror -o "$work/web_header" "$here/web_header.c" \
  "${web_flags[@]}"
run_cgi "web_header" "$work/web_header" \
  $'Status: 200 OK\r\nX-Frame-Options: DENY\r\nSet-Cookie: __Host-sid=s1; Path=/; Secure; HttpOnly; SameSite=Lax\r\n\r\n' \
  "" REQUEST_METHOD=GET HTTP_COOKIE='theme=dark; __Host-sid=s1'

# The form read as UTF-8 text, in C and in C++: the same bytes.
web_form_cgi() { # name program
  run_cgi "$1, UTF-8" "$2" \
    $'Status: 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nRen\xc3\xa9e (6 bytes)\n' \
    "" REQUEST_METHOD=GET 'QUERY_STRING=name=Ren%C3%A9e'
  run_cgi "$1, not UTF-8" "$2" \
    $'Status: 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nrefused: 3\n' \
    "" REQUEST_METHOD=GET 'QUERY_STRING=name=Ren%E9e'
}
timeout 120 "$cc" -std=c99 -Wall -Wextra -Werror -o "$work/web_form" "$here/web_form.c" \
  "${web_flags[@]}"
web_form_cgi "web_form.c (pkg-config)" "$work/web_form"
timeout 120 "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -fno-exceptions -fno-rtti \
  -o "$work/web_form_cxx" "$here/web_form.cpp" "${web_flags[@]}"
web_form_cgi "web_form.cpp (pkg-config)" "$work/web_form_cxx"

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

# ---- Statically: libvelquarin.a through pkg-config --static --------------------

# The link velquarin(3) shows, where the toolchain has what it needs:
# rcrt1.o and GLib's archive (with PCRE2's).
static_pie=no
if [[ $("$cc" -print-file-name=rcrt1.o) == /* ]] &&
  [[ $("$cc" -print-file-name=libglib-2.0.a) == /* ]]; then
  static_pie=yes
fi
find_one libvelquarin.a >/dev/null
find_one libvelquarin-web.a >/dev/null
if [[ $static_pie == yes ]]; then
  read -r -a cflags <<<"$(pkg-config --cflags velquarin)"
  read -r -a static_libs <<<"$(pkg-config --static --libs velquarin)"
  timeout 120 "$cc" -O2 -fPIE -fstack-protector-strong -c -o "$work/greet.o" "$here/greet.c" \
    "${cflags[@]}"
  timeout 120 "$cc" -static-pie -Wl,-z,relro,-z,now,-z,noexecstack -o "$work/greet-static" \
    "$work/greet.o" "${static_libs[@]}" 2>"$work/static-link.log" ||
    { cat "$work/static-link.log" >&2; fail "the static-pie link of velquarin(3) fails"; }
  ! readelf -lW "$work/greet-static" | grep -q 'INTERP' || fail "greet-static has an interpreter"
  # grep -c reads it all: no early exit for pipefail to count.
  (($(readelf -dW "$work/greet-static" | grep -c NEEDED) == 0)) || fail "greet-static needs libraries"
  greet_cgi "greet.c (static-pie, pkg-config --static)" "$work/greet-static"
  # The companion's archive, found through velquarin-web.pc's Requires.
  read -r -a web_static_libs <<<"$(pkg-config --static --libs velquarin-web)"
  read -r -a web_cflags <<<"$(pkg-config --cflags velquarin-web)"
  timeout 120 "$cc" -std=c99 -fPIE -static-pie -Wl,-z,relro,-z,now -o "$work/web_header-static" \
    "$here/web_header.c" "${web_cflags[@]}" "${web_static_libs[@]}" \
    2>"$work/static-link.log" || { cat "$work/static-link.log" >&2; fail "static-pie link of web_header"; }
  (($(readelf -dW "$work/web_header-static" | grep -c NEEDED) == 0)) ||
    fail "web_header-static needs libraries"
  run_cgi "web_header (static-pie, pkg-config --static)" "$work/web_header-static" \
    $'Status: 200 OK\r\nX-Frame-Options: DENY\r\n\r\n' "" REQUEST_METHOD=GET
else
  echo "consumer: no static-pie link here (no rcrt1.o or libglib-2.0.a)"
fi

# ---- C++ through find_package -----------------------------------------------

timeout 120 "$cmake" -S "$here/cmake-project" -B "$work/cmake-build" \
  -DCMAKE_PREFIX_PATH="$prefix" -DSTATIC_PIE=$static_pie -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
  >"$work/configure.log" || { cat "$work/configure.log" >&2; fail "find_package project did not configure"; }
timeout 300 "$cmake" --build "$work/cmake-build" >"$work/build.log" ||
  { cat "$work/build.log" >&2; fail "find_package project did not build"; }
uses_installed_library "$work/cmake-build/echo_query"

uses_installed_library "$work/cmake-build/greet_cxx"
greet_cgi "greet.cpp (find_package)" "$work/cmake-build/greet_cxx"
run_cgi "web_header (find_package)" "$work/cmake-build/web_header" \
  $'Status: 200 OK\r\nX-Frame-Options: DENY\r\n\r\n' "" REQUEST_METHOD=GET
web_form_cgi "web_form.c (find_package)" "$work/cmake-build/web_form"
web_form_cgi "web_form.cpp (find_package)" "$work/cmake-build/web_form_cxx"
if [[ $static_pie == yes ]]; then
  greet_cgi "greet.cpp (static-pie, velquarin::velquarin_static)" "$work/cmake-build/greet_static"
  run_cgi "web_header (static-pie, velquarin::web_static)" "$work/cmake-build/web_header_static" \
    $'Status: 200 OK\r\nX-Frame-Options: DENY\r\n\r\n' "" REQUEST_METHOD=GET
fi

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
