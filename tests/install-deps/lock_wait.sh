#!/usr/bin/env bash
# scripts/install-deps.sh waits while another package manager holds apt's lock, and says so;
# once its wait is over it fails with apt's own error. apt-get and dpkg-query are stand-ins on
# the PATH: every package is missing, and "update" finds the lock held the first time.
#   lock_wait.sh <source dir>
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy, so the script finds no Node packages of the tree to install.
mkdir -p "$work/scripts" "$work/bin"
cp "$source/scripts/install-deps.sh" "$work/scripts/"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
echo "unknown ok not-installed"
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >>"$APT_LOG"
if [ "$1" = update ] && [ ! -e "$APT_LOG.once" ]; then
  [ -n "${APT_ALWAYS_LOCKED:-}" ] || touch "$APT_LOG.once"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
FAKE
chmod +x "$work/bin/"*
run() { PATH="$work/bin:$PATH" APT_LOG="$work/$1.log" bash "$work/scripts/install-deps.sh" 2>"$work/$1.err"; }
fail() { echo "FAIL: $*" >&2; cat "$work"/*.err >&2; exit 1; }

# Waits for the lock, then installs.
BRIX_APT_LOCK_WAIT=120 run waits || fail "install-deps failed while waiting for the lock"
grep -q "^install-deps: another package manager holds apt's lock; waiting for it (up to 1[0-9][0-9] s):$" "$work/waits.err" ||
  fail "no line saying that it waits"
grep -q "^E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)$" "$work/waits.err" ||
  fail "the holder of the lock is not named"
[[ $(grep -c '^update' "$work/waits.log") == 2 ]] || fail "update was not tried again"
grep -q '^install -y -qq --no-install-recommends cmake ' "$work/waits.log" || fail "nothing installed after the wait"

# A lock held past the wait: apt's error and exit status, nothing installed.
rc=0
APT_ALWAYS_LOCKED=1 BRIX_APT_LOCK_WAIT=0 run gives_up || rc=$?
[[ $rc == 100 ]] || fail "exit status $rc, not apt's 100"
grep -q "^E: Unable to lock directory /var/lib/apt/lists/$" "$work/gives_up.err" || fail "apt's error is not shown"
! grep -q '^install' "$work/gives_up.log" || fail "installed without the lock"
echo "ok"
