#!/usr/bin/env bash
# Puts the checks of the C# pattern into a folder with the libraries of the build in the given
# folder beside them, as a user deploys a program, and runs them there with no LD_LIBRARY_PATH: with
# both libraries they pass, and with either missing Mono names vdbSwig alone, while its log of
# libraries tells which one it is.
set -uo pipefail
here=$(dirname "$0")
lib=$(realpath "$1")/lib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mcs -warnaserror -codepage:utf8 -out:"$work/Checks.exe" \
  "$here/../../examples/dotnet/Interop.cs" "$here/InteropChecks.cs" || exit 1
unset LD_LIBRARY_PATH

# What is beside the program, and what the log must say of the library beside it.
declare -A cases=(
  ["libvdbSwig.so libvdb.so"]=""
  ["libvdbSwig.so"]="'$work/libvdbSwig.so': 'libvdb.so: cannot open shared object file"
  ["libvdb.so"]="'$work/libvdbSwig.so': '$work/libvdbSwig.so: cannot open shared object file"
)
failed=0
for beside in "${!cases[@]}"; do
  rm -f "$work"/*.so
  for file in $beside; do cp "$lib/$file" "$work"; done
  shown=$(cd "$work" && MONO_LOG_LEVEL=debug MONO_LOG_MASK=dll mono Checks.exe 2>&1)
  status=$?
  expected=${cases[$beside]}
  if [[ -z $expected ]]; then
    ((status == 0)) && continue
  elif ((status != 0)) && [[ $shown == *"DllNotFoundException: vdbSwig "* && $shown == *"$expected"* ]]; then
    continue
  fi
  echo "With $beside beside the program, it ended with status $status, and showed:" >&2
  grep -v '^Mono: ' <<<"$shown" >&2
  [[ -z $expected ]] || echo "where its log should say: $expected" >&2
  failed=1
done
exit "$failed"
