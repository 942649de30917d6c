#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds Go's side of the multipart differential and runs the comparison.
#   multipart_run.sh DRIVER WORK_DIR COUNT [SEED]
# DRIVER is this library's side (the multipart_differential_driver target);
# WORK_DIR holds the Go build and its cache.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
driver=$1 work=$2 count=$3 seed=${4:-1}
# Without the peers (scripts/install-deps.sh multipart) the test is
# skipped, as CTest's SKIP_RETURN_CODE.
if ! command -v go >/dev/null || ! /usr/bin/python3 -c 'import multipart' 2>/dev/null; then
  echo "multipart differential: skipped: golang-go or python3-multipart is not installed"
  exit 77
fi
mkdir -p "$work"
GOCACHE="$work/go-cache" GO111MODULE=off GOFLAGS="" \
  go build -o "$work/multipart_peer" "$here/multipart_peer.go"
# Debian's python3-multipart lives in the system interpreter's path.
exec /usr/bin/python3 "$here/multipart_compare.py" --driver "$driver" \
  --go-peer "$work/multipart_peer" --count "$count" --seed "$seed"
