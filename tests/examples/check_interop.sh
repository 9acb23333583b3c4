#!/usr/bin/env bash
# Compiles the checks of the C# pattern with the example's Interop.cs, and runs them against the
# build in the given folder.
set -euo pipefail
here=$(dirname "$0")
build=$(realpath "$1")

mcs -warnaserror -codepage:utf8 -out:"$build/bin/InteropChecks.exe" \
  "$here/../../examples/dotnet/Interop.cs" "$here/InteropChecks.cs"
LD_LIBRARY_PATH=$build/lib mono "$build/bin/InteropChecks.exe"
