#!/usr/bin/env bash
# Builds the concurrency suites with ThreadSanitizer and runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$root/.ccache}
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_SANITIZE=thread -DBRIX_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target concurrency_tests
# Every concurrency suite is a test executable; build its dependencies too before listing.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 600 -L concurrency --no-tests=ignore
