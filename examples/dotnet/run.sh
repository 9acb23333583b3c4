#!/usr/bin/env bash
# Compiles the example with Mono and runs it against the build in the given folder.
set -euo pipefail
build=$(realpath "$1")
sources=$(dirname "$0")

mkdir -p "$build/bin"
mcs -warnaserror -codepage:utf8 -out:"$build/bin/Demo.exe" "$sources"/*.cs

# The program cleans up after itself, unless it is interrupted or killed. Then this does.
scratch=$(mktemp -d)
clean_up() {
  trap '' INT TERM HUP
  "$sources/../../scripts/stop_servers.sh" "$scratch"
}
trap clean_up EXIT
trap 'exit 130' INT TERM HUP
chmod 755 "$scratch"  # for root, the server runs under another account

TMPDIR=$scratch LD_LIBRARY_PATH=$build/lib mono "$build/bin/Demo.exe"
rmdir "$scratch"  # fails if the program has left something
