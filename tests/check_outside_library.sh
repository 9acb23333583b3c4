#!/usr/bin/env bash
# Builds and installs vdbSwig as the owner of the real library would, with the given binary in that
# library's place (for Windows, its import library), and with neither the stand-in's sources nor any
# optional package in reach. Given a toolchain file and that toolchain's objdump as well, it
# cross-builds the DLL with them. First, the configuration must refuse, naming the setting and the
# path, a library that is not there and one without headers of its own.
set -euo pipefail
project=$(realpath "$(dirname "$0")/..")
library=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work"/{source,sdk/include,sdk/lib}
cp -r "$project"/{CMakeLists.txt,cmake,runtime,containers,model,database} "$work/source"
cp -r "$project/include/vdb" "$work/sdk/include"
mv "$work/sdk/include/vdb/vdb.hpp" "$work/sdk/include/everything.h"
cp "$library" "$work/sdk/lib"
toolchain=()
(($# == 1)) || toolchain=(--toolchain "$2")

given=$work/sdk/lib/$(basename "$library")
# Whether the configuration with the given arguments fails, saying $1.
refuses() {
  local said=$1 shown status=0
  shift
  shown=$(cmake -B "$work/refused" -G Ninja "${toolchain[@]}" "$@" 2>&1) || status=$?
  shown=$(tr -s '[:space:]' ' ' <<<"$shown")  # as CMake breaks a long message into lines
  rm -rf "$work/refused"
  ((status != 0)) && [[ $shown == *"$said"* ]] && return 0
  echo "With $*, the configuration ended with status $status, and showed: $shown" >&2
  echo "where it should refuse: $said" >&2
  return 1
}
refuses "VDB_LIBRARY is $work/sdk/lib/missing, which is no file" -S "$work/source" \
  -DVDB_LIBRARY="$work/sdk/lib/missing" -DVDB_INCLUDE_DIR="$work/sdk/include"
refuses "VDB_LIBRARY is $given, but VDB_INCLUDE_DIR, the folder of that library's own headers, is \
not set" -S "$work/source" -DVDB_LIBRARY="$given"
refuses "VDB_LIBRARY is $given, but VDB_INCLUDE_DIR is $project/include, the stand-in's headers, \
not that library's own" -S "$project" -DVDB_LIBRARY="$given" -DVDB_INCLUDE_DIR="$project/include"

cmake -S "$work/source" -B "$work/build" -G Ninja "${toolchain[@]}" \
  -DVDB_LIBRARY="$given" -DVDB_INCLUDE_DIR="$work/sdk/include" \
  -DVDB_UMBRELLA_HEADER=everything.h -DCMAKE_INSTALL_LIBDIR=lib \
  -DCMAKE_DISABLE_FIND_PACKAGE_{PostgreSQL,GTest,benchmark}=ON --no-warn-unused-cli
cmake --build "$work/build"
cmake --install "$work/build" --prefix "$work/sdk" --strip

if (($# == 1)); then
  # Installed beside the library, it finds that one, and every symbol in it.
  loaded=$(ldd -r "$work/sdk/lib/libvdbSwig.so" 2>&1)
  echo "$loaded"
  [[ $loaded == *"=> $work/sdk/lib/libvdb.so"* && $loaded != *"undefined symbol"* ]]
else
  # The DLL imports the library given, and comes with its import library and its compiler's runtime.
  imported=$("$3" --private-headers "$work/sdk/bin/vdbSwig.dll" | sed -n 's/^\s*DLL Name: //p')
  installed=$(cd "$work/sdk" && find bin lib -type f ! -name "$(basename "$library")" | sort)
  echo "Installed:" $installed
  echo "vdbSwig.dll imports:" $imported
  [[ $installed == $'bin/libgcc_s_seh-1.dll\nbin/libstdc++-6.dll\nbin/libwinpthread-1.dll\nbin/vdbSwig.dll\nlib/libvdbSwig.dll.a' ]]
  grep -qx vdb.dll <<<"$imported"
fi
