#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the normal build,
# the AddressSanitizer/UndefinedBehaviorSanitizer build, and the ThreadSanitizer build of
# the concurrency suites. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

if [[ $(id -u) == 0 ]]; then
  bash scripts/install-deps.sh
elif command -v sudo >/dev/null; then
  sudo bash scripts/install-deps.sh
fi

export CCACHE_DIR=${CCACHE_DIR:-$root/.ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
step "tests"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

step "AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIX_SANITIZE=address,undefined -DBRIX_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600 -LE python

step "ThreadSanitizer"
bash scripts/test-tsan.sh
step "all tests passed"
