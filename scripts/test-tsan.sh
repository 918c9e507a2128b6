#!/usr/bin/env bash
# Builds the concurrency suites with ThreadSanitizer and runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
# -O1 -g1: ThreadSanitizer's recommended optimisation, with line tables for its reports; the
# build takes about 40% less time than at -O2 -g.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_SANITIZE=thread -DBRIX_BENCH=OFF -DBRIX_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
# Only the concurrency suites and what they link.
cmake --build build-tsan -j "$jobs" --target concurrency_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 600 -L concurrency --no-tests=ignore
