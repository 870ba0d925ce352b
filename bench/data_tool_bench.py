#!/usr/bin/python3
"""Measures kovirda-data beside what a user would pick instead, sqlite3, and beside the disk.

  - import of 10, 1,000 and N (default 1,000,000) rows of CSV into an empty folder (the sync
    included) against sqlite3's `.import` of the same CSV into a fresh database with a
    five-column table;
  - export of 10 and N records to /dev/null against `sqlite3 -csv` selecting the same rows from
    that table;
  - the import of N rows against its journaled floor (bench/journaled_floor.cpp): the bytes the
    import's journal writes, in writes of the same size, synced and named, then the records
    written to the data file and synced, with the same sync calls, as strace shows the import
    making them: every record reaches the disk twice by design, and the floor does that and no
    more;
  - the import of N rows against a bare write of the same bytes to a new file on the same file
    system followed by one fdatasync (`dd conv=fdatasync`), the floor without a journal;
  - the replace of N other records by those N rows against the same floor;
  - the replace of N records by the same N rows, nothing changed, against the same floor;
  - the replace of N other records by those N rows (its backup of the old records included),
    and the replace of the N records by the rows less the sixth (one row deleted in the sheet),
    against sqlite3's `.import` of the N rows;
  - peak resident memory (VmHWM) of the import and the export of 10 and of N, and of the replace;
  - the start (`--version`) against `sqlite3 -version`, and against the program made to map at
    its start the libraries its spreadsheet module brings (preloaded), as it did when it linked
    them.

Every command runs in turn with the others, each run in a fresh folder; the tables give medians.
Peak memory comes from GNU time. Benchmarks, not tests: a figure past its goal is reported.

Usage: bench/data_tool_bench.py [--binary build/kovirda-data] [--records N] [--runs N]
                                [--write-doc]
"""

import argparse
import os
import random
import shutil
import statistics
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import floor_programs  # noqa: E402
import perf_doc  # noqa: E402
import record_bytes as rb  # noqa: E402  (the tests' byte-by-byte record builder)

FIRST = ["Ödön", "Béla", "Cecília", "Zsófia", "Árpád", "Ágnes", "Gábor", "Erzsébet", "László",
         "Tünde", "István", "Éva", "Ferenc", "Krisztina", "Győző", "Orsolya", "Péter", "Judit"]
LAST = ["Kovács", "Szűcs", "Nagy", "Tóth", "Szabó", "Horváth", "Kiss", "Molnár", "Németh",
        "Farkas", "Balogh", "Papp", "Takács", "Juhász", "Lakatos", "Mészáros", "Oláh", "Simon"]
CITY = ["Budapest", "Győr", "Pécs", "Szeged", "Debrecen", "Miskolc", "Nyíregyháza", "Eger",
        "Kecskemét", "Székesfehérvár", "Szombathely", "Szolnok", "Tatabánya", "Sopron", "Ózd"]
STREET = ["Kossuth Lajos utca", "Petőfi tér", "Árpád út", "Ősz utca", "Tisza krt.", "Fő út",
          "Rákóczi út", "Széchenyi tér", "Dózsa György út", "Béke utca", "Váci út"]
# Starts of each program, taken in turn: one lasts a few milliseconds, and the machine's noise
# moves it by as much as the two programs differ.
START_RUNS = 201
# Imports of 10 and 1,000 rows, each program in turn, for the same reason.
SMALL_RUNS = 31
SQL_TABLE = ("CREATE TABLE adatok (nev TEXT, varos TEXT, cim TEXT, telefon TEXT, "
             "fizetes INTEGER);")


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


def run(argv, stdin=None, stdout=subprocess.DEVNULL, cwd=None, env=None):
    """Runs argv to its end; returns (seconds, peak resident KiB). The peak comes from GNU time,
    a small parent: Linux carries a process's peak across exec, so a child forked from this
    script would report the script's own size."""
    with tempfile.NamedTemporaryFile("r") as peak:
        started = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *argv], stdin=stdin,
                       stdout=stdout, cwd=cwd, env=env, check=True)
        elapsed = time.perf_counter() - started
        return elapsed, int(peak.read().split()[-1])


def fresh_folder(parent, name):
    path = os.path.join(parent, name)
    shutil.rmtree(path, ignore_errors=True)
    os.mkdir(path)
    os.sync()  # what earlier runs left for the disk is not timed in the next one
    return path


