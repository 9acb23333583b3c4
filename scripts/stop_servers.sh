#!/usr/bin/env bash
# Stops each PostgreSQL server whose data directory lies in the given folder, as an immediate
# shutdown, ends every other process that the stand-in started there, and removes the folder with
# all that is in it.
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

# What is left of the programs that the stand-in ran is known by where it works, not by its name
# or by its session: each runs in its data directory, as the owner of that directory, and what it
# starts works there too, in sessions of its own, as the server's shell of pg_ctl does. Such a
# program may wait without end on what its owner controls, such as a pipe in the place of a file
# that it opens. So every process that works in the folder, as the owner of the directory where it
# works, is killed; a process of any other account that has merely entered the folder is not. A
# number read here may belong to another process by the time of the signal only if the one read
# ended in the few microseconds between.
if root=$(realpath -e -- "$folder" 2>/dev/null); then
  for _ in {1..50}; do
    left=()
    while IFS= read -r -d '' process && IFS= read -r -d '' where; do
      [[ $where == "$root" || $where == "$root"/* ]] || continue
      user=$(stat -c %u -- "$process" 2>/dev/null) &&
        [[ $(stat -L -c %u -- "$process/cwd" 2>/dev/null) == "$user" ]] &&
        left+=("${process#/proc/}")
    done < <(find /proc/[1-9]*/cwd -maxdepth 0 -printf '%h\0%l\0' 2>/dev/null)
    ((${#left[@]})) || break
    kill -KILL "${left[@]}" 2>/dev/null
    sleep 0.1
  done
fi
rm -rf -- "$folder"
