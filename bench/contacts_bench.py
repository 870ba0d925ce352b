#!/usr/bin/python3
"""Measures kovirda-data's find and vCard export over N (default 1,000,000) records, beside what a
user would do instead:

  - `kovirda-data find WORD` (to a file, so tab-separated) against `grep -c WORD` over the same
    records' CSV export, the quickest look-up a user has without the tool, its count written to
    a file (to /dev/null GNU grep stops at the first match); goal: at most 2x in CPU time;
  - `find` of one word and of two against sqlite3's LIKE over the same rows in a table, the
    four texts searched, each result written to a file;
  - the same `find` against the floor: reading the data file, as find reads it, with `dd`;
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
WORDS = ("Kovács", "Béla")


def like(words):
    """sqlite3's query of the rows holding every word in some text, as find has it."""
    texts = ("name", "city", "address", "phone")
    return ("SELECT * FROM people WHERE " +
            " AND ".join("(" + " OR ".join(f"{t} LIKE '%{w}%'" for t in texts) + ")" for w in words) + ";")


def timed(argv, cwd, output=os.devnull):
    """Runs argv, its standard output to the file `output`; returns its wall-clock and its CPU
    seconds (user and system), the latter steadier on a busy machine."""
    started = time.perf_counter()
    with open(os.path.join(cwd, output), "wb") as out:
        process = subprocess.Popen(argv, cwd=cwd, stdout=out, env={**os.environ, "LC_ALL": "C.UTF-8"})
        _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit(f"{argv} exited {process.returncode}")
    return time.perf_counter() - started, usage.ru_utime + usage.ru_stime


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
        subprocess.run(["sqlite3", "people.db"], cwd=work, check=True, input=(
            "CREATE TABLE people (name TEXT, city TEXT, address TEXT, phone TEXT, salary INTEGER);\n"
            ".import --csv --skip 1 export.csv people\n").encode())
        commands = {
            "find": [program, "find", WORD],
            "grep -c": ["grep", "-c", WORD, "export.csv"],
            "find 2": [program, "find", *WORDS],
            "sqlite": ["sqlite3", "people.db", like([WORD])],
            "sqlite 2": ["sqlite3", "people.db", like(WORDS)],
            "read": ["dd", "if=adatok.dat", "of=/dev/null", f"bs={512 * 212}", "status=none"],
            "export vcf": [program, "export", "--format", "vcf"],
            "export csv": [program, "export"],
        }
        times = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, argv in commands.items():
                times[name].append(timed(argv, work, os.devnull if name.startswith(("read", "export")) else
                                         name.replace(" ", "_") + ".out"))
        with open(os.path.join(work, "grep_-c.out"), encoding="utf-8") as counted:
            found = {"grep -c": int(counted.read())}
        for name in ("find", "find 2", "sqlite", "sqlite 2"):
            with open(os.path.join(work, name.replace(" ", "_") + ".out"), encoding="utf-8") as rows:
                found[name] = sum(1 for _ in rows) - (1 if name.startswith("find") else 0)
        median = {name: statistics.median(wall for wall, _ in values) for name, values in times.items()}
        cpu = {name: statistics.median(used for _, used in values) for name, values in times.items()}
    print(f"{args.records:,} records, median of {args.runs} runs; wall-clock, then CPU in brackets")
    print("Rows found: " + ", ".join(f"{name} {count:,}" for name, count in found.items()) +
          " (sqlite3's LIKE folds the case of ASCII letters only, grep folds none)")
    print("| What | Ours (ms) | Beside (ms) | Ratio | Goal |")
    print("|---|---|---|---|---|")
    for label, ours, beside, goal in (
            (f"`find {WORD}` vs `grep -c {WORD}` over the CSV export", "find", "grep -c", 2.0),
            (f"`find {WORD}` vs sqlite3 `LIKE` in the four texts", "find", "sqlite", None),
            (f"`find {' '.join(WORDS)}` vs sqlite3 `LIKE` of both words", "find 2", "sqlite 2", None),
            # The floor: the data file read as find reads it, 512 records a call, and nothing done.
            (f"`find {WORD}` vs reading the data file (`dd`, 512 records a read)", "find", "read", None),
            ("`export --format vcf` vs CSV export", "export vcf", "export csv", 1.5)):
        ratio = median[ours] / median[beside]
        cpu_ratio = cpu[ours] / max(cpu[beside], 1e-3)
        verdict = "—" if goal is None else f"≤ {goal} in CPU ({'met' if cpu_ratio <= goal else 'MISSED'})"
        print(f"| {label} | {median[ours] * 1000:.0f} ({cpu[ours] * 1000:.0f}) | "
              f"{median[beside] * 1000:.0f} ({cpu[beside] * 1000:.0f}) | {ratio:.2f} "
              f"({cpu_ratio:.2f}) | {verdict} |")


if __name__ == "__main__":
    main()
