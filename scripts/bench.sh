#!/usr/bin/env bash
# The benchmark command: installs what it needs, builds in Release (build-release), runs every
# binding's benchmark against its peer (ZPB against raw ZeroMQ, DDS against raw Fast DDS, the OPC
# UA binding against node-opcua, and bench/python/run.sh when it exists) and ends with one table:
# figure, ours, peer, ratio ours/peer, goal, spread of the rounds' ratios (bench/README.md).
#
#   bash scripts/bench.sh [--quick] [--pin] [--only zpb|dds|opcua|python]
#
# --quick: one short round of each (minutes instead of a quarter of an hour; figures vary more).
# --pin: each side on its own cores (taskset): publishing/calling side on $BENCH_PUB_CPUS
# (default 2,3), subscribing/serving side on $BENCH_SUB_CPUS (default 4,5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=()
only=""
while (($#)); do
  case $1 in
    --quick) quick=(--quick) ;;
    --pin)
      export BENCH_PUB_CPUS=${BENCH_PUB_CPUS:-2,3}
      export BENCH_SUB_CPUS=${BENCH_SUB_CPUS:-4,5}
      ;;
    --only) only=$2; shift ;;
    *) echo "bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [[ $(id -u) == 0 ]]; then bash scripts/install-deps.sh; elif command -v sudo >/dev/null; then sudo bash scripts/install-deps.sh; fi
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIX_TESTS=ON -DBRIX_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target zpb_bench dds_bench opcua_binding_bench

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
# Prints a benchmark's output as it comes and keeps its table lines.
run() {
  local name=$1
  shift
  printf '\n== %s\n' "$name"
  "$@" | tee >(grep '^BENCH|' >>"$rows") | grep -v '^BENCH|' || echo "bench.sh: $name failed" >&2
}
want() { [[ -z $only || $only == "$1" ]]; }

want zpb && run "ZPB against raw ZeroMQ (processes on TCP loopback)" "$build/stage/bin/zpb_bench" "${quick[@]}"
want dds && run "DDS binding against raw Fast DDS (two processes, UDP loopback)" "$build/stage/bin/dds_bench" "${quick[@]}"
want opcua && run "OPC UA binding against node-opcua (LCS simulator)" "$build/stage/bin/opcua_binding_bench" "${quick[@]}"
if want python && [[ -x bench/python/run.sh || -f bench/python/run.sh ]]; then
  run "Python modules" bash bench/python/run.sh "$build" "${quick[@]}"
fi
sleep 0.2  # the last lines of the tee

printf '\n== Table (%s, %s, load average %s, %s)\n\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" \
  "$(git rev-parse --short HEAD 2>/dev/null || echo 'no git')" "$(cut -d' ' -f1-3 /proc/loadavg)" \
  "${quick[*]:-full run}${BENCH_PUB_CPUS:+, pinned $BENCH_PUB_CPUS / $BENCH_SUB_CPUS}"
printf '| figure | ours | peer | ratio | goal | spread |\n|---|---|---|---|---|---|\n'
awk -F'|' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }' "$rows"
