#!/usr/bin/env bash
# Runs the C# example against the build in the given folder, and checks what it prints and that it
# leaves neither a file nor a server behind. With either library missing, it must say which one,
# and where it is looked for.
set -euo pipefail
here=$(dirname "$0")
unset "${!PG@}"  # libpq's settings of this machine, and its password file
export PGPASSFILE=/nonexistent/.pgpass

TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
chmod 755 "$TMPDIR"  # for root, the server runs under another account

output=$("$here/../../examples/dotnet/run.sh" "$1")
sed -E 's/(port|PostgreSQL) [0-9.]+$/\1 N/' <<<"$output" | diff -u "$here/expected_output.txt" -

if [[ -n $(ls -A "$TMPDIR") ]]; then
  echo "The demo left files behind:" "$TMPDIR"/* >&2
  exit 1
fi
port=$(sed -nE 's/.* on port ([0-9]+)$/\1/p' <<<"$output")
if (: <"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "The demo left its server running on port $port" >&2
  exit 1
fi

# Each library alone on LD_LIBRARY_PATH, and what loading libvdbSwig.so says then.
libraries=$TMPDIR/lib
mkdir "$libraries"
declare -A cases=(
  [libvdb.so]="Loading libvdbSwig.so fails: libvdbSwig.so: cannot open shared object file"
  [libvdbSwig.so]="Loading $libraries/libvdbSwig.so fails: libvdb.so: cannot open shared object file"
)
where="Mono looks for libvdbSwig.so beside the program ($(realpath "$1/bin")), on LD_LIBRARY_PATH \
($libraries) and in the system's folders"
for alone in "${!cases[@]}"; do
  rm -f "$libraries"/*
  cp "$1/lib/$alone" "$libraries"
  status=0
  shown=$(LD_LIBRARY_PATH=$libraries mono "$1/bin/Demo.exe" 2>&1) || status=$?
  [[ $status == 1 && $shown == "The demo failed: DllNotFoundException: vdbSwig "* &&
    $shown == *"${cases[$alone]}"* && $shown == *"$where"* ]] && continue
  echo "With only $alone, the demo ended with status $status, and showed:" >&2
  echo "$shown" >&2
  echo "where it should say: ${cases[$alone]}" >&2
  echo "and: $where" >&2
  exit 1
done
