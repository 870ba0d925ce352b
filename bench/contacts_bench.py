#!/usr/bin/python3
"""Measures kovirda-data's find and vCard export over N (default 1,000,000) records, beside what a
user would do instead:

  - `kovirda-data find WORD` (to /dev/null, so tab-separated) against `grep -c WORD` over the
    same records' CSV export, the quickest look-up a user has without the tool; goal: at most 2x;
  - `kovirda-data export --format vcf` against the CSV export of the same file, both to
    /dev/null; goal: at most 1.5x.

Each command runs in turn with the others; the table gives medians. A benchmark, not a test: a
figure past its goal is reported, not failed.

Usage: bench/contacts_bench.py [--binary build/kovirda-data] [--records N] [--runs N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import data_tool_bench  # noqa: E402  (its made-up people)

WORD = "Kovács"


def timed(argv, cwd, status=0):
    started = time.perf_counter()
    completed = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, env={**os.environ, "LC_ALL": "C.UTF-8"})
    if completed.returncode != status:
        raise SystemExit(f"{argv} exited {completed.returncode}")
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/kovirda-data")
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    program = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory(prefix="kovirda-contacts-bench-") as work:
        with open(os.path.join(work, "adatok.dat"), "wb") as out:
            out.write(data_tool_bench.make_records(args.records))
        with open(os.path.join(work, "export.csv"), "wb") as out:
            subprocess.run([program, "export"], cwd=work, stdout=out, check=True)
        commands = {
            "find": [program, "find", WORD],
            "grep -c": ["grep", "-c", WORD, "export.csv"],
            "export vcf": [program, "export", "--format", "vcf"],
            "export csv": [program, "export"],
        }
        times = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, argv in commands.items():
                times[name].append(timed(argv, work))
        median = {name: statistics.median(values) for name, values in times.items()}
    print(f"{args.records:,} records, median of {args.runs} runs")
    print("| What | Ours (ms) | Beside (ms) | Ratio | Goal |")
    print("|---|---|---|---|---|")
    for label, ours, beside, goal in (
            (f"`find {WORD}` vs `grep -c {WORD}` over the CSV export", "find", "grep -c", 2.0),
            ("`export --format vcf` vs CSV export", "export vcf", "export csv", 1.5)):
        ratio = median[ours] / median[beside]
        verdict = "met" if ratio <= goal else "MISSED"
        print(f"| {label} | {median[ours] * 1000:.0f} | {median[beside] * 1000:.0f} | {ratio:.2f} | "
              f"≤ {goal} ({verdict}) |")


if __name__ == "__main__":
    main()
