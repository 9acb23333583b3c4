#!/usr/bin/env bash
# Runs a build. On a terminal it shows the build's progress on one line, which it clears at the end,
# also when interrupted; elsewhere it is quiet. Either way, the whole output shows only if the build
# fails.
set -uo pipefail
[[ -t 1 ]] || exec "$(dirname "$0")/quietly.sh" "$@"

output=$(mktemp)
trap 'rm -f "$output"' EXIT
# Interrupted, as Ctrl-C interrupts the build with it, it clears the line too, and then ends as
# interrupted, so that what runs it stops as well.
trap 'printf "\r\e[K"; trap - INT; kill -INT $$' INT
width=$(($(tput cols 2>/dev/null || echo 80) - 1))
"$@" 2>&1 | tee "$output" | while IFS= read -r line; do
  [[ $line == \[*/*\]* ]] && printf '\r\e[K%s' "${line:0:width}"
done
status=${PIPESTATUS[0]}
printf '\r\e[K'
((status == 0)) || cat "$output" >&2
exit "$status"
