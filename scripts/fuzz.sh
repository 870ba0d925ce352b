#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and fuzzes each target in turn.
#   scripts/fuzz.sh --bounded       25 seconds a target (what ./test runs)
#   scripts/fuzz.sh [--seconds N]   N seconds a target; 600 without the option
#   scripts/fuzz.sh ... TARGET...   only these targets: show_record, salary, import_rows, vcards,
#                                   data_file, xlsx, ods
# Inputs found to be new collect in build-fuzz/corpus/TARGET/, beside the seeds in
# fuzz/corpus/TARGET/. A finding is saved under build-fuzz/findings/TARGET/; the script prints
# it, how to replay it, and exits non-zero.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz"
started=$SECONDS

seconds=600
targets=()
while (($#)); do
  case "$1" in
    --bounded) seconds=25 ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift ;;
    --seconds=*) seconds=${1#*=} ;;
    -h | --help) sed -n '2,8p' "${BASH_SOURCE[0]}" | cut -c3-; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: --seconds wants a positive whole number" >&2; exit 2; }
((${#targets[@]})) || targets=(show_record salary import_rows vcards data_file xlsx ods)

# Each target's own limits: one record is 212 bytes; salary texts past 64 characters only repeat
# spaces, zeros and digits; rows reach past the 98,302 bytes a field keeps; a workbook's parts
# are small sheets, big enough for many rows and cells.
declare -A target_options=(
  [show_record]="-max_len=212"
  [salary]="-max_len=64 -dict=$root/fuzz/salary.dict"
  [import_rows]="-max_len=100000 -dict=$root/fuzz/import_rows.dict"
  [vcards]="-max_len=20000 -dict=$root/fuzz/vcards.dict"
  [data_file]="-max_len=4240"
  [xlsx]="-max_len=20000 -dict=$root/fuzz/xlsx.dict"
  [ods]="-max_len=20000 -dict=$root/fuzz/ods.dict"
)
for target in "${targets[@]}"; do
  [[ -v target_options[$target] ]] || { echo "fuzz.sh: no target $target" >&2; exit 2; }
done

clang=$(command -v clang++-14 || command -v clang++ || true)
[[ -n $clang ]] || { echo "fuzz.sh: needs clang++ and libFuzzer (clang-14, libclang-rt-14-dev)" >&2; exit 1; }
# --fresh: these options alone decide, never a cache left by an earlier configuration.
cmake --fresh -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$clang" -DKOVIRDA_BUILD_FUZZ=ON -DKOVIRDA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Reports name functions and lines when LLVM's symbolizer is at hand (package llvm-14).
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
[[ -z $symbolizer ]] || export ASAN_SYMBOLIZER_PATH="$symbolizer"

# The targets' temporary files: a finding ends a target before it can remove them.
export TMPDIR="$build/tmp"
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"

failed=()
for target in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$target"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$build/logs"
  status=0
  target_started=$SECONDS
  # shellcheck disable=SC2086  # the options are words on purpose
  "$program" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/" ${target_options[$target]} \
    "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target: ${runs:-?} executions in $((SECONDS - target_started)) s (log: ${log#"$root/"})"
  if ((status != 0)); then
    failed+=("$target")
    echo "$target: FAILED (exit status $status)"
    grep -E -m 20 'FINDING|ERROR:|runtime error:|SUMMARY:|deadly signal|Test unit written' "$log" | sed 's/^/  /' || true
    while read -r unit; do
      echo "  replay: $program $unit"
    done < <(sed -n 's/.*Test unit written to //p' "$log")
  fi
done

echo "Fuzzing: $((SECONDS - started)) s in all"
if ((${#failed[@]})); then
  echo "Findings in: ${failed[*]}" >&2
  exit 1
fi
