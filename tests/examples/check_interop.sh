#!/usr/bin/env bash
# Compiles the checks of the C# pattern with the example's Interop.cs, and runs them against the
# build in the given folder. For an instrumented build, the second argument is its compiler, which
# names the sanitizer's runtime that Mono must then load first.
set -euo pipefail
here=$(dirname "$0")
build=$(realpath "$1")

mcs -warnaserror -codepage:utf8 -out:"$build/bin/InteropChecks.exe" \
  "$here/../../examples/dotnet/Interop.cs" "$here/InteropChecks.cs"

if (($# > 1)); then
  # The C++ runtime comes in with it, or the sanitizer finds no `__cxa_throw` to intercept, and the
  # first exception aborts.
  preload=()
  for runtime in libasan.so libstdc++.so.6; do
    path=$("$2" -print-file-name="$runtime")
    if [[ ! -f $path ]]; then
      echo "$2 has no $runtime" >&2
      exit 1
    fi
    preload+=("$path")
  done
  export LD_PRELOAD="${preload[*]}"
  # Mono never frees some of its own memory, and handles the segmentation faults that it raises.
  export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1
  export UBSAN_OPTIONS=print_stacktrace=1
fi
LD_LIBRARY_PATH=$build/lib mono "$build/bin/InteropChecks.exe"
