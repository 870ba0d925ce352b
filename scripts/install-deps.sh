#!/usr/bin/env bash
# Installs the Debian packages of the named lists that are not installed yet.
#   scripts/install-deps.sh run        what building and running the program takes (./run)
#   scripts/install-deps.sh run test   that and what the tests and developer scripts take (./test)
#   scripts/install-deps.sh            every list
# A list is scripts/packages-NAME.txt: one package a line, # starts a comment. A package named
# twice across the lists asked for is an error: each belongs to one place. With the test list
# come the Node packages of tests/package-lock.json, into tests/node_modules (see below).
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

# What installed packages provide counts as installed: a Node.js from elsewhere than Debian
# provides npm and conflicts with Debian's, which apt would then fail to install.
provided=" $(dpkg-query -W -f='${db:Status-Status} ${Provides}\n' 2>/dev/null |
  sed -n 's/^installed //p' | tr ',' '\n' | sed 's/(.*//; s/[[:space:]]//g' | tr '\n' ' ') "
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" || $provided == *" $pkg "* ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi

# The tests' Node packages (ical.js), exactly as tests/package-lock.json pins them, into
# tests/node_modules, which git ignores. A copy of the lock there marks the install done, so that
# later runs need no network.
if [[ " ${lists[*]} " == *" test "* ]]; then
  tests=$(cd "$here/../tests" && pwd)
  if ! cmp -s "$tests/package-lock.json" "$tests/node_modules/.installed-lock.json"; then
    echo "Installing the tests' Node packages: tests/package-lock.json"
    (cd "$tests" && npm ci --no-audit --no-fund --ignore-scripts)
    cp "$tests/package-lock.json" "$tests/node_modules/.installed-lock.json"
  fi
fi
