# SPDX-License-Identifier: ISC
# shellcheck shell=bash
# Sourced by the set-up tests: check NAME COMMAND... runs one check and
# counts it; checks_passed prints the count and fails if any check did.
passed=0 failed=0
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}
checks_passed() {
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
}
