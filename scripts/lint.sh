#!/usr/bin/env bash
# Runs clang-tidy on each of the given sources, as many at a time as CMAKE_BUILD_PARALLEL_LEVEL says
# (or one a core), and prints "[done/all] Checked file" as each ends, for scripts/progress.sh. Shows
# what clang-tidy says only of a file that it complains of, and fails if there is one.
set -uo pipefail
here=$(dirname "$0")
printf '%s\n' "$@" | xargs -d '\n' -n 1 -P "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" sh -c '
  "$0" clang-tidy -p build/release --quiet --extra-arg=-Wno-unknown-warning-option \
    --extra-arg=-Wno-unused-command-line-argument "$1"
  status=$?
  echo "$1"
  exit $status' "$here/quietly.sh" | {
  done=0
  while IFS= read -r file; do echo "[$((++done))/$#] Checked $file"; done
}
exit "${PIPESTATUS[1]}"
