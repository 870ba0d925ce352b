#!/usr/bin/env bash
# Installs the Debian packages of the named lists that are not installed yet.
#   scripts/install-deps.sh run        what building and running the program takes (./run)
#   scripts/install-deps.sh run test   that and what the tests and developer scripts take (./test)
#   scripts/install-deps.sh            every list
# A list is scripts/packages-NAME.txt: one package a line, # starts a comment. A package named
# twice across the lists asked for is an error: each belongs to one place.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

lists=("$@")
((${#lists[@]})) || lists=(run test)
wanted=()
for list in "${lists[@]}"; do
  file="$here/packages-$list.txt"
  [[ -f $file ]] || { echo "install-deps.sh: no package list $list ($file)" >&2; exit 2; }
  mapfile -t -O "${#wanted[@]}" wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$file" | grep -v '^$')
done
twice=$(printf '%s\n' "${wanted[@]}" | sort | uniq -d)
[[ -z $twice ]] || { echo "install-deps.sh: named more than once: $(echo $twice)" >&2; exit 2; }

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
