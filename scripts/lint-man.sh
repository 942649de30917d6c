#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks the manual: mandoc's lint, the sections every page must have,
# SYNOPSIS lines spelled as the header declares them (velquarin.h, or
# velquarin-web.h for the companion's pages), and that every exported
# symbol of either library is named by a page and every named symbol is
# exported.
# The page of the C++ interface (SYNOPSIS ".In velquarin.hpp") is checked
# against velquarin.hpp as clang reads it.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v mandoc >/dev/null || {
  echo "lint-man: mandoc is missing (scripts/install-deps.sh docs)" >&2
  exit 1
}

pages=(man/man3/*.3)
guides=(man/man7/*.7)
status=0
problem() { echo "lint-man: $*" >&2; status=1; }

# Cross references must resolve to our own pages, which are not installed:
# index a copy and put it first on the search path. The lowest level,
# "base", is left out because it checks the conventions of the BSD base
# systems and looks references up in /usr/share/man only.
index=$(mktemp -d)
trap 'rm -rf "$index"' EXIT
mkdir "$index/man3" "$index/man7"
cp "${pages[@]}" "$index/man3/"
cp "${guides[@]}" "$index/man7/"
timeout 60 makewhatis "$index"
# mandoc also notes, on stderr, that the system's own index is stale; that
# says nothing about these pages.
if ! MANPATH="$index:/usr/share/man" timeout 60 mandoc -T lint -W style "${pages[@]}" "${guides[@]}" \
  2> >(grep -v '^mandoc: outdated mandoc.db lacks ' >&2); then
  problem "mandoc -T lint reported the messages above"
fi

for page in "${pages[@]}"; do
  for section in NAME SYNOPSIS DESCRIPTION "RETURN VALUES" "SEE ALSO"; do
    grep -qx "\.Sh $section" "$page" || problem "$page: no $section section"
  done
done

c_pages=() web_pages=() cxx_pages=()
for page in "${pages[@]}"; do
  if grep -qx '\.In velquarin\.hpp' "$page"; then
    cxx_pages+=("$page")
  elif grep -qx '\.In velquarin-web\.h' "$page"; then
    web_pages+=("$page")
  else
    c_pages+=("$page")
  fi
done

timeout 60 python3 man/check_synopsis.py include/velquarin.h "${c_pages[@]}" >&2 ||
  problem "the SYNOPSIS sections and include/velquarin.h disagree"
timeout 60 python3 man/check_synopsis.py include/velquarin-web.h "${web_pages[@]}" >&2 ||
  problem "the SYNOPSIS sections and include/velquarin-web.h disagree"

if [[ ${#cxx_pages[@]} -gt 0 ]]; then
  if command -v clang++ >/dev/null; then
    timeout 120 python3 man/check_cxx_synopsis.py clang++ include "${cxx_pages[@]}" >&2 ||
      problem "the C++ SYNOPSIS and include/velquarin.hpp disagree"
  else
    problem "clang++ is missing, which reads velquarin.hpp (scripts/install-deps.sh test)"
  fi
fi

# The names each C page's NAME section declares (everything before SYNOPSIS).
named=$(for page in "${c_pages[@]}" "${web_pages[@]}"; do
  sed -n '/^\.Sh SYNOPSIS/q; s/^\.Nm \([A-Za-z_0-9]*\).*/\1/p' "$page"
done | sort -u)
# Both libraries' exports: the core's and the companion's.
exported=$(grep -hv -e '^#' -e '^[[:space:]]*$' abi/exported-symbols.txt \
  abi/web-exported-symbols.txt | sort -u)
[[ -n $exported ]] || problem "no symbols read from the lists in abi/"

while read -r name; do
  [[ -z $name ]] || problem "exported but named by no page: $name"
done < <(comm -23 <(echo "$exported") <(echo "$named"))
while read -r name; do
  [[ -z $name || $name == velquarin ]] || problem "named by a page but not exported: $name"
done < <(comm -13 <(echo "$exported") <(echo "$named"))

if [[ $status -eq 0 ]]; then
  echo "lint-man: ${#pages[@]} pages and ${#guides[@]} guide clean, every exported symbol" \
    "documented as declared"
fi
exit "$status"
