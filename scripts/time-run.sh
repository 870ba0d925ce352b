#!/usr/bin/env bash
# Measures ./run as a newcomer meets it: clones the repository afresh into a temporary folder,
# starts a private X server, and times ./run there from its start to the program's window on the
# screen. The packages are taken as installed (./run then only checks for them); the clone is not
# timed. Prints the seconds, the machine and its load.
#
# Usage: scripts/time-run.sh [REVISION]   (default: HEAD; uncommitted changes are not in a clone)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
revision=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")
set -m  # each background job in a process group of its own, so that it can be ended whole

for tool in git Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "time-run.sh: $tool is missing; run scripts/install-deps.sh run test" >&2; exit 1; }
done

work=$(mktemp -d -t kovirda-time-run-XXXXXX)
xvfb_pid= run_pid=
cleanup() {
  [[ -z $run_pid ]] || kill -- "-$run_pid" 2>/dev/null || true
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git clone --quiet --no-local "$root" "$work/clone"
git -C "$work/clone" checkout --quiet --detach "$revision"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "time-run.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
mkdir "$work/folder"
started=$(date +%s.%N)
(cd "$work/folder" && exec "$work/clone/run") >"$work/run.log" 2>&1 &
run_pid=$!
deadline=$((SECONDS + 1800))
until xwininfo -name Kovirda 2>/dev/null | grep -q IsViewable; do
  if ! kill -0 "$run_pid" 2>/dev/null || ((SECONDS > deadline)); then
    echo "time-run.sh: ./run ended or took too long without showing the window:" >&2
    cat "$work/run.log" >&2
    exit 1
  fi
  sleep 0.05
done
ended=$(date +%s.%N)

[[ -f "$work/folder/adatok.dat" ]] || { echo "time-run.sh: the program did not start in the folder" >&2; exit 1; }
machine="$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "./run, fresh clone of ${revision:0:12} to the window: $(awk "BEGIN { printf \"%.1f\", $ended - $started }") s" \
  "($machine; load average before: $load_before)"