def sqlite_import(work, csv):
    """sqlite3's .import of `csv` into a fresh database; returns (seconds, KiB, database)."""
    folder = fresh_folder(work, "sqlite")
    database = os.path.join(folder, "adatok.db")
    script = f"{SQL_TABLE}\n.import --csv --skip 1 {csv} adatok\n"
    with tempfile.TemporaryFile("w+") as commands:
        commands.write(script)
        commands.seek(0)
        seconds, peak = run(["sqlite3", database], stdin=commands)
    return seconds, peak, database


def instructions(argv):
    """The instructions `argv` runs from exec to exit, as callgrind counts them; None without
    valgrind."""
    if not shutil.which("valgrind"):
        return None
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def libraries(path):
    """The shared libraries `path` maps at its start, as ldd lists them."""
    listed = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    return {line.split("=>")[1].split()[0] for line in listed.splitlines()
            if "=>" in line and "/" in line.split("=>")[1]}


def spreadsheet_libraries(binary):
    """What the spreadsheet module beside `binary` brings: the libraries the program would map
    at every start if it linked them itself, as a preload list; None without the module."""
    module = os.path.join(os.path.dirname(binary), "kovirda-data-sheets.so")
    if not os.path.exists(module):
        return None
    return ":".join(sorted(libraries(module) - libraries(binary)))


