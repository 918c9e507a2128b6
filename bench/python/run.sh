#!/usr/bin/env bash
# Runs the Python benchmarks in a build tree configured with BRIX_TESTS and BRIX_BENCH:
#   bash bench/python/run.sh <build dir> [--quick]
# Prints their table lines (BENCH|...) for scripts/bench.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
shift
pubsub=() rr=()
if [[ ${1:-} == --quick ]]; then pubsub=(--samples 50000 --rounds 1) rr=(--rounds 3); fi
cmake --build "$build" -j "$(nproc)" --target pydaxcpp ModBrixlcsif zpb_bench zpb_rr_peer py_rr_client \
  dax-zpb dax-zpb-brixlcsif >/dev/null
python=$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
export PYTHONPATH="$build/stage/python:$root/tests/python:$here" PYTHONDONTWRITEBYTECODE=1
"$python" "$here/pubsub_bench.py" --zpb-bench "$build/stage/bin/zpb_bench" "${pubsub[@]}"
"$python" "$here/rr_bench.py" --peer "$build/stage/bin/zpb_rr_peer" --client "$build/stage/bin/py_rr_client" "${rr[@]}"
