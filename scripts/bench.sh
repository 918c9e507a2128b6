#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; prints the figures. Arguments go to
# zpb_bench (e.g. --rounds 5, --only pubsub|rr|rss, --rss-samples 1000000).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIX_TESTS=ON -DBRIX_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target zpb_bench dds_bench
echo "== ZPB against raw ZeroMQ (two processes, TCP loopback)"
build-bench/stage/bin/zpb_bench "$@"
echo "== DDS binding against raw Fast DDS (two processes, UDP loopback)"
build-bench/stage/bin/dds_bench
