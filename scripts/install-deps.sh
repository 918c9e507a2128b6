#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (run as root).
set -euo pipefail
packages=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev lld pkg-config
  libboost1.81-dev libboost-url1.81-dev libboost-thread1.81-dev libboost-chrono1.81-dev
  libboost-program-options1.81-dev libboost-filesystem1.81-dev
  liblog4cplus-dev libzmq3-dev cppzmq-dev libprotobuf-dev protobuf-compiler
  libfastrtps-dev libfastcdr-dev pybind11-dev python3.11-dev python3-pytest
  libyaml-cpp-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node and npm may come from outside Debian's packages on a developer machine.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
# Another package manager may hold apt's locks for minutes (a fresh machine's automatic
# upgrades): wait for it, saying so, up to BRIX_APT_LOCK_WAIT seconds (default 900), instead of
# failing at once. apt's own DPkg::Lock::Timeout covers neither the lists lock of update nor
# tells that it waits.
apt_get() {
  local deadline=$((SECONDS + ${BRIX_APT_LOCK_WAIT:-900})) said="" err rc
  err=$(mktemp)
  while :; do
    rc=0
    apt-get "$@" 2>"$err" || rc=$?
    if ((rc == 0)) || ! grep -q "Could not get lock" "$err" || ((SECONDS >= deadline)); then
      cat "$err" >&2
      rm -f "$err"
      return "$rc"
    fi
    if [[ -z $said ]]; then
      echo "install-deps: another package manager holds apt's lock; waiting for it (up to $((deadline - SECONDS)) s):" >&2
      grep "Could not get lock" "$err" >&2
      said=1
    fi
    sleep 5
  done
}
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Node packages of the test peers, pinned by their lockfiles.
here=$(cd "$(dirname "$0")/.." && pwd)
while IFS= read -r lock; do
  dir=$(dirname "$lock")
  if [[ ! -d $dir/node_modules ]] || [[ $lock -nt $dir/node_modules ]]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done < <(find "$here" -name package-lock.json -not -path '*/node_modules/*')
