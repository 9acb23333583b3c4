#!/usr/bin/env bash
# Runs a cross-built program under Wine, in a prefix of its own beside the program's folder. With
# --alone, the compiler's runtime is not on the DLL search path: what the program loads brings its own.
set -euo pipefail

folder_of() { dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name="$1")")"; }

if [[ $1 == --alone ]]; then
  shift
  unset WINEPATH
else
  # Exceptions cross between DLLs only if all of them use the one shared C++ runtime.
  WINEPATH="$(folder_of libstdc++-6.dll);$(folder_of libwinpthread-1.dll)"
  export WINEPATH
fi
WINEPREFIX=$(realpath "$(dirname "$1")/..")/wine
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

trap 'wineserver --wait' EXIT
wine "$@"
