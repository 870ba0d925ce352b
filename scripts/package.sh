#!/usr/bin/env bash
# Builds the Debian package kovirda_VERSION_ARCH.deb and prints its path as the last line.
#
# The programs are built with Debian's build flags (dpkg-buildflags, with every hardening option),
# without the tests, for the prefix /usr. The package holds what `cmake --install` lays down, with
# the programs stripped and the manual pages compressed, plus the copyright file (the licence from
# LICENSE) and the changelog from scripts/deb/. Its dependencies come from the binaries
# (dpkg-shlibdeps), its control file from scripts/deb/control (dpkg-gencontrol).
#
# Usage: scripts/package.sh [--build-dir DIR] [OUTPUT_FOLDER]
#   --build-dir DIR  where to build (default: build-deb/)
#   OUTPUT_FOLDER    where the package goes (default: the build folder)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-deb"
output=
while (($#)); do
  case "$1" in
    --build-dir) build=$(realpath -m "${2:?--build-dir needs a folder}"); shift ;;
    -h | --help) sed -n '2,12p' "${BASH_SOURCE[0]}" | cut -c3-; exit 0 ;;
    -*) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    *) [[ -z $output ]] || { echo "package.sh: one output folder only" >&2; exit 2; }
       output=$(realpath -m "$1") ;;
  esac
  shift
done
output=${output:-$build}
umask 022

for tool in cmake ninja dpkg-buildflags dpkg-shlibdeps dpkg-gencontrol dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing; run scripts/install-deps.sh run test" >&2; exit 1; }
done

changelog="$root/scripts/deb/changelog"
version=$(dpkg-parsechangelog -l "$changelog" -SVersion)
# File dates in the package: the release's, so that two builds give the same package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -STimestamp)
export SOURCE_DATE_EPOCH

# Build flags are taken in the source folder: the debug paths they map are relative to it.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# --fresh: these options alone decide. Build type None: the flags above and nothing else. No
# run path: the libraries are the system's.
cmake --fresh -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX=/usr -DKOVIRDA_BUILD_TESTS=OFF -DCMAKE_SKIP_INSTALL_RPATH=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" --parallel "$(nproc)" >&2

project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [[ $project_version != "$version" ]]; then
  echo "package.sh: scripts/deb/changelog is at $version, but CMakeLists.txt at $project_version" >&2
  exit 1
fi

# The dpkg tools work on a debian/ folder: the control file, the changelog and the package tree.
work="$build/package"
rm -rf "$work"
mkdir -p "$work/debian"
cp "$root/scripts/deb/control" "$changelog" "$work/debian/"
tree="$work/debian/kovirda"
DESTDIR="$tree" cmake --install "$build" >/dev/null

doc="$tree/usr/share/doc/kovirda"
mkdir -p "$doc"
{
  cat "$root/scripts/deb/copyright.in"
  echo
  echo "License: MIT"
  # The licence's terms, from the permission notice on, as a paragraph of the copyright file.
  sed -n '/^Permission is hereby granted/,$p' "$root/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"
gzip -9n <"$changelog" >"$doc/changelog.gz"
find "$tree/usr/share/man" -type f -name '*.[1-9]' -exec gzip -9n {} +

cd "$work"
mapfile -t binaries < <(find debian/kovirda -type f -perm -u+x -exec sh -c \
  'head -c 4 "$1" | grep -q "ELF"' sh {} \; -print | sort)
((${#binaries[@]})) || { echo "package.sh: no programs were installed" >&2; exit 1; }
# As Debian strips programs: no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note "${binaries[@]}"
mkdir -p "$tree/DEBIAN"  # marks the package's root for the dpkg tools
dpkg-shlibdeps -Tdebian/kovirda.substvars "${binaries[@]}"
dpkg-gencontrol -pkovirda -Tdebian/kovirda.substvars -Pdebian/kovirda
(cd "$tree" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z \
  | xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
chmod 644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"

find "$tree" -newermt "@$SOURCE_DATE_EPOCH" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
mkdir -p "$output"
deb="$output/kovirda_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >&2
echo "$deb"
