#!/usr/bin/env bash
# Builds the Debian package kovirda_VERSION_ARCH.deb with dpkg-buildpackage and prints its path as
# the last line.
#
# The tree as git knows it (tracked files and new ones not ignored, without build folders) is
# copied into BUILD_DIR/source/kovirda; everything but debian/ is packed as the upstream tarball
# (kovirda_UPSTREAM.orig.tar.xz, the same bytes every time), and the copy is built with
# `dpkg-buildpackage -us -uc`: the source package (.dsc, the tarball and .debian.tar.xz) and the
# binary packages (the programs and their -dbgsym), with the .buildinfo and .changes files. They
# are moved into OUTPUT_FOLDER. debian/ says how.
#
# Usage: scripts/package.sh [--build-dir DIR] [OUTPUT_FOLDER]
#   --build-dir DIR  where to build (default: build-deb/)
#   OUTPUT_FOLDER    where the packages go (default: the build folder)
# DEB_BUILD_OPTIONS is passed on; without a parallel= in it, the build compiles on two cores.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-deb"
output=
while (($#)); do
  case "$1" in
    --build-dir) build=$(realpath -m "${2:?--build-dir needs a folder}"); shift ;;
    -h | --help) sed -n '2,15p' "${BASH_SOURCE[0]}" | cut -c3-; exit 0 ;;
    -*) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    *) [[ -z $output ]] || { echo "package.sh: one output folder only" >&2; exit 2; }
       output=$(realpath -m "$1") ;;
  esac
  shift
done
output=${output:-$build}
umask 022

for tool in git dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing; run scripts/install-deps.sh run test" >&2; exit 1; }
done

# A fresh copy, so that nothing in the developer's build folders reaches the package.
work="$build/source"
rm -rf "$work"
mkdir -p "$work/kovirda"
mapfile -d '' listed < <(git -C "$root" ls-files -z --cached --others --exclude-standard)
files=()
for file in "${listed[@]}"; do
  if [[ -e $root/$file || -L $root/$file ]]; then  # not one deleted but not yet committed
    files+=("$file")
  fi
done
((${#files[@]})) || { echo "package.sh: git lists no file in $root" >&2; exit 1; }
printf '%s\0' "${files[@]}" | tar -C "$root" --null --no-recursion -T - -cf - \
  | tar -C "$work/kovirda" -xf -

# The upstream tarball, from the upstream files alone, in a fixed order with fixed owners and
# times, so that two builds of one tree make the same tarball. Its version must be the one the
# source names in CMakeLists.txt, which the programs report.
version=$(cd "$work/kovirda" && dpkg-parsechangelog -SVersion)
upstream=${version#*:}
upstream=${upstream%-*}
[[ $upstream != "$version" ]] || { echo "package.sh: debian/changelog names no Debian revision: $version" >&2; exit 1; }
grep -q "^project(Kovirda VERSION $upstream " "$work/kovirda/CMakeLists.txt" || {
  echo "package.sh: debian/changelog's upstream version $upstream is not the one CMakeLists.txt names" >&2; exit 1; }
mapfile -d '' upstream_files < <(printf '%s\0' "${files[@]}" | grep -zv '^debian/' | LC_ALL=C sort -z)
printf 'kovirda/%s\0' "${upstream_files[@]}" \
  | tar -C "$work" --transform "s,^kovirda/,kovirda-$upstream/,S" --null --no-recursion -T - \
        --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$(cd "$work/kovirda" && dpkg-parsechangelog -STimestamp)" -cf - \
  | xz -T1 -c > "$work/kovirda_$upstream.orig.tar.xz"

if [[ " ${DEB_BUILD_OPTIONS:-} " != *" parallel="* ]]; then
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=2"
fi
(cd "$work/kovirda" && dpkg-buildpackage -us -uc) >&2

changes=("$work"/kovirda_*.changes)
[[ -f ${changes[0]} ]] || { echo "package.sh: dpkg-buildpackage left no .changes file" >&2; exit 1; }
mkdir -p "$output"
deb=
# The .changes file lists every file the build made, the .dsc and .buildinfo among them.
for file in $(awk '/^Files:/ { listing = 1; next } /^[^ ]/ { listing = 0 } listing { print $5 }' "${changes[0]}") \
            "$(basename "${changes[0]}")"; do
  mv -f "$work/$file" "$output/"
  [[ $file == kovirda_*.deb ]] && deb="$output/$file"
done
[[ -n $deb ]] || { echo "package.sh: no kovirda package was built" >&2; exit 1; }
echo "$deb"
