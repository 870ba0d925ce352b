#!/usr/bin/python3
"""Measures kovirda-data's spreadsheets beside what a user would pick instead, LibreOffice Calc:

  - export of N records (default 1,000,000) to .xlsx and to .ods, against Calc converting the
    CSV of the same records to the same format (`soffice --headless --convert-to`), in the same
    run; the goal is at most a fifth of Calc's time;
  - import of those .xlsx and .ods files into an empty folder (the sync included);
  - peak resident memory (VmHWM, from GNU time) of each export and import: at most 64 MiB, of 10
    records as of N; of the imports of N records, at most 16 MiB;
  - each import against its parse floor (bench/sheet_parse_floor.cpp): the sheet parts (the
    .xlsx worksheets, the .ods content.xml) inflated with libzip and parsed by expat, namespaces
    resolved as the readers resolve them, with handlers that do nothing: the goal is at most
    twice it. Beside it, the same parts inflated alone (`unzip -p FILE PART > /dev/null`);
  - each export against deflating the same XML (`gzip -6` of the parts `unzip -p` gives): the
    goal is at most twice it.

Calc starts slowly and converts a million rows in minutes, so it runs once a format; our
commands take the median of --runs. Benchmarks, not tests: a figure past its goal is reported.

Usage: bench/spreadsheet_bench.py [--binary build/kovirda-data] [--records N] [--runs N]
                                  [--write-doc]
"""

import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import data_tool_bench as bench  # noqa: E402  (its made-up people and its timed runs)
import floor_programs  # noqa: E402
import perf_doc  # noqa: E402

MEMORY_GOAL_KIB = 64 * 1024


