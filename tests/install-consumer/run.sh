#!/bin/sh
# Installs the build into a fresh prefix and builds and runs the consumer program against it,
# once through find_package and once through pkg-config, with only the prefix on the paths.
#   run.sh <build dir> <work dir> <consumer source dir>
set -eu
build=$1 work=$2 source=$3
free_port() {
  /usr/bin/python3.11 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

# No file the install writes, text or binary, names the source or build tree.
if grep -rl -e "$build" -e "$(cd "$source/../.." && pwd)" "$prefix"; then
  echo "installed files name the source or build tree" >&2
  exit 1
fi

# The Python modules import from the prefix alone and load libdax and the back-ends from it.
env -u LD_LIBRARY_PATH -u DAX_PLUGIN_PATH PYTHONPATH="$prefix/python" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3.11 "$source/import_modules.py" "$prefix" "$(free_port)"

cmake -S "$source" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/publish_read" "$(free_port)" "$(free_port)"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
c++ -std=c++17 "$source/publish_read.cpp" -o "$work/publish_read_pc" \
  $(pkg-config --cflags --libs brix-dax brix-dax-icd-brixlcsif) -Wl,-rpath,"$prefix/lib"
"$work/publish_read_pc" "$(free_port)" "$(free_port)"
