#!/usr/bin/env bash
# Stops each PostgreSQL server whose data directory lies in the given folder, as an immediate
# shutdown, and removes the folder with all that is in it.
set -u
folder=$1
for lock in "$folder"/*/postmaster.pid; do
  pid=$(head -n 1 "$lock" 2>/dev/null) && [[ $pid =~ ^[0-9]+$ ]] || continue
  kill -QUIT "$pid" 2>/dev/null || continue
  for _ in {1..50}; do [[ -e $lock ]] && sleep 0.1; done
done
rm -rf "$folder"
