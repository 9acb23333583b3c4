#!/usr/bin/env bash
# Runs the set-up as an account that is not root, on a system without sudo, with one package missing
# of two: it must name that one and the command that installs it, and fail, without running apt-get.
# With every package installed but a program of one missing from PATH, it must name that program and
# its package, and fail; with none missing, it must pass without a word.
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
# The arguments, and what the set-up must show; it must fail where it shows anything.
declare -A cases=(
  ["dpkg vdbswig-surely-missing"]="Missing: vdbswig-surely-missing. Without sudo, an administrator must install them, as root:
apt-get update && apt-get install --no-install-recommends vdbswig-surely-missing"
  ["dpkg=dpkg-query,vdbswig-surely-missing bash=bash"]="Missing from PATH: vdbswig-surely-missing, which the Debian package dpkg installs"
  ["dpkg=dpkg-query bash=bash"]=""
)
failed=0
for arguments in "${!cases[@]}"; do
  shown=$("${as_other[@]}" env -i PATH="$tools" "$setup" $arguments 2>&1)
  status=$?
  expected=${cases[$arguments]}
  [[ $shown == "$expected" && $status == $((${#expected} ? 1 : 0)) ]] && continue
  printf 'With %s, the set-up ended with status %s and showed:\n%s\nwhere this was expected:\n%s\n' \
    "$arguments" "$status" "$shown" "$expected" >&2
  failed=1
done
exit "$failed"
