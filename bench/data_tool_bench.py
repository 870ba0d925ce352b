#!/usr/bin/python3
"""Measures kovirda-data on this machine: export and import of a large data file against a tiny
one (peak memory) and against the raw file calls (time).

  - export of N records (default 1,000,000) to /dev/null: its peak resident memory against the
    export of 10 records, and its throughput against `cat FILE > /dev/null` on the same file,
    read from the page cache;
  - import of the N rows that export wrote, from a file into an empty folder (the sync
    included): its peak memory against importing 10 rows, and its time against the export of
    the same records.

Runs alternate between the measures; the table gives medians. Peak memory is the child's
peak resident memory (VmHWM) as GNU time reports it. Benchmarks, not tests: a ratio past its goal is reported.

Usage: bench/data_tool_bench.py [--binary build/kovirda-data] [--records N] [--runs N]
                                [--write-doc]
"""

import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import record_bytes as rb  # noqa: E402  (the tests' byte-by-byte record builder)

DOC = os.path.join(ROOT, "docs", "performance.md")
BEGIN, END = "<!-- data-tool-bench:begin -->", "<!-- data-tool-bench:end -->"

FIRST = ["Ödön", "Béla", "Cecília", "Zsófia", "Árpád", "Ágnes", "Gábor", "Erzsébet", "László",
         "Tünde", "István", "Éva", "Ferenc", "Krisztina", "Győző", "Orsolya", "Péter", "Judit"]
LAST = ["Kovács", "Szűcs", "Nagy", "Tóth", "Szabó", "Horváth", "Kiss", "Molnár", "Németh",
        "Farkas", "Balogh", "Papp", "Takács", "Juhász", "Lakatos", "Mészáros", "Oláh", "Simon"]
CITY = ["Budapest", "Győr", "Pécs", "Szeged", "Debrecen", "Miskolc", "Nyíregyháza", "Eger",
        "Kecskemét", "Székesfehérvár", "Szombathely", "Szolnok", "Tatabánya", "Sopron", "Ózd"]
STREET = ["Kossuth Lajos utca", "Petőfi tér", "Árpád út", "Ősz utca", "Tisza krt.", "Fő út",
          "Rákóczi út", "Széchenyi tér", "Dózsa György út", "Béke utca", "Váci út"]


def make_records(count, seed=1):
    """`count` records of made-up people, built byte by byte as the tests build them."""
    pick = random.Random(seed)
    pool = []
    for _ in range(min(count, 50_000)):
        name = f"{pick.choice(LAST)} {pick.choice(FIRST)}"
        address = f"{pick.choice(STREET)} {pick.randint(1, 199)}."
        if pick.random() < 0.4:
            address += f" {pick.randint(1, 9)}/{pick.randint(1, 40)}"
        phone = f"+36 {pick.randint(1, 99)} {pick.randint(100, 999)} {pick.randint(1000, 9999)}"
        pool.append(rb.compose(name=name, city=pick.choice(CITY), address=address, phone=phone,
                               salary=pick.randint(-50_000, 2_000_000)))
    return b"".join(pool[i % len(pool)] for i in range(count))


def run(argv, stdout=subprocess.DEVNULL, cwd=None):
    """Runs argv to its end; returns (seconds, peak resident KiB). The peak comes from GNU time,
    a small parent: Linux carries a process's peak across exec, so a child forked from this
    script would report the script's own size."""
    with tempfile.NamedTemporaryFile("r") as peak:
        started = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *argv], stdout=stdout,
                       cwd=cwd, check=True)
        elapsed = time.perf_counter() - started
        return elapsed, int(peak.read().split()[-1])


def fresh_folder(parent, name):
    path = os.path.join(parent, name)
    shutil.rmtree(path, ignore_errors=True)
    os.mkdir(path)
    return path


def machine():
    cores = os.cpu_count()
    model = "unknown processor"
    with open("/proc/cpuinfo", encoding="utf-8") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as info:
        total = int(info.readline().split()[1]) / 1048576
    return f"{cores} cores, {model}, {total:.1f} GiB memory"


