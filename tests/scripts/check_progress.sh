#!/usr/bin/env bash
# Runs a pretend build through scripts/progress.sh on a terminal: its progress takes one line, which
# is cleared at the end, and the rest of its output shows only if it fails, with its status.
set -uo pipefail
progress=$(realpath "$(dirname "$0")/../../scripts/progress.sh")
build='echo "[1/2] Building a"; echo "a warning"; echo "[2/2] Linking b"; exit $0'

progress_line=$'\r\e[K[1/2] Building a\r\e[K[2/2] Linking b\r\e[K'
output=$'[1/2] Building a\r\na warning\r\n[2/2] Linking b\r\n'  # a terminal ends lines so
expected=([0]="${progress_line}status 0" [3]="${progress_line}${output}status 3")

failed=0
for status in "${!expected[@]}"; do
  shown=$(script -qec "$(printf '%q ' "$progress" sh -c "$build" "$status")" /dev/null \
    </dev/null  # it would pass on its own input to the build
    echo "status $?")
  [[ $shown == "${expected[status]}" ]] && continue
  echo "A build that ends with status $status shows this:" >&2
  cat -v <<<"$shown" >&2
  echo "where this was expected:" >&2
  cat -v <<<"${expected[status]}" >&2
  failed=1
done
exit "$failed"
