#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the normal build,
# the AddressSanitizer/UndefinedBehaviorSanitizer build, and the ThreadSanitizer build of
# the concurrency suites. Exits non-zero on any failure; prints the wall time of each phase.
#
# Which build runs what (brix_gtest labels, cmake/BrixWarnings.cmake):
#   normal build    every registered test but the GoogleTest "unit" and "concurrency" suites
#                   (BRIX_UNIT_TESTS=OFF, BRIX_CONCURRENCY_TESTS=OFF): the "integration"
#                   suites, the fuzzers' bounded runs, the simulator's own tests, the install
#                   test (of the library-only tree), the "python" tests
#   library-only    the deliverables alone (BRIX_TESTS=OFF BRIX_BENCH=OFF, the README's
#                   install build), with the normal build's flags: built, and installed by
#                   the normal build's install test; mostly from the compiler cache
#   ASan/UBSan      every GoogleTest suite ("unit", "integration", "concurrency"); not "python",
#                   and nothing that runs no C++ of ours (not registered there). Built with
#                   clang, which compiles unoptimised instrumented code in about half of GCC's
#                   time; GCC builds the other two. The suites' own sources are built without
#                   UBSan's checks, the code under test with them (brix_gtest).
#   ThreadSanitizer the "concurrency" suites (scripts/test-tsan.sh)
# Each build treats a warning in our own targets as an error (BRIX_WERROR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# Most tests wait on peers, timers and sockets far more than they compute: twice as many
# side by side as there are cores.
test_jobs=$((2 * jobs))

# Wall and CPU time (user+sys of the finished child processes) of each phase, printed at the
# end whether the run passes or not.
tick=$(getconf CLK_TCK)
cpu_ticks() { local st; read -r -a st </proc/$$/stat; echo $((st[15] + st[16])); }
phases=()
phase_name=""
step() {
  end_phase
  phase_name=$1
  phase_wall=$SECONDS
  phase_cpu=$(cpu_ticks)
  printf '\n== %s (%s)\n' "$1" "$(date +%T)"
}
end_phase() {
  if [[ -n $phase_name ]]; then
    phases+=("$(printf '%6d s %8d s  %s' $((SECONDS - phase_wall)) $((($(cpu_ticks) - phase_cpu) / tick)) "$phase_name")")
    phase_name=""
  fi
}
report() {
  end_phase
  printf '\n== time per phase\n%8s %10s  %s\n' wall CPU phase
  printf '%s\n' "${phases[@]}"
  printf '%6d s %8d s  total\n' "$SECONDS" $(($(cpu_ticks) / tick))
}
trap report EXIT

step "dependencies"
if [[ $(id -u) == 0 ]]; then
  bash scripts/install-deps.sh
elif command -v sudo >/dev/null; then
  sudo bash scripts/install-deps.sh
fi

# The compiler cache lives outside the clone (ccache's own default unless CCACHE_DIR is set),
# so a fresh clone reuses what was compiled elsewhere on the machine; paths are taken relative
# to the clone.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

# A warning fails the build (BRIX_WERROR). -g1: line tables are all that a test run reads
# (sanitizer reports, backtraces), and full debug info costs up to a third of the compile time.
step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_UNIT_TESTS=OFF -DBRIX_CONCURRENCY_TESTS=OFF \
  -DBRIX_BENCH=OFF -DBRIX_WERROR=ON "-DBRIX_INSTALL_TEST_TREE=$root/build-lib" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build -j "$jobs"
# The packager's build of the deliverables alone, so that the option keeps configuring and
# building; the flags and directory depth of build/, so its objects come from the cache.
step "library-only build"
cmake -S . -B build-lib -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_TESTS=OFF -DBRIX_BENCH=OFF -DBRIX_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build-lib -j "$jobs"
step "tests"
ctest --test-dir build -j "$test_jobs" --output-on-failure --timeout 300

step "AddressSanitizer and UndefinedBehaviorSanitizer build"
# -O0: at -O1 a test source compiles about half again as long.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRIX_SANITIZE=address,undefined -DBRIX_BENCH=OFF -DBRIX_WERROR=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 >/dev/null
cmake --build build-asan -j "$jobs"
step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$test_jobs" --output-on-failure --timeout 600 -LE python

step "ThreadSanitizer build and tests"
bash scripts/test-tsan.sh
end_phase
printf '\n== all tests passed\n'
