#!/usr/bin/env bash
# The system's main job: installs the dependencies, builds every deliverable and runs
# the end-to-end checks of the middleware plug-ins.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [[ $(id -u) == 0 ]]; then bash scripts/install-deps.sh; elif command -v sudo >/dev/null; then sudo bash scripts/install-deps.sh; fi
export CCACHE_DIR=${CCACHE_DIR:-$root/.ccache}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 300
