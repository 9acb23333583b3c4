#!/usr/bin/env bash
# Runs the set-up as an account that is not root, on a system without sudo, with one package missing
# of two: it must name that one and the command that installs it, and fail, without running apt-get.
set -uo pipefail
scripts=$(dirname "$0")/../../scripts
tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
chmod 755 "$tools"
# Copied where the other account may read them, wherever the project is.
cp "$scripts/setup.sh" "$scripts/quietly.sh" "$tools"
setup=$tools/setup.sh
for tool in bash dirname dpkg-query; do ln -s "$(command -v "$tool")" "$tools"; done
printf '#!/bin/sh\necho "apt-get ran: $*"\n' >"$tools/apt-get"
chmod 755 "$tools/apt-get"

as_other=()
((EUID == 0)) && as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
shown=$("${as_other[@]}" env -i PATH="$tools" "$setup" dpkg vdbswig-surely-missing 2>&1)
status=$?

expected="Missing: vdbswig-surely-missing. Without sudo, an administrator must install them, as root:
apt-get update && apt-get install --no-install-recommends vdbswig-surely-missing"
[[ $shown == "$expected" && $status == 1 ]] && exit 0
printf 'The set-up ended with status %s and showed:\n%s\nwhere status 1 and this were expected:\n%s\n' \
  "$status" "$shown" "$expected" >&2
exit 1
