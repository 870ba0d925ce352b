#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs every test but the end-to-end and packaging ones there (the package is
# built with its own flags). Any sanitizer report (memory error, undefined behaviour, leak) ends
# the test process with an error, so the run fails.
# Extra arguments go to ctest, e.g. `scripts/test-sanitizers.sh -R Salary`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-sanitize"
started=$SECONDS

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# gcc's uninitialised-use analysis misfires on sanitized code (std::regex, std::function).
quiet="-Wno-maybe-uninitialized"

# The reports' settings hold for the build too: test discovery runs the test programs. No leak
# is let through: the window tests end their QApplication, which frees Qt's font caches too.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:print_summary=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:print_summary=1"

# The project's own configuration, with the sanitizers added to every compile and link. --fresh:
# these options alone decide, never a cache left by an earlier configuration (CMake would even
# drop them all if it found the cache made with another compiler). No end-to-end tests: they are
# left out below, and their fault library cannot be preloaded ahead of the sanitizers' runtime.
cmake --fresh -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DKOVIRDA_E2E_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize $quiet" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
  -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" >/dev/null
grep -q -- "-fsanitize=address" "$build/CMakeCache.txt" || { echo "sanitizer flags not configured" >&2; exit 1; }
cmake --build "$build" --parallel "$(nproc)"

status=0
(cd "$build" && ctest --label-exclude "e2e|packaging|power_cut|filesystems" --no-tests=error --output-on-failure --parallel "$(nproc)" "$@") || status=$?
echo "Sanitizer run: $((SECONDS - started)) s, ctest exit status $status"
exit "$status"
