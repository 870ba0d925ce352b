#!/usr/bin/env python3
"""Counts the system calls each command of the real program makes on "adatok.dat".

Runs the program under strace on the X display in $DISPLAY, presses its buttons with xdotool as a
person would, and gives each call on the data file to the command whose press came before it.
Prints one markdown row per command and checks: "Következő" and "Előző" read exactly one record,
"Kiírás" and "Módosítás" write exactly one record (212 bytes) in one call, and no command reads
or writes more than one record. Exits 1 when a check fails.

Usage: syscall_check.py KOVIRDA_BINARY FORM_LAYOUT_HEADER [--json FILE]
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

RECORD_SIZE = 212
TRACED = "read,write,pread64,pwrite64,readv,writev,preadv,pwritev,lseek,fstat,newfstatat,statx," \
         "openat,close,ftruncate,fsync,fdatasync"
READS = {"read", "pread64", "readv", "preadv"}
WRITES = {"write", "pwrite64", "writev", "pwritev"}

# (caption, button, what the check expects: reads and writes of exactly one record, or none)
SEQUENCE = [
    ("Következő", "Button2", {"read": 1, "write": 0}),
    ("Előző", "Button3", {"read": 1, "write": 0}),
    ("Módosítás", "Button7", {"read": 0, "write": 1}),
    ("Kiírás", "Button4", {"read": 0, "write": 1}),
    ("Törlés", "Button5", {"read": 0, "write": 0}),
    ("Új adat", "Button1", {"read": 0, "write": 0}),
    ("Kilépés", "Button6", {"read": 0, "write": 0}),
]


def short_string(text, capacity):
    data = text.encode("cp1250")
    return bytes([len(data)]) + data.ljust(capacity, b"\0")


def record(name, city, address, phone, salary):
    data = (short_string(name, 50) + short_string(city, 80) + short_string(address, 50)
            + short_string(phone, 20) + struct.pack("<i", salary) + b"\x01\0\0\0")
    assert len(data) == RECORD_SIZE
    return data


def button_centres(header):
    """Where each button's designed rectangle has its centre, from the program's control table."""
    pattern = re.compile(r'\{"(Button\d)",\s*ControlKind::Button,\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)')
    with open(header, encoding="utf-8") as f:
        return {m[1]: (int(m[2]) + int(m[4]) // 2, int(m[3]) + int(m[5]) // 2)
                for m in pattern.finditer(f.read())}


def wait_quiet(log, settle=0.4, limit=15.0):
    """Waits until the program has done nothing traced for `settle` seconds."""
    start = time.time()
    size, since = -1, time.time()
    while time.time() - start < limit:
        now_size = os.path.getsize(log) if os.path.exists(log) else 0
        if now_size != size:
            size, since = now_size, time.time()
        elif time.time() - since >= settle:
            return
        time.sleep(0.05)


CALL = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")


def data_file_calls(log):
    """(time, name, bytes) of each call on the data file, joining calls strace split in two."""
    pending = {}
    calls = []
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            unfinished = re.match(r"^(\d+)\s+(\d+\.\d+)\s+(.*) <unfinished \.\.\.>$", line)
            if unfinished:
                pending[unfinished[1]] = (unfinished[2], unfinished[3])
                continue
            resumed = re.match(r"^(\d+)\s+\d+\.\d+\s+<\.\.\. \w+ resumed>(.*)$", line)
            if resumed and resumed[1] in pending:
                stamp, head = pending.pop(resumed[1])
                line = f"{resumed[1]} {stamp} {head}{resumed[2]}"
            m = CALL.match(line)
            if not m or "adatok.dat>" not in line and "adatok.dat\"" not in line:
                continue
            name, result = m[3], int(m[5])
            size = result if name in READS | WRITES and result > 0 else 0
            calls.append((float(m[2]), name, size))
    return calls


def describe(calls):
    counts = {}
    for _, name, size in calls:
        key = f"{name} {size} B" if name in READS | WRITES else name
        counts[key] = counts.get(key, 0) + 1
    return ", ".join(f"{n}× {k}" for k, n in counts.items()) or "none"


def main():
    binary, header = sys.argv[1], sys.argv[2]
    json_out = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--json" else None
    centres = button_centres(header)
    work = tempfile.mkdtemp(prefix="kovirda-strace-")
    log = os.path.join(work, "strace.log")
    data = os.path.join(work, "adatok.dat")
    with open(data, "wb") as f:
        f.write(record("Kovács Éva", "Győr", "Szőlő utca 12.", "+36 96 123 456", 412500))
        f.write(record("Nagy Ödön", "Pécs", "Fő tér 1.", "+36 72 555 010", 380000))
        f.write(record("Tóth Ilona", "Eger", "Dobó utca 3.", "+36 36 222 333", 299000))

    program = subprocess.Popen(
        ["strace", "-f", "-ttt", "-y", "-e", f"trace={TRACED}", "-o", log, binary],
        cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    marks = []
    try:
        found = subprocess.run(["timeout", "60", "xdotool", "search", "--sync", "--onlyvisible",
                                "--name", "^Kovirda$"], capture_output=True, text=True)
        if found.returncode != 0:
            raise RuntimeError("the window did not appear")
        window = found.stdout.split()[0]
        wait_quiet(log)
        marks.append(("Start-up", 0.0))
        for caption, button, _ in SEQUENCE:
            x, y = centres[button]
            marks.append((caption, time.time()))
            subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                            "click", "1"], check=True)
            time.sleep(0.2)
            wait_quiet(log)
        program.wait(timeout=30)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()

    calls = data_file_calls(log)
    size = os.path.getsize(data)
    shutil.rmtree(work, ignore_errors=True)
    if program.returncode != 0:
        failures.append(f"the program ended with {program.returncode} after Kilépés")
    if size != 4 * RECORD_SIZE:
        failures.append(f"the file holds {size} bytes after one Kiírás on three records")

    rows = []
    expectations = {"Start-up": {"read": 1, "write": 0}}
    expectations.update({caption: expect for caption, _, expect in SEQUENCE})
    for i, (caption, begin) in enumerate(marks):
        end = marks[i + 1][1] if i + 1 < len(marks) else float("inf")
        mine = [c for c in calls if begin <= c[0] < end]
        reads = [s for _, n, s in mine if n in READS]
        writes = [s for _, n, s in mine if n in WRITES]
        expect = expectations[caption]
        ok = (len(reads) == expect["read"] and len(writes) == expect["write"]
              and all(s == RECORD_SIZE for s in reads + writes))
        if not ok:
            failures.append(f"{caption}: {describe(mine)}")
        rows.append({"command": caption, "calls": describe(mine), "reads": len(reads),
                     "bytes_read": sum(reads), "writes": len(writes),
                     "bytes_written": sum(writes), "ok": ok})

    print("| Command | System calls on adatok.dat | Reads (bytes) | Writes (bytes) | Check |")
    print("|---|---|---|---|---|")
    for r in rows:
        print(f"| {r['command']} | {r['calls']} | {r['reads']} ({r['bytes_read']}) | "
              f"{r['writes']} ({r['bytes_written']}) | {'ok' if r['ok'] else 'FAIL'} |")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if json_out:
        with open(json_out, "w", encoding="utf-8") as f:
            json.dump({"rows": rows, "failures": failures}, f, ensure_ascii=False, indent=1)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