def journaled_writes(binary, csv, work):
    """What an import of `csv` into an empty folder writes, as strace sees it: (the journal's
    bytes, the size of its largest write, the data file's bytes, the size of its largest write).
    The journal is the nameless file the import makes, then .adatok.dat.journal."""
    target = fresh_folder(work, "traced")
    trace = os.path.join(work, "import.strace")
    subprocess.run(["strace", "-f", "-y", "-e", "trace=write,pwrite64", "-o", trace, binary, "import", csv],
                   cwd=target, stdout=subprocess.DEVNULL, check=True)
    written = {"journal": [], "data": []}
    with open(trace, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            call = re.search(r"(?:write|pwrite64)\(\d+<([^>]*)>.*= (\d+)$", line)
            if not call:
                continue
            path, size = call.group(1), int(call.group(2))
            if path.startswith(target + "/#") or path.endswith("/.adatok.dat.journal"):
                written["journal"].append(size)
            elif path == os.path.join(target, "adatok.dat"):
                written["data"].append(size)
    os.remove(trace)
    if not written["journal"] or not written["data"]:
        raise SystemExit("data_tool_bench.py: strace saw no journal or no records written")
    return (sum(written["journal"]), max(written["journal"]), sum(written["data"]), max(written["data"]))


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
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--write-doc", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if not shutil.which("sqlite3"):
        raise SystemExit("data_tool_bench.py: needs sqlite3 (scripts/install-deps.sh)")
    load_before = perf_doc.load_average()
    sizes = {"10": 10, "1,000": 1000, f"{args.records:,}": args.records}
    big = f"{args.records:,}"

    # In the repository's own file system, as the data file of a user's folder would be.
    work = tempfile.mkdtemp(prefix="kovirda-data-bench-", dir=os.path.join(ROOT, "build"))
    figures = {}

    def note(key, value):
        figures.setdefault(key, []).append(value)

    try:
        data, csv = {}, {}
        records = make_records(args.records)
        for label, count in sizes.items():
            data[label] = os.path.join(work, f"{count}.dat")
            with open(data[label], "wb") as out:
                out.write(records[:count * rb.RECORD_SIZE])
            csv[label] = os.path.join(work, f"{count}.csv")
            with open(csv[label], "wb") as out:
                run([binary, "export", data[label]], stdout=out)
        del records
        deleted = os.path.join(work, "deleted.csv")  # the sixth row deleted in the sheet
        with open(csv[big], "rb") as inp, open(deleted, "wb") as out:
            for number, line in enumerate(inp):
                if number != 6:
                    out.write(line)
        replaced = os.path.join(work, "replaced.dat")  # other people, as many: every record changes
        with open(replaced, "wb") as out:
            out.write(make_records(args.records, seed=2))
        if not shutil.which("strace"):
            raise SystemExit("data_tool_bench.py: needs strace (scripts/install-deps.sh)")
        journaled = journaled_writes(binary, csv[big], work)
        journaled_floor = floor_programs.program("journaled_floor")
        os.sync()
        # The small sizes take milliseconds, which the disk's syncs move by as much as the two
        # programs differ: they are run more often.
        for turn in range(max(args.runs, SMALL_RUNS)):
            for label in sizes:
                if turn >= (args.runs if label == big else SMALL_RUNS):
                    continue
                target = fresh_folder(work, "import")
                seconds, peak = run([binary, "import", csv[label]], cwd=target)
                note(f"import {label}", seconds)
                note(f"import {label} mem", peak)
                if os.path.getsize(os.path.join(target, "adatok.dat")) != os.path.getsize(data[label]):
                    raise SystemExit("the import did not append every row")
                seconds, peak, database = sqlite_import(work, csv[label])
                note(f"sqlite import {label}", seconds)
                if label in ("10", big) and turn < args.runs:
                    seconds, peak = run([binary, "export", data[label]])
                    note(f"export {label}", seconds)
                    note(f"export {label} mem", peak)
                    seconds, _ = run(["sqlite3", "-csv", database, "SELECT * FROM adatok;"])
                    note(f"sqlite export {label}", seconds)
            if turn >= args.runs:
                continue
            target = fresh_folder(work, "replace")
            shutil.copyfile(replaced, os.path.join(target, "adatok.dat"))
            os.sync()
            seconds, peak = run([binary, "replace", "--allow-removal", csv[big]], cwd=target)
            note("replace", seconds)
            note("replace mem", peak)
            if os.path.getsize(os.path.join(target, "adatok.dat")) != os.path.getsize(data[big]):
                raise SystemExit("the replace did not leave every row")
            target = fresh_folder(work, "deleted")
            shutil.copyfile(data[big], os.path.join(target, "adatok.dat"))
            os.sync()
            seconds, peak = run([binary, "replace", deleted], cwd=target)
            note("replace deleted", seconds)
            note("replace deleted mem", peak)
            if os.path.getsize(os.path.join(target, "adatok.dat")) != os.path.getsize(data[big]) - rb.RECORD_SIZE:
                raise SystemExit("the replace did not remove the row deleted")
            # The same rows over the same records, as after a sheet opened and saved unedited.
            target = fresh_folder(work, "unchanged")
            shutil.copyfile(data[big], os.path.join(target, "adatok.dat"))
            os.sync()
            note("replace unchanged", run([binary, "replace", csv[big]], cwd=target)[0])
            target = fresh_folder(work, "floor")
            seconds, _ = run(["dd", f"if={data[big]}", f"of={os.path.join(target, 'bare')}",
                              "bs=1M", "conv=fdatasync", "status=none"])
            note("floor", seconds)
            target = fresh_folder(work, "journaled")
            note("journaled floor", run([journaled_floor, target, *map(str, journaled)])[0])
        preload = spreadsheet_libraries(binary)
        for _ in range(START_RUNS):
            note("start kovirda-data", run([binary, "--version"])[0])
            note("start sqlite3", run(["sqlite3", "-version"])[0])
            if preload:
                note("start linked", run([binary, "--version"], env=dict(os.environ, LD_PRELOAD=preload))[0])
        counted = {"kovirda-data": instructions([binary, "--version"]),
                   "sqlite3": instructions(["sqlite3", "-version"])}
        fs = file_system(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    m = {key: statistics.median(values) for key, values in figures.items()}
    for key in sorted(figures):  # each run's figure, to show how steady they were
        if "mem" not in key:
            print(f"{key}: " + " ".join(f"{v * 1000:.0f}" for v in figures[key]) + " ms",
                  file=sys.stderr)
    ms = lambda s: f"{s * 1000:.0f} ms" if s >= 0.1 else f"{s * 1000:.1f} ms"  # noqa: E731
    mib = lambda kib: f"{kib / 1024:.1f} MiB"  # noqa: E731
    rows = []

    def row(what, measured, yardstick, ratio, goal):
        met = "" if goal is None else ("yes" if ratio <= goal else "**no**")
        aim = "" if goal is None else f"≤ {goal:g}"
        rows.append(f"| {what} | {measured} | {yardstick} | {ratio:.2f} | {aim} | {met} |")

    for label in sizes:
        row(f"Import of {label} rows vs sqlite3 `.import`", ms(m[f"import {label}"]),
            ms(m[f"sqlite import {label}"]), m[f"import {label}"] / m[f"sqlite import {label}"],
            0.6 if label == big else 1)
    row(f"Export of {big} records vs `sqlite3 -csv` SELECT", ms(m[f"export {big}"]),
        ms(m[f"sqlite export {big}"]), m[f"export {big}"] / m[f"sqlite export {big}"], 0.5)
    row("Export of 10 records vs `sqlite3 -csv` SELECT", ms(m["export 10"]),
        ms(m["sqlite export 10"]), m["export 10"] / m["sqlite export 10"], None)
    row("Start and end: `kovirda-data --version` vs `sqlite3 -version`",
        ms(m["start kovirda-data"]), ms(m["start sqlite3"]),
        m["start kovirda-data"] / m["start sqlite3"], 1)
    if counted["kovirda-data"] and counted["sqlite3"]:
        row("Start and end, instructions (callgrind): `kovirda-data --version` vs `sqlite3 -version`",
            f"{counted['kovirda-data'] / 1e6:.2f} M", f"{counted['sqlite3'] / 1e6:.2f} M",
            counted["kovirda-data"] / counted["sqlite3"], 1)
    if "start linked" in m:
        row("Start and end: `kovirda-data --version` vs the same mapping the spreadsheet module's "
            "libraries at its start (preloaded), as when it linked them", ms(m["start kovirda-data"]),
            ms(m["start linked"]), m["start kovirda-data"] / m["start linked"], None)
    row(f"Import of {big} rows vs its journaled floor: the journal's {journaled[0]:,} bytes written "
        f"and synced, then the records' {journaled[2]:,} written and synced, as the import writes them",
        ms(m[f"import {big}"]), ms(m["journaled floor"]), m[f"import {big}"] / m["journaled floor"], 2)
    row(f"Import of {big} rows vs a bare write of its {args.records * rb.RECORD_SIZE:,} bytes "
        "and one fdatasync (no journal)", ms(m[f"import {big}"]), ms(m["floor"]), m[f"import {big}"] / m["floor"],
        None)
    row(f"Replace of {big} records by as many rows vs the same bare write and fdatasync",
        ms(m["replace"]), ms(m["floor"]), m["replace"] / m["floor"], 2.5)
    row(f"Replace of {big} records by the same rows (nothing changed) vs the same bare write and fdatasync",
        ms(m["replace unchanged"]), ms(m["floor"]), m["replace unchanged"] / m["floor"], 2.5)
    row(f"Replace of {big} other records by {big} rows, its backup included, vs sqlite3 `.import` of them",
        ms(m["replace"]), ms(m[f"sqlite import {big}"]), m["replace"] / m[f"sqlite import {big}"], 0.6)
    row(f"Replace of {big} records by the rows less one, its backup included, vs sqlite3 `.import` of "
        f"{big} rows", ms(m["replace deleted"]), ms(m[f"sqlite import {big}"]),
        m["replace deleted"] / m[f"sqlite import {big}"], 0.6)
    for command in ("import", "export"):
        for label in ("10", big):
            kib = m[f"{command} {label} mem"]
            row(f"Peak memory of the {command} of {label} " + ("rows" if command == "import" else "records")
                + " vs 16 MiB", mib(kib), "16 MiB", kib / 16384, 1)
    row(f"Peak memory of the replace of {big} records vs 16 MiB", mib(m["replace mem"]), "16 MiB",
        m["replace mem"] / 16384, 1)
    row(f"Peak memory of the replace of {big} records by the rows less one vs 16 MiB",
        mib(m["replace deleted mem"]), "16 MiB", m["replace deleted mem"] / 16384, 1)
    report = (f"Measured on {time.strftime('%Y-%m-%d', time.gmtime())} with "
              f"`bench/data_tool_bench.py` ({perf_doc.machine()}; files in {fs}; load average "
              f"before the run: {load_before}); medians of {args.runs} runs, {SMALL_RUNS} for the "
              f"imports of 10 and 1,000 rows, {START_RUNS} for the start.\n\n"
              "| Measure | Measured | Yardstick | Ratio | Goal | Met |\n"
              "|---|---|---|---|---|---|\n" + "\n".join(rows))
    print(report)
    if args.write_doc:
        perf_doc.write_section("data-tool-bench", report)


if __name__ == "__main__":
    main()
