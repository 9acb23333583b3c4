#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing. A package may be followed by the
# programs that the commands run from it, as `package=program,program`: each must then be on PATH.
set -euo pipefail

packages=()
programs=()  # each as program=package
for argument in "$@"; do
  packages+=("${argument%%=*}")
  [[ $argument == *=* ]] || continue
  IFS=, read -r -a named <<<"${argument#*=}"
  for program in "${named[@]}"; do programs+=("$program=${argument%%=*}"); done
done

# Installed or not, a package may not have put its programs where PATH leads.
check_programs() {
  local program failed=0
  for program in ${programs[@]+"${programs[@]}"}; do
    command -v "${program%%=*}" >/dev/null && continue
    echo "Missing from PATH: ${program%%=*}, which the Debian package ${program#*=} installs" >&2
    failed=1
  done
  return "$failed"
}

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "Not a Debian system. Make sure that the equivalents of these are installed:" \
    "${packages[*]}" >&2
  check_programs
  exit
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed* ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get --yes)
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
      echo "Missing: ${missing[*]}. Without sudo, an administrator must install them, as root:" >&2
      echo "apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    apt=(sudo "${apt[@]}")
  fi

  echo "Installing ${missing[*]}"
  quietly=$(dirname "$0")/quietly.sh
  "$quietly" "${apt[@]}" update
  "$quietly" "${apt[@]}" install --no-install-recommends "${missing[@]}"
fi
check_programs
