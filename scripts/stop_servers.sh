#!/usr/bin/env bash
# Stops each PostgreSQL server whose data directory lies in the given folder, as an immediate
# shutdown, and removes the folder with all that is in it.
#
# Whoever runs as a data directory's owner can write what lies in it, and a number that a crashed
# server left may belong to another process by now. So a lock file counts only if it is a regular
# file of the directory's owner, and the process that it names is signalled only if it is that
# directory's postmaster: a postgres of that owner, working in that very directory. Nothing here
# waits without a bound.
set -u
folder=${1:?which folder}

# Whether process $1 is a postgres of account $2 whose working directory is the one with device and
# inode $3.
serves() {
  [[ $(stat -c %u -- "/proc/$1" 2>/dev/null) == "$2" &&
    $(stat -L -c %d:%i -- "/proc/$1/cwd" 2>/dev/null) == "$3" &&
    $(readlink -- "/proc/$1/exe" 2>/dev/null) == */postgres ]]
}

for lock in "$folder"/*/postmaster.pid; do
  data=${lock%/postmaster.pid}
  [[ -d $data && ! -L $data && -f $lock && ! -L $lock ]] || continue
  owner=$(stat -c %u -- "$data") && place=$(stat -c %d:%i -- "$data") || continue
  [[ $(stat -c %u -- "$lock") == "$owner" ]] || continue
  # It may have become something else since: a pipe that nobody writes to, or a file without end.
  pid=$(timeout -s KILL 1 head -c 32 -- "$lock" 2>/dev/null)
  pid=${pid%%$'\n'*}
  [[ $pid =~ ^[1-9][0-9]{0,9}$ ]] && serves "$pid" "$owner" "$place" || continue
  kill -QUIT "$pid" 2>/dev/null || continue
  for _ in {1..50}; do serves "$pid" "$owner" "$place" || break; sleep 0.1; done
done
rm -rf -- "$folder"