def sheet_parts(workbook):
    """The parts of `workbook` that hold its rows: an .xlsx file's worksheets, an .ods file's
    content.xml."""
    if workbook.endswith(".ods"):
        return ["content.xml"]
    with zipfile.ZipFile(workbook) as archive:
        return sorted((name for name in archive.namelist() if re.fullmatch(r"xl/worksheets/sheet\d+\.xml", name)),
                      key=lambda name: int(re.search(r"\d+", name).group()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "kovirda-data"))
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--write-doc", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if not shutil.which("soffice"):
        raise SystemExit("spreadsheet_bench.py: needs LibreOffice Calc (scripts/install-deps.sh)")
    load_before = perf_doc.load_average()
    big = f"{args.records:,}"
    work = tempfile.mkdtemp(prefix="kovirda-sheet-bench-", dir=os.path.join(ROOT, "build"))
    figures = {}

    def note(key, value):
        figures.setdefault(key, []).append(value)

    parse_floor = floor_programs.program("sheet_parse_floor")
    try:
        records = bench.make_records(args.records)
        for label, count in (("10", 10), (big, args.records)):
            folder = bench.fresh_folder(work, f"data-{count}")
            with open(os.path.join(folder, "adatok.dat"), "wb") as out:
                out.write(records[:count * 212])
        del records
        source = os.path.join(work, f"data-{args.records}")
        with open(os.path.join(source, "people.csv"), "wb") as out:
            bench.run([binary, "export"], stdout=out, cwd=source)
        for _ in range(args.runs):
            for label, count in (("10", 10), (big, args.records)):
                folder = os.path.join(work, f"data-{count}")
                for extension in ("xlsx", "ods"):
                    seconds, peak = bench.run([binary, "export", "--output", f"out.{extension}"], cwd=folder)
                    note(f"export {extension} {label}", seconds)
                    note(f"export {extension} {label} mem", peak)
                    target = bench.fresh_folder(work, "import")
                    seconds, peak = bench.run([binary, "import", os.path.join(folder, f"out.{extension}")],
                                              cwd=target)
                    note(f"import {extension} {label}", seconds)
                    note(f"import {extension} {label} mem", peak)
                    if os.path.getsize(os.path.join(target, "adatok.dat")) != count * 212:
                        raise SystemExit(f"the .{extension} import did not append every row")
                    if count == args.records:
                        workbook = os.path.join(folder, f"out.{extension}")
                        parts = sheet_parts(workbook)
                        note(f"parse floor {extension}", bench.run([parse_floor, workbook, *parts])[0])
                        note(f"unzip {extension}", bench.run(["unzip", "-p", workbook, *parts])[0])
                        parts = os.path.join(work, f"parts.{extension}.xml")
                        with open(parts, "wb") as out:
                            bench.run(["unzip", "-p", workbook], stdout=out)
                        with open(parts, "rb") as xml:
                            note(f"gzip {extension}", bench.run(["gzip", "-6", "-c"], stdin=xml)[0])
                        os.remove(parts)
        for extension in ("xlsx", "ods"):
            outdir = bench.fresh_folder(work, f"calc-{extension}")
            seconds, _ = bench.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
                                    "--infilter=CSV:44,34,76,1", "--convert-to", extension, "--outdir", outdir,
                                    os.path.join(source, "people.csv")], cwd=work)
            if not os.path.exists(os.path.join(outdir, f"people.{extension}")):
                raise SystemExit(f"Calc wrote no .{extension}")
            note(f"calc {extension}", seconds)
        fs = bench.file_system(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    m = {key: statistics.median(values) for key, values in figures.items()}
    seconds = lambda s: f"{s:.2f} s"  # noqa: E731
    mib = lambda kib: f"{kib / 1024:.1f} MiB"  # noqa: E731
    rows = []

    def row(what, measured, yardstick, ratio, goal):
        met = "" if goal is None else ("yes" if ratio <= goal else "**no**")
        aim = "" if goal is None else f"≤ {goal:g}"
        rows.append(f"| {what} | {measured} | {yardstick} | {ratio:.2f} | {aim} | {met} |")

    for extension in ("xlsx", "ods"):
        calc = m[f"calc {extension}"]
        row(f"Export of {big} records to .{extension} vs Calc converting their CSV to .{extension}",
            seconds(m[f"export {extension} {big}"]), seconds(calc), m[f"export {extension} {big}"] / calc, 0.2)
        row(f"Import of that .{extension} (the sync included) vs the same conversion by Calc",
            seconds(m[f"import {extension} {big}"]), seconds(calc), m[f"import {extension} {big}"] / calc, 0.2)
    for extension in ("xlsx", "ods"):
        what = "its worksheets" if extension == "xlsx" else "its content.xml"
        row(f"Import of that .{extension} vs its parse floor: {what} inflated and parsed by expat with "
            "handlers that do nothing", seconds(m[f"import {extension} {big}"]),
            seconds(m[f"parse floor {extension}"]), m[f"import {extension} {big}"] / m[f"parse floor {extension}"], 2)
        row(f"Import of that .{extension} vs inflating {what} alone (`unzip -p FILE PART`)",
            seconds(m[f"import {extension} {big}"]), seconds(m[f"unzip {extension}"]),
            m[f"import {extension} {big}"] / m[f"unzip {extension}"], None)
        row(f"Export to .{extension} vs deflating its XML (`gzip -6`)", seconds(m[f"export {extension} {big}"]),
            seconds(m[f"gzip {extension}"]), m[f"export {extension} {big}"] / m[f"gzip {extension}"], 2)
        kib = m[f"import {extension} {big} mem"]
        row(f"Peak memory of the .{extension} import of {big} records vs 16 MiB", mib(kib), "16 MiB",
            kib / (16 * 1024), 1)
    for command in ("export", "import"):
        for extension in ("xlsx", "ods"):
            for label in ("10", big):
                kib = m[f"{command} {extension} {label} mem"]
                row(f"Peak memory of the .{extension} {command} of {label} records vs 64 MiB", mib(kib),
                    "64 MiB", kib / MEMORY_GOAL_KIB, 1)
    report = (f"Measured on {time.strftime('%Y-%m-%d', time.gmtime())} with `bench/spreadsheet_bench.py` "
              f"({perf_doc.machine()}; files in {fs}; load average before the run: {load_before}); "
              f"our commands the median of {args.runs} runs, Calc one run a format.\n\n"
              "| Measure | Measured | Yardstick | Ratio | Goal | Met |\n"
              "|---|---|---|---|---|---|\n" + "\n".join(rows))
    print(report)
    if args.write_doc:
        perf_doc.write_section("spreadsheet-bench", report)


if __name__ == "__main__":
    main()
