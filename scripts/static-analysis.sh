#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# clang-tidy (the checks in .clang-tidy) and cppcheck on src/ and include/;
# every shell script of the tree through ShellCheck and every Python file
# through pyflakes3. Any finding fails. BUILD_DIR (default build/analysis)
# holds the compile database, made with clang so that every flag is one
# clang-tidy knows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build analysis

build=${BUILD_DIR:-build/analysis}
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF \
  -DVELQUARIN_EXAMPLES=OFF >/dev/null
# The other C library's stdio file is left out: it is built, and checked,
# only there.
mapfile -t sources < <(git ls-files 'src/*.cpp' ':!src/io/stdio_musl.cpp')

status=0
# The public headers are checked through the sources that include them
# (HeaderFilterRegex), the C++ one through a file that includes it.
cxx_header_unit=$(mktemp --suffix=.cpp)
trap 'rm -f "$cxx_header_unit"' EXIT
printf '#include "velquarin.hpp"\n' >"$cxx_header_unit"
# One clang-tidy per core, each on its share of the files: alone it checks
# one file after another. (A finding in a header shows once per share.)
cores=$(nproc)
printf '%s\0' "${sources[@]}" |
  xargs -0 -n $(((${#sources[@]} + cores - 1) / cores)) -P "$cores" \
    clang-tidy --quiet -p "$build" 2>/dev/null || status=1
read -r -a glib_flags <<<"$(pkg-config --cflags glib-2.0)"
clang-tidy --quiet "$cxx_header_unit" -- -std=c++20 -Iinclude "${glib_flags[@]}" \
  2>/dev/null || status=1

# cppcheck reads no system header, so the C library's own macro is given.
cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++20 -j "$cores" \
  --enable=warning,style,performance,portability -D__GLIBC__ -D__GNUC__ \
  --suppress=missingIncludeSystem -Iinclude -Isrc "${sources[@]}" || status=1

# The scripts: by name, or by the interpreter their first line names.
shell_scripts=() python_files=()
while IFS= read -r -d '' file; do
  [[ -f $file && ! -L $file ]] || continue
  case $file in
    fuzz/corpus/*) continue ;;
    *.sh) shell_scripts+=("$file"); continue ;;
    *.py) python_files+=("$file"); continue ;;
  esac
  first=
  read -r first <"$file" || true
  case $first in
    '#!'*python*) python_files+=("$file") ;;
    '#!'*/sh | '#!'*/bash | '#!/usr/bin/env bash' | '#!/usr/bin/env sh') shell_scripts+=("$file") ;;
  esac
done < <(git ls-files -z)
# Every severity counts; -x follows the files a script sources.
shellcheck --external-sources --severity=style "${shell_scripts[@]}" || status=1
pyflakes3 "${python_files[@]}" || status=1

if [[ $status -ne 0 ]]; then
  echo "static-analysis: findings above (each check's reason to be off is in .clang-tidy)" >&2
fi
exit "$status"
