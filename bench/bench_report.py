#!/usr/bin/env python3
"""Turns the raw results of one scripts/bench.sh run into its markdown table of ratios.

Usage: bench_report.py STARTUP_RESULTS CALLGRIND_RESULTS COMMANDS_JSON SYSCALLS_MARKDOWN FILE_SYSTEM
  STARTUP_RESULTS: lines "VARIANT map_ms=.. expose_ms=.. paint_ms=.. cpu_ms=.. hwm_kb=.." from
    window_probe
  CALLGRIND_RESULTS: lines "VARIANT ir=N", instructions to the painted, idle window
  COMMANDS_JSON: Google Benchmark's JSON output with repetitions
  SYSCALLS_MARKDOWN: the table syscall_check.py printed
  FILE_SYSTEM: a few words on the file system the command benchmarks' data file was on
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


def command_medians(path, clock):
    """Time in microseconds by `clock` ("cpu_time" or "real_time"), median over the repetitions,
    by benchmark name. A benchmark's run name carries "/real_time" or "/manual_time" when it is
    timed by the wall clock: that is left off here."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    times, repetitions = {}, 0
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration" and not b.get("error_occurred"):
            name = b["run_name"].split("/")[0]
            times.setdefault(name, []).append(b[clock] * scale[b["time_unit"]])
        if b.get("error_occurred"):
            raise SystemExit(f"{b['name']}: {b.get('error_message')}")
    for name in times:
        repetitions = max(repetitions, len(times[name]))
    return {name: statistics.median(ts) for name, ts in times.items()}, repetitions


def paired_medians(path):
    """For the benchmarks that time a press beside its raw calls: each per-press counter
    (program_wall_us, raw_cpu_us, ...) as the median over the repetitions, by benchmark name."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    counters = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration" and "program_wall_us" in b:
            name = b["run_name"].split("/")[0]
            for key in ("program_wall_us", "program_cpu_us", "raw_wall_us", "raw_cpu_us"):
                counters.setdefault(name, {}).setdefault(key, []).append(b[key])
    return {name: {key: statistics.median(values) for key, values in keys.items()}
            for name, keys in counters.items()}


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
    commands, repetitions = command_medians(sys.argv[3], "cpu_time")
    wall, _ = command_medians(sys.argv[3], "real_time")
    paired = paired_medians(sys.argv[3])
    append, modify = paired["BM_Append_Paired"], paired["BM_Modify_Paired"]
    with open(sys.argv[4], encoding="utf-8") as f:
        syscalls = f.read().rstrip("\n")
    file_system = sys.argv[5]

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
        # One sentence a line: Markdown joins them into one paragraph, and no line grows long.
        f"Commands on the real window (offscreen), per press, medians of {repetitions} "
        "repetitions taken in random turn; the yardstick is the raw file calls the command must "
        "make plus showing or reading the texts by hand.",
        "The browsing commands are timed in CPU time.",
        "The writing commands wait for the disk (fdatasync) and so do their yardsticks: "
        "each press is timed beside its raw calls on the same file, the two taking turns at "
        "going first, by the wall clock (what the user waits) and by CPU time.",
        f"The data file was on {file_system}.",
        "",
        "| Measure | Measured | Yardstick | Ratio | Goal | Met |",
        "|---|---|---|---|---|---|",
        row("Következő on record 10,000,001 vs pread + 5 setText (CPU)",
            commands["BM_Next_Program"], commands["BM_Next_Raw"], "µs", 1.20, 2),
        row("Következő on record 10,000,001 vs fstat + pread + 5 setText (CPU)",
            commands["BM_Next_Program"], commands["BM_Next_RawSized"], "µs", 1.20, 2),
        row("Előző on record 10,000,001 vs pread + 5 setText (CPU)",
            commands["BM_Previous_Program"], commands["BM_Next_Raw"], "µs", 1.20, 2),
        row("Kiírás (append) vs lock + fstat + pwrite + fdatasync + unlock (wall)",
            append["program_wall_us"], append["raw_wall_us"], "µs", 1.20, 0),
        row("Kiírás (append) vs lock + fstat + pwrite + fdatasync + unlock (CPU)",
            append["program_cpu_us"], append["raw_cpu_us"], "µs", 1.20, 1),
        row("Módosítás vs reading 5 edits + pwrite + fdatasync (wall)",
            modify["program_wall_us"], modify["raw_wall_us"], "µs", 1.20, 0),
        row("Módosítás vs reading 5 edits + pwrite + fdatasync (CPU)",
            modify["program_cpu_us"], modify["raw_cpu_us"], "µs", 1.20, 1),
        f"| (Qt's own share of a press: click() on a button bound to nothing) | "
        f"{commands['BM_Click_Unbound']:.3f} µs | | | | |",
        "",
        f"What the disk costs on its own (the same file system): one fdatasync after a record "
        f"written over in place, as Módosítás does, takes {wall['BM_Sync_Overwrite']:.0f} µs; "
        f"after a record appended, as Kiírás does (the file's new size must reach the disk "
        f"too), {wall['BM_Sync_Append']:.0f} µs. Wall clock, only the fdatasync timed, medians "
        f"of {repetitions} repetitions.",
        "",
        "System calls on adatok.dat and its folder, traced with strace on the real program "
        "driven by xdotool: a start in an empty folder, then every button on a file of three "
        "records. Each command's calls must be exactly these, in this order:",
        "",
        syscalls,
    ]
    print("\n".join(lines))


if __name__ == "__main__":
    main()
