#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# The multipart differential at full size, outside CI: this library's
# parser against Go's mime/multipart reader and Python's multipart package
# over COUNT generated bodies (default 100,000); 0 mismatches or it fails.
#   scripts/multipart-differential.sh [COUNT] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build multipart
cmake --preset release >/dev/null
cmake --build --preset release --target multipart_differential_driver
exec tests/differential/multipart_run.sh build/release/tests/differential/multipart_differential_driver \
  build/release/tests/differential/go "${1:-100000}" "${2:-1}"
