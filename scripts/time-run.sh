#!/usr/bin/env bash
# Measures ./run as a newcomer meets it: clones the repository afresh into a temporary folder,
# and on a private X server (scripts/with-xserver.sh) times ./run there from its start to the
# program's window on the screen. The packages are taken as installed (./run then only checks for
# them); the clone is not timed. Prints the seconds, the machine and its load.
#
# Usage: scripts/time-run.sh [REVISION]   (default: HEAD; uncommitted changes are not in a clone)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The whole of it runs on the private X server: this script again, inside scripts/with-xserver.sh.
if [[ -z ${KOVIRDA_TIME_RUN_ON_XSERVER:-} ]]; then
  KOVIRDA_TIME_RUN_ON_XSERVER=1 exec "$root/scripts/with-xserver.sh" "$0" "$@"
fi
unset KOVIRDA_TIME_RUN_ON_XSERVER
revision=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")
set -m  # each background job in a process group of its own, so that it can be ended whole

for tool in git xwininfo; do
  command -v "$tool" >/dev/null || { echo "time-run.sh: $tool is missing; run scripts/install-deps.sh run test" >&2; exit 1; }
done

work=$(mktemp -d -t kovirda-time-run-XXXXXX)
run_pid=
cleanup() {
  [[ -z $run_pid ]] || kill -- "-$run_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git clone --quiet --no-local "$root" "$work/clone"
git -C "$work/clone" checkout --quiet --detach "$revision"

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
