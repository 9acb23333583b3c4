#!/usr/bin/env bash
# Installs the Windows build into a folder of its own, as a user would, puts the library that it
# binds beside it, and loads it from there under Wine with nothing else on the DLL search path. Then
# checks that the folder holds every DLL that the installed ones import, but for vdb.dll and Windows'
# own, and that --strip has left none of them its debugging sections. Arguments: the build folder,
# that vdb.dll, the loader and objdump.
set -euo pipefail
build=$1 vdb=$2 loader=$3 objdump=$4
wine=$(dirname "$0")/../scripts/wine.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work" --strip >/dev/null
cd "$work/bin"
installed=(*.dll)
echo "Installed: ${installed[*]}"
cp "$vdb" .

failed=0
"$wine" --alone "$loader" "Z:${PWD//\//\\}" || failed=1

system=$(realpath "$(dirname "$loader")/..")/wine/drive_c/windows/system32
for dll in "${installed[@]}"; do
  if "$objdump" --section-headers "$dll" | grep -q ' \.debug_'; then
    echo "$dll keeps its debugging sections" >&2
    failed=1
  fi
  while read -r imported; do
    [[ -e $imported || ${imported,,} == vdb.dll || -e $system/${imported,,} ]] && continue
    echo "$dll imports $imported, which is neither installed nor part of Windows" >&2
    failed=1
  done < <("$objdump" --private-headers "$dll" | sed -n 's/^\s*DLL Name: //p')
done
exit "$failed"
