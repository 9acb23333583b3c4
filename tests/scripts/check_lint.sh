#!/usr/bin/env bash
# Runs scripts/lint.sh with a pretend clang-tidy that complains of one file of five, limited to two
# at a time: it must show a line of progress for each file, that complaint and nothing else that
# clang-tidy says, run no more than two at once, and fail.
set -uo pipefail
lint=$(realpath "$(dirname "$0")/../../scripts/lint.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/running"
cat >"$work/bin/clang-tidy" <<TIDY
#!/bin/sh
for file; do :; done  # the last argument
touch "$work/running/\$file"
ls "$work/running" | wc -l >>"$work/at_once"
echo "Checking \$file"
sleep 0.3
rm "$work/running/\$file"
[ "\$file" != bad.cpp ] || { echo "bad.cpp:1:1: warning: a complaint"; exit 1; }
TIDY
chmod 755 "$work/bin/clang-tidy"

shown=$(PATH="$work/bin:$PATH" CMAKE_BUILD_PARALLEL_LEVEL=2 "$lint" a.cpp b.cpp bad.cpp d.cpp e.cpp 2>&1)
status=$?
progress=$(grep '^\[' <<<"$shown" | sed 's/ Checked.*//' | sort)
at_once=$(sort -n "$work/at_once" | tail -1)

failed=0
complain() { echo "$1" >&2; failed=1; }
((status != 0)) || complain "A complaint did not fail the lint"
[[ $progress == $'[1/5]\n[2/5]\n[3/5]\n[4/5]\n[5/5]' ]] || complain "Progress shown: $progress"
[[ $(grep -v '^\[' <<<"$shown") == $'Checking bad.cpp\nbad.cpp:1:1: warning: a complaint' ]] ||
  complain "Output shown: $shown"
[[ $at_once == 2 ]] || complain "Ran $at_once at once where the limit is 2"
exit "$failed"
