#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# A CGI program linked to the shared library and the same program linked
# with -static-pie give byte-identical answers and exit statuses: GET with
# and without a query, form POSTs, a body over the program's limit and a
# method it refuses. Each runner (a prefix such as qemu-aarch64 -L SYSROOT,
# or empty) starts its program.
#   same_answers.sh 'SHARED_RUNNER' SHARED_PROGRAM 'STATIC_RUNNER' STATIC_PROGRAM
set -uo pipefail
# shellcheck disable=SC2034 # run() takes each runner by name
read -r -a shared_runner <<<"$1"
shared=$2
# shellcheck disable=SC2034 # as above
read -r -a static_runner <<<"$3"
static=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

big=$(head -c 70000 /dev/zero | tr '\0' 'x')
# name|method|query|content type|body
cases=(
  "form page|GET|||"
  "GET query|GET|a=1&b=x%26y&c=%3Cb%3E&a=2||"
  "POST form|POST||application/x-www-form-urlencoded|name=Ada+L&text=%3Cp%3E+%26+co%0D%0Aline"
  "POST empty|POST||application/x-www-form-urlencoded|"
  "POST over the limit|POST||application/x-www-form-urlencoded|v=$big"
  "PUT refused|PUT||text/plain|x"
)
faults=0
run() { # runner... program case -> out status
  local -n runner=$1
  local program=$2 method=$3 query=$4 type=$5 body=$6 out=$7
  printf '%s' "$body" | timeout 60 env -i REQUEST_METHOD="$method" QUERY_STRING="$query" \
    CONTENT_TYPE="$type" CONTENT_LENGTH="${#body}" GATEWAY_INTERFACE=CGI/1.1 \
    SERVER_PROTOCOL=HTTP/1.1 SCRIPT_NAME=/cgi-bin/form.cgi \
    ${runner[@]+"${runner[@]}"} "$program" >"$out" 2>"$out.err"
  # The program's status, not the pipeline's: a program that answers
  # without reading its body (the refused PUT) may exit before printf
  # writes, and printf then dies of SIGPIPE (141), or not, as the
  # scheduler runs the two.
  echo "${PIPESTATUS[1]}" >"$out.status"
}
for entry in "${cases[@]}"; do
  IFS='|' read -r name method query type body <<<"$entry"
  run shared_runner "$shared" "$method" "$query" "$type" "$body" "$work/shared"
  run static_runner "$static" "$method" "$query" "$type" "$body" "$work/static"
  if ! cmp -s "$work/shared" "$work/static" ||
    ! cmp -s "$work/shared.status" "$work/static.status"; then
    echo "same_answers: $name: the answers differ (shared, then static):" >&2
    od -c "$work/shared" | head -n 8 >&2
    od -c "$work/static" | head -n 8 >&2
    cat "$work/static.err" >&2
    faults=1
  elif [[ ! -s $work/shared ]]; then
    echo "same_answers: $name: no answer at all" >&2
    cat "$work/shared.err" >&2
    faults=1
  else
    echo "same_answers: $name: $(wc -c <"$work/shared") identical bytes," \
      "status $(<"$work/shared.status"), first line $(head -n 1 "$work/shared" | tr -d '\r')"
  fi
done
exit "$faults"
