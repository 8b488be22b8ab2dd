#!/usr/bin/env bash
# Builds and runs every test on the simulated machine: the normal build, then the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages "${BASE_PACKAGES[@]}"
jobs=$(nproc)

run_suite() {   # build-dir, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -DWERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

echo "== native build"
run_suite build/native
echo "== sanitizer build"
run_suite build/sanitize -DSANITIZE=ON -DBUILD_BENCH=OFF
