#!/usr/bin/env bash
# Interrupts the given test program as Ctrl-C does, with SIGINT to its whole process group, while
# its test holds a program of the server's blocked on opening a pipe in the place of a file of the
# data directory: `pg_ctl status` on the lock file, and the shell of `pg_ctl start` on the log.
# Once the program and its watchdog are done, nothing that it started may work in its folder.
set -uo pipefail
set -m  # each program that this starts runs in a process group of its own, with SIGINT as it is
tests=$1
test=ServerControl.APipeInThePlaceOfTheLockFileOrOfTheLogHoldsAStartUpOnlySoLong
TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
chmod 755 "$TMPDIR"  # for root, the server runs under another account

# Each process that works in the folder, or worked there before it was removed, as "pid command".
working_in() {
  local process where
  while IFS= read -r -d '' process && IFS= read -r -d '' where; do
    [[ $where == "$1"/* ]] || continue
    echo "${process#/proc/} $(tr '\0' ' ' 2>/dev/null <"$process/cmdline")"
  done < <(find /proc/[1-9]*/cwd -maxdepth 0 -printf '%h\0%l\0' 2>/dev/null)
}

# Whether a program named $2 works in a data directory where a pipe has taken the place of file $1.
blocked() {
  local pid
  for pid in $(working_in "$TMPDIR" | cut -d ' ' -f 1); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$2" && -p /proc/$pid/cwd/$1 ]] && return 0
  done
  return 1
}

failed=0
for held in "postmaster.pid pg_ctl" "vdb.log sh"; do
  "$tests" --gtest_filter="$test" >"$TMPDIR/output" 2>&1 &
  group=$!
  found=0
  for _ in {1..300}; do
    blocked $held && found=1 && break
    sleep 0.1
  done
  sleep 0.5  # from its start to its wait on the pipe
  kill -INT -- "-$group"
  wait "$group"
  for _ in {1..100}; do
    [[ -z $(ls -A "$TMPDIR" | grep -v '^output$') ]] && break
    sleep 0.1
  done
  left=$(working_in "$TMPDIR")
  ((found)) && [[ -z $left ]] && continue
  echo "Interrupted while a pipe held $held up, the test program left:" >&2
  echo "${left:-no such wait; it showed:}" >&2
  [[ -n $left ]] || cat "$TMPDIR/output" >&2
  # What this started, so that a failed check leaves nothing either.
  [[ -z $left ]] || kill -KILL $(cut -d ' ' -f 1 <<<"$left") 2>/dev/null
  failed=1
done
exit "$failed"