def file_system(path):
    found = ("?", "?")
    with open("/proc/mounts", encoding="utf-8") as mounts:
        best = ""
        for line in mounts:
            device, point, kind = line.split()[:3]
            if path.startswith(point) and len(point) >= len(best):
                best, found = point, (kind, device)
    return f"{found[0]} on {found[1]}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "kovirda-data"))
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--write-doc", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    load_before = open("/proc/loadavg", encoding="utf-8").read().split()[:3]

    work = tempfile.mkdtemp(prefix="kovirda-data-bench-")
    try:
        big, small = os.path.join(work, "big.dat"), os.path.join(work, "small.dat")
        data = make_records(args.records)
        with open(big, "wb") as out:
            out.write(data)
        with open(small, "wb") as out:
            out.write(data[:10 * rb.RECORD_SIZE])
        del data
        csv = {}
        for name, path in (("big", big), ("small", small)):
            csv[name] = os.path.join(work, f"{name}.csv")
            with open(csv[name], "wb") as out:
                run([binary, "export", path], stdout=out)

        figures = {key: [] for key in ("cat", "export", "export_mem", "export_small_mem",
                                       "import", "import_mem", "import_small_mem")}
        run(["cat", big])  # into the page cache
        os.sync()  # the files just written go to the disk now, not during a timed run
        for _ in range(args.runs):
            figures["cat"].append(run(["cat", big])[0])
            seconds, peak = run([binary, "export", big])
            figures["export"].append(seconds)
            figures["export_mem"].append(peak)
            figures["export_small_mem"].append(run([binary, "export", small])[1])
            target = fresh_folder(work, "import")
            os.sync()  # what the runs before left for the disk (a freed 212 MB file) is not timed here
            seconds, peak = run([binary, "import", csv["big"], "adatok.dat"], cwd=target)
            figures["import"].append(seconds)
            figures["import_mem"].append(peak)
            if os.path.getsize(os.path.join(target, "adatok.dat")) != os.path.getsize(big):
                raise SystemExit("the import did not append every row")
            target = fresh_folder(work, "import")
            figures["import_small_mem"].append(
                run([binary, "import", csv["small"], "adatok.dat"], cwd=target)[1])
        fs = file_system(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    m = {key: statistics.median(values) for key, values in figures.items()}
    for key in ("cat", "export", "import"):  # each run's time, to show how steady they were
        print(f"{key}: " + " ".join(f"{v * 1000:.0f}" for v in figures[key]) + " ms", file=sys.stderr)
    n = f"{args.records:,}"
    mib = lambda kib: f"{kib / 1024:.2f} MiB"  # noqa: E731
    ms = lambda s: f"{s * 1000:.0f} ms"  # noqa: E731
    rows = [
        (f"Peak memory: export of {n} records vs of 10", mib(m["export_mem"]),
         mib(m["export_small_mem"]), m["export_mem"] / m["export_small_mem"], "≤ 1.05", True),
        (f"Throughput: export of {n} records vs cat of the same file (time of cat / time of export)",
         ms(m["export"]), ms(m["cat"]), m["cat"] / m["export"], "≥ 0.25", False),
        (f"Peak memory: import of {n} rows vs of 10", mib(m["import_mem"]),
         mib(m["import_small_mem"]), m["import_mem"] / m["import_small_mem"], "≤ 1.05", True),
        (f"Time: import of {n} rows vs export of the same records", ms(m["import"]),
         ms(m["export"]), m["import"] / m["export"], "≤ 5", True),
    ]
    goal = {"≤ 1.05": 1.05, "≥ 0.25": 0.25, "≤ 5": 5.0}
    lines = ["| Measure | Measured | Yardstick | Ratio | Goal | Met |", "|---|---|---|---|---|---|"]
    for what, measured, yardstick, ratio, aim, at_most in rows:
        met = ratio <= goal[aim] if at_most else ratio >= goal[aim]
        lines.append(f"| {what} | {measured} | {yardstick} | {ratio:.2f} | {aim} | "
                     f"{'yes' if met else '**no**'} |")
    report = (f"Measured on {time.strftime('%Y-%m-%d', time.gmtime())} with "
              f"`bench/data_tool_bench.py` ({machine()}; files in {fs}; load average before the "
              f"run: {' '.join(load_before)}); medians of {args.runs} runs.\n\n" + "\n".join(lines))
    print(report)
    if args.write_doc:
        text = open(DOC, encoding="utf-8").read()
        head, rest = text.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        with open(DOC, "w", encoding="utf-8") as doc:
            doc.write(f"{head}{BEGIN}\n{report}\n{END}{tail}")
        print(f"data_tool_bench.py: wrote the table into {DOC}", file=sys.stderr)


if __name__ == "__main__":
    main()
