#!/usr/bin/env bash
# Runs the C# example against the build in the given folder, and checks what it prints and that it
# leaves neither a file nor a server behind.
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
