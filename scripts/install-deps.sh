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
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Node packages of the test peers, pinned by their lockfiles.
here=$(cd "$(dirname "$0")/.." && pwd)
while IFS= read -r lock; do
  dir=$(dirname "$lock")
  if [[ ! -d $dir/node_modules ]] || [[ $lock -nt $dir/node_modules ]]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done < <(find "$here" -name package-lock.json -not -path '*/node_modules/*')
