#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and runs them all, side by side in one run:
#   - start-up to first paint and peak memory of the program against a bare Qt window with the
#     same controls, and with "adatok.dat" at the record limit against an empty one (on a private
#     X server, scripts/with-xserver.sh);
#   - each command's cost against the raw file calls it needs (Google Benchmark, offscreen), and
#     what one fdatasync costs on the disk under build-bench/;
#   - the system calls each command makes on the data file and its folder (strace, xdotool).
# Prints a markdown table of ratios. Exits non-zero when a command's system calls are not as
# they must be; a ratio over its goal is reported, not failed.
#
# Usage: scripts/bench.sh [--write-doc]
#   --write-doc  also puts the table into docs/performance.md, between its bench markers
# Environment: BENCH_RUNS (start-up runs of each program, default 50),
#              BENCH_CALLGRIND_RUNS (start-ups of each under callgrind, default 2),
#              BENCH_REPETITIONS (repetitions of each command benchmark, default 12)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The whole of it runs on the private X server: this script again, inside scripts/with-xserver.sh.
if [[ -z ${KOVIRDA_BENCH_ON_XSERVER:-} ]]; then
  KOVIRDA_BENCH_ON_XSERVER=1 exec "$root/scripts/with-xserver.sh" "$0" "$@"
fi
unset KOVIRDA_BENCH_ON_XSERVER
build="$root/build-bench"
runs=${BENCH_RUNS:-50}
callgrind_runs=${BENCH_CALLGRIND_RUNS:-2}
repetitions=${BENCH_REPETITIONS:-12}
write_doc=false
[[ "${1:-}" == "--write-doc" ]] && write_doc=true
started=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

for tool in cmake ninja xdotool strace valgrind python3 findmnt; do
  command -v "$tool" >/dev/null || { echo "bench.sh: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

echo "== Building into $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVIRDA_BUILD_BENCH=ON -DKOVIRDA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target kovirda bare_window window_probe command_bench >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/kovirda-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The data files: an empty one, and a sparse one holding records up to the last reachable.
mkdir "$work/empty" "$work/limit"
: >"$work/empty/adatok.dat"
truncate -s $((10129640 * 212)) "$work/limit/adatok.dat"

variants=(kovirda-empty kovirda-limit bare-window)
probe_once() {  # VARIANT [PROBE OPTIONS] [-- WRAPPER...]: one start-up, measured from outside
  local variant=$1 dir=empty program="$build/kovirda"
  shift
  case $variant in
    kovirda-limit) dir=limit ;;
    bare-window) program="$build/bench/bare_window" ;;
  esac
  (cd "$work/$dir" && "$build/bench/window_probe" "$@" "$program" 2>>"$work/probe.log")
}

echo "== Start-up: $runs runs of each of ${variants[*]}, in turn" >&2
for variant in "${variants[@]}"; do probe_once "$variant" -- >/dev/null; done  # warm the caches
for ((round = 0; round < runs; round++)); do
  for ((k = 0; k < ${#variants[@]}; k++)); do  # the order turns each round
    variant=${variants[$(((round + k) % ${#variants[@]}))]}
    echo "$variant $(probe_once "$variant" --)" >>"$work/startup.txt"
  done
done

# Instructions do not depend on what else the machine is doing: the steady figure beside the clock.
echo "== Start-up under callgrind: $callgrind_runs runs of each" >&2
for ((round = 0; round < callgrind_runs; round++)); do
  for variant in "${variants[@]}"; do
    probe_once "$variant" --settle-ms 1000 --timeout-ms 120000 --stop-with-term -- \
      valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" >/dev/null 2>&1
    ir=$(sed -n 's/^summary: //p' "$work/callgrind.out" 2>/dev/null)
    [[ -n "$ir" ]] || { echo "bench.sh: callgrind gave no count for $variant" >&2; exit 1; }
    echo "$variant ir=$ir" >>"$work/callgrind.txt"
    rm -f "$work/callgrind.out"
  done
done

# The writing commands sync: their data file must be on a disk, never in memory (tmpfs), so it
# goes beside the build, on the disk the repository is on, whatever $TMPDIR is.
command_data="$build/command-data"
mkdir -p "$command_data"
fs_type=$(stat -f -c %T "$command_data")
case $fs_type in
  tmpfs|ramfs) echo "bench.sh: $command_data is on $fs_type; the sync figures need a disk" >&2; exit 1 ;;
esac
read -r mount_type mount_source mount_options < <(findmnt -n -o FSTYPE,SOURCE,OPTIONS -T "$command_data")
file_system="$mount_type on $mount_source, mounted $mount_options (findmnt -T; stat -f calls \
it $fs_type), in build-bench/command-data"

echo "== Commands: Google Benchmark, $repetitions repetitions each, in random turn, data on $mount_type" >&2
(cd "$work" && TMPDIR="$command_data" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*=false' \
  "$build/bench/command_bench" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 --benchmark_out="$work/commands.json" --benchmark_out_format=json \
  2>/dev/null >"$work/commands.txt")

echo "== System calls on adatok.dat: strace while xdotool presses every button" >&2
syscalls_ok=0
python3 "$root/bench/syscall_check.py" "$build/kovirda" "$root/ui/form_layout.h" \
  >"$work/syscalls.md" || syscalls_ok=$?

table=$(python3 "$root/bench/bench_report.py" "$work/startup.txt" "$work/callgrind.txt" \
  "$work/commands.json" "$work/syscalls.md" "$file_system")
machine=$(python3 "$root/bench/perf_doc.py" machine)
report="Measured on $(date -u +%Y-%m-%d) with \`scripts/bench.sh\` ($machine; load average before \
the run: $load_before); the run took $(($(date +%s) - started)) s.

$table"
echo
echo "$report"

if $write_doc; then
  python3 "$root/bench/perf_doc.py" write bench <<<"$report"
fi

if [[ $syscalls_ok -ne 0 ]]; then
  echo "bench.sh: a command's system calls on adatok.dat are not as they must be" >&2
  exit 1
fi
