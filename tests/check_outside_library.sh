#!/usr/bin/env bash
# Builds and installs vdbSwig as the owner of the real library would, with the given binary in that
# library's place, and with neither the stand-in's sources nor any optional package in reach.
set -euo pipefail
project=$(realpath "$(dirname "$0")/..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work"/{source,sdk/include,sdk/lib}
cp -r "$project"/{CMakeLists.txt,cmake,runtime,containers,model,database} "$work/source"
cp -r "$project/include/vdb" "$work/sdk/include"
mv "$work/sdk/include/vdb/vdb.hpp" "$work/sdk/include/everything.h"
cp "$1" "$work/sdk/lib"

cmake -S "$work/source" -B "$work/build" -G Ninja \
  -DVDB_LIBRARY="$work/sdk/lib/libvdb.so" -DVDB_INCLUDE_DIR="$work/sdk/include" \
  -DVDB_UMBRELLA_HEADER=everything.h -DCMAKE_INSTALL_LIBDIR=lib \
  -DCMAKE_DISABLE_FIND_PACKAGE_{PostgreSQL,GTest,benchmark}=ON --no-warn-unused-cli
cmake --build "$work/build"
cmake --install "$work/build" --prefix "$work/sdk"

# Installed beside the library, it finds that one, and every symbol in it.
loaded=$(ldd -r "$work/sdk/lib/libvdbSwig.so" 2>&1)
echo "$loaded"
[[ $loaded == *"=> $work/sdk/lib/libvdb.so"* && $loaded != *"undefined symbol"* ]]
