#!/usr/bin/env bash
# Runs a pretend build through scripts/progress.sh on a terminal: its progress takes one line, which
# is cleared at the end, and the rest of its output shows only if it fails, with its status. One
# that is interrupted, as Ctrl-C interrupts its whole process group, leaves the line cleared too.
set -uo pipefail
progress=$(realpath "$(dirname "$0")/../../scripts/progress.sh")
build='echo "[1/2] Building a"; echo "a warning"; echo "[2/2] Linking b"; exit $0'
# The pause lets the line show before the interrupt.
interrupted='echo "[1/2] Building a"; sleep 0.5; kill -INT 0; sleep 5'

progress_line=$'\r\e[K[1/2] Building a\r\e[K[2/2] Linking b\r\e[K'
output=$'[1/2] Building a\r\na warning\r\n[2/2] Linking b\r\n'  # a terminal ends lines so
expected=([0]="${progress_line}status 0" [3]="${progress_line}${output}status 3"
  [130]=$'\r\e[K[1/2] Building a\r\e[Kstatus 130')

failed=0
for status in "${!expected[@]}"; do
  command=$build
  ((status != 130)) || command=$interrupted
  shown=$(script -qec "$(printf '%q ' "$progress" sh -c "$command" "$status")" /dev/null \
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
