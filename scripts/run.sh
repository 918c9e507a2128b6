#!/usr/bin/env bash
# The system's main job: installs the dependencies, builds every deliverable, starts the LCS
# simulator on loopback, sends the SA command sequence with lcscall and reads the SA fast
# telemetry with "lcscall DA", then stops the simulator; then replays the stub samples with
# toskstub over DDS on loopback for a few seconds with a subscriber printing what arrives.
# Exits non-zero when a step fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [[ $(id -u) == 0 ]]; then bash scripts/install-deps.sh; elif command -v sudo >/dev/null; then sudo bash scripts/install-deps.sh; fi
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

step() { printf '\n== %s\n' "$1"; }

# The simulator picks a free port; its endpoint file names it. It is stopped on every way out.
sim_dir=$(mktemp -d)
stop_sim() {
  node tests/lcs-sim/ctest-fixture.js stop "$sim_dir" >/dev/null || true
  rm -rf "$sim_dir"
}
trap stop_sim EXIT
step "LCS simulator"
node tests/lcs-sim/ctest-fixture.js start "$sim_dir" \
  --nodes build/tests/lcs-sim/generated/opcua/brixlcsif_nodes.json --pki build/lcs-sim-pki
endpoint=$(cat "$sim_dir/endpoint")
export LCSCALL_SERVER=${endpoint#opc.tcp://}

step "lcscall (SA commands) against $LCSCALL_SERVER"
build/stage/bin/lcscall
step "lcscall DA (SA fast telemetry by data access) against $LCSCALL_SERVER"
build/stage/bin/lcscall DA
stop_sim
trap - EXIT

step "toskstub over DDS on loopback, with a subscriber printing what arrives"
bash tools/toskstub/run-demo.sh build 4
step "done"
