#!/usr/bin/env python3
"""Turns the raw results of one scripts/bench.sh run into its markdown table of ratios.

Usage: bench_report.py STARTUP_RESULTS CALLGRIND_RESULTS COMMANDS_JSON SYSCALLS_MARKDOWN
  STARTUP_RESULTS: lines "VARIANT map_ms=.. expose_ms=.. paint_ms=.. cpu_ms=.. hwm_kb=.." from
    window_probe
  CALLGRIND_RESULTS: lines "VARIANT ir=N", instructions to the painted, idle window
  COMMANDS_JSON: Google Benchmark's JSON output with repetitions
  SYSCALLS_MARKDOWN: the table syscall_check.py printed
"""

import json
import statistics
import sys


def startup_medians(path):
    runs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            variant, *fields = line.split()
            values = dict(field.split("=") for field in fields)
            runs.setdefault(variant, []).append({k: float(v) for k, v in values.items()})
    medians = {variant: {key: statistics.median(r[key] for r in rs) for key in rs[0]}
               for variant, rs in runs.items()}
    return medians, min(len(rs) for rs in runs.values())


def command_medians(path):
    """CPU time in microseconds, median over the repetitions, by benchmark name."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    times, repetitions = {}, 0
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration" and not b.get("error_occurred"):
            times.setdefault(b["run_name"], []).append(b["cpu_time"] * scale[b["time_unit"]])
        if b.get("error_occurred"):
            raise SystemExit(f"{b['name']}: {b.get('error_message')}")
    for name in times:
        repetitions = max(repetitions, len(times[name]))
    return {name: statistics.median(ts) for name, ts in times.items()}, repetitions


def instructions(path):
    counts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            variant, field = line.split()
            counts.setdefault(variant, []).append(int(field.split("=")[1]))
    return {variant: statistics.median(c) for variant, c in counts.items()}


def row(label, measured, yardstick, unit, goal, digits=1):
    ratio = measured / yardstick
    met = "yes" if ratio <= goal else "**no**"
    return (f"| {label} | {measured:.{digits}f} {unit} | {yardstick:.{digits}f} {unit} | "
            f"{ratio:.2f} | ≤ {goal:.2f} | {met} |")


def main():
    startup, runs = startup_medians(sys.argv[1])
    ir = instructions(sys.argv[2])
    commands, repetitions = command_medians(sys.argv[3])
    with open(sys.argv[4], encoding="utf-8") as f:
        syscalls = f.read().rstrip("\n")

    program, bare, limit = startup["kovirda-empty"], startup["bare-window"], startup["kovirda-limit"]
    mib = 1 / 1024
    lines = [
        f"Start-up under Xvfb, from exec to the window's first paint (wall clock, and CPU time of "
        f"all the program's threads by the time it is painted and idle), and peak resident memory "
        f"(VmHWM) then: medians of {runs} runs of each, taken in turn. Instructions: callgrind, "
        f"exec to the painted, idle window.",
        "",
        "| Measure | Measured | Yardstick | Ratio | Goal | Met |",
        "|---|---|---|---|---|---|",
        row("Start-up, wall: kovirda (empty adatok.dat) vs bare Qt window", program["paint_ms"],
            bare["paint_ms"], "ms", 1.10),
        row("Start-up, CPU: kovirda (empty adatok.dat) vs bare Qt window", program["cpu_ms"],
            bare["cpu_ms"], "ms", 1.10),
        row("Start-up, instructions: kovirda (empty adatok.dat) vs bare Qt window",
            ir["kovirda-empty"] / 1e6, ir["bare-window"] / 1e6, "M", 1.10, 2),
        row("Peak memory: kovirda (empty adatok.dat) vs bare Qt window", program["hwm_kb"] * mib,
            bare["hwm_kb"] * mib, "MiB", 1.05, 2),
        row("Start-up, wall: adatok.dat at the record limit vs empty", limit["paint_ms"],
            program["paint_ms"], "ms", 1.05),
        row("Start-up, CPU: adatok.dat at the record limit vs empty", limit["cpu_ms"],
            program["cpu_ms"], "ms", 1.05),
        row("Start-up, instructions: adatok.dat at the record limit vs empty",
            ir["kovirda-limit"] / 1e6, ir["kovirda-empty"] / 1e6, "M", 1.05, 2),
        row("Peak memory: adatok.dat at the record limit vs empty", limit["hwm_kb"] * mib,
            program["hwm_kb"] * mib, "MiB", 1.05, 2),
        "",
        f"Commands on the real window (offscreen), CPU time per press, medians of {repetitions} "
        "repetitions taken in random turn; the yardstick is the raw file call plus showing the "
        "texts by hand.",
        "",
        "| Measure | Measured | Yardstick | Ratio | Goal | Met |",
        "|---|---|---|---|---|---|",
        row("Következő on record 10,000,001 vs pread + 5 setText", commands["BM_Next_Program"],
            commands["BM_Next_Raw"], "µs", 1.20, 2),
        row("Következő on record 10,000,001 vs fstat + pread + 5 setText",
            commands["BM_Next_Program"], commands["BM_Next_RawSized"], "µs", 1.20, 2),
        row("Előző on record 10,000,001 vs pread + 5 setText", commands["BM_Previous_Program"],
            commands["BM_Next_Raw"], "µs", 1.20, 2),
        row("Kiírás (append) vs fstat + pwrite", commands["BM_Append_Program"],
            commands["BM_Append_Raw"], "µs", 1.20, 2),
        row("Módosítás vs reading 5 edits + pwrite", commands["BM_Modify_Program"],
            commands["BM_Modify_Raw"], "µs", 1.20, 2),
        f"| (Qt's own share of a press: click() on a button bound to nothing) | "
        f"{commands['BM_Click_Unbound']:.3f} µs | | | | |",
        "",
        "System calls on adatok.dat, counted with strace on the real program driven by xdotool "
        "(a file of three records):",
        "",
        syscalls,
    ]
    print("\n".join(lines))


if __name__ == "__main__":
    main()
