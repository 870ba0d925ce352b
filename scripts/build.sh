#!/usr/bin/env bash
# Configures and builds the program and its tests into build/. Options go to CMake after the
# defaults, so they win: -DKOVIRDA_BUILD_TESTS=OFF (as ./run passes) builds the program alone.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVIRDA_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$root/build" --parallel "$(nproc)"
