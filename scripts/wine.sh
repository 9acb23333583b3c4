#!/usr/bin/env bash
# Runs a cross-built program under Wine, in a prefix of its own beside the program's folder.
set -euo pipefail

folder_of() { dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name="$1")")"; }

# Exceptions cross between DLLs only if all of them use the one shared C++ runtime.
WINEPATH="$(folder_of libstdc++-6.dll);$(folder_of libwinpthread-1.dll)"
WINEPREFIX=$(realpath "$(dirname "$1")/..")/wine
export WINEPATH WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

trap 'wineserver --wait' EXIT
wine "$@"
