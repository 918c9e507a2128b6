#!/usr/bin/env bash
# Runs toskstub over DDS on the loopback interface for a few seconds, with toskstub_listen
# printing every sample that arrives, then stops both with SIGTERM. Uses the shipped sample
# files and the default QoS-profile file of the build tree's installation root.
# Usage: tools/toskstub/run-demo.sh [BUILD_DIR [SECONDS]]   (defaults: build, 4)
# Exits non-zero unless both data sets arrived and toskstub shut down cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-4}
export INTROOT=$build/stage
# A domain of its own, away from the ones the tests claim (100 to 232).
export DAX_DDS_DOMAIN_ID=${DAX_DDS_DOMAIN_ID:-$((20 + RANDOM % 60))}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

"$INTROOT/bin/toskstub_listen" >listen.txt 2>&1 &
pids+=($!)
listener=$!
"$INTROOT/bin/toskstub" >toskstub.txt 2>&1 &
pids+=($!)
stub=$!
sleep "$seconds"

kill -TERM "$stub"
status=0
timeout 20 tail --pid="$stub" -f /dev/null || status=124
wait "$stub" || status=$?
kill -TERM "$listener"
wait "$listener" || true

echo "== toskstub (domain $DAX_DDS_DOMAIN_ID, exit status $status)"
cat toskstub.txt
echo "== toskstub_listen"
cat listen.txt
ok=1
grep -q "All threads for publishing joined" toskstub.txt || ok=0
grep -q " AltAz alt=" listen.txt || ok=0
grep -q " DomeTemperature temp=" listen.txt || ok=0
if [[ $status != 0 || $ok != 1 ]]; then
  echo "toskstub demo: FAILED" >&2
  exit 1
fi
echo "toskstub demo: both data sets arrived; clean shutdown"
