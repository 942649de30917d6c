#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Fails when a tracked C or C++ source is not formatted as .clang-format
# says. With --fix it rewrites those files in place instead.
#   scripts/check-format.sh          # check (CI)
#   scripts/check-format.sh --fix    # reformat the whole tree
set -euo pipefail
cd "$(dirname "$0")/.."

mode=check
case "${1:-}" in
  "") ;;
  --fix) mode=fix ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

command -v clang-format >/dev/null || {
  echo "check-format: clang-format is missing (scripts/install-deps.sh format)" >&2
  exit 1
}

files=()
while IFS= read -r -d '' file; do
  files+=("$file")
done < <(git ls-files -z -- \
  'include/*.h' 'include/*.hpp' 'include/*.c' 'include/*.cpp' \
  'src/*.h' 'src/*.c' 'src/*.cpp' \
  'tests/*.h' 'tests/*.c' 'tests/*.cpp' \
  'examples/*.h' 'examples/*.c' 'examples/*.cpp' \
  'bench/*.h' 'bench/*.c' 'bench/*.cpp' \
  'fuzz/*.h' 'fuzz/*.c' 'fuzz/*.cpp')

if [[ ${#files[@]} -eq 0 ]]; then
  echo "check-format: no sources found" >&2
  exit 1
fi

if [[ $mode == fix ]]; then
  timeout 300 clang-format -i -- "${files[@]}"
  echo "check-format: reformatted ${#files[@]} files"
  exit 0
fi

if ! timeout 300 clang-format --dry-run -Werror -- "${files[@]}"; then
  echo "check-format: run scripts/check-format.sh --fix to reformat" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
