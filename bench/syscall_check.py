#!/usr/bin/env python3
"""Lists the system calls each command of the real program makes on "adatok.dat" and its folder.

Runs the program under strace on the X display in $DISPLAY, presses its buttons with xdotool as a
person would, and gives each call on the data file (or on a descriptor of its folder) to the
command whose press came before it. Two runs: a start in an empty folder, which must create the
file private and make its name durable, and a file of three records on which every button is
pressed once. Each command's calls must be exactly the ones listed in EXPECTED, in that order:
so "Kiírás" takes the append lock, looks once for an interrupted import's journal, counts, writes
one record, syncs and lets go of the lock; "Módosítás" looks for the journal, writes one record
and syncs under the same lock; no command reads or writes more than one record.
Prints one markdown row per command and exits 1 when a check fails.

Usage: syscall_check.py KOVIRDA_BINARY FORM_LAYOUT_HEADER [--json FILE]
"""

import json
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

RECORD_SIZE = 212
TRACED = "read,write,pread64,pwrite64,readv,writev,preadv,pwritev,lseek,fstat,newfstatat,statx," \
         "openat,close,ftruncate,fsync,fdatasync,fcntl,fchmod,fchmodat,flock"
READS = {"read", "pread64", "readv", "preadv"}
WRITES = {"write", "pwrite64", "writev", "pwritev"}
# How glibc asks a descriptor's size, by version: one name in the table.
SIZE_ASKS = {"fstat", "newfstatat", "statx"}

LOCK = "fcntl F_OFD_SETLK F_WRLCK"  # tried without waiting: the window waits in its own loop
UNLOCK = "fcntl F_OFD_SETLK F_UNLCK"
# The window says it has the file open, for as long as it does: a shared lock on a byte past any
# file, which a replace must take before it changes the records the window shows.
WINDOW_OPEN = "fcntl F_OFD_SETLKW F_RDLCK"
ONE_READ = f"pread64 {RECORD_SIZE} B"
ONE_WRITE = f"pwrite64 {RECORD_SIZE} B"
JOURNAL_LOOK = "fstatat (journal)"  # one look for .adatok.dat.journal, which is not there

# Each command's calls on the data file and its folder, in order. The start in an empty folder
# finds no file, creates it (the mode given even though umask only takes bits away: fchmod
# makes it 0600 whatever the umask), syncs the folder once so that the new name survives a
# power cut, and counts the empty file. The file is opened without blocking, seen to be a
# regular file (fstat), and set to block again before anything else.
AS_RECORD_FILE = ["fstat", "fcntl F_GETFL", "fcntl F_SETFL"]
EXPECTED = {
    "Start-up in an empty folder": [
        "openat O_RDWR|O_NONBLOCK|O_CLOEXEC → ENOENT",
        "openat O_RDWR|O_CREAT|O_EXCL|O_NONBLOCK|O_CLOEXEC 0600",
        "fchmod 0600",
        "openat (folder) O_RDONLY|O_CLOEXEC|O_DIRECTORY",
        "fsync (folder)",
        "close (folder)",
        *AS_RECORD_FILE,
        WINDOW_OPEN,
        "fstat",
    ],
    "Kilépés (empty file)": ["close"],
    "Start-up": ["openat O_RDWR|O_NONBLOCK|O_CLOEXEC", *AS_RECORD_FILE, WINDOW_OPEN, "fstat", ONE_READ],
    "Következő": ["fstat", ONE_READ],
    "Előző": [ONE_READ],
    "Módosítás": [LOCK, JOURNAL_LOOK, ONE_WRITE, "fdatasync", UNLOCK],
    "Kiírás": [LOCK, JOURNAL_LOOK, "fstat", ONE_WRITE, "fdatasync", UNLOCK],
    "Törlés": [],
    "Új adat": [],
    "Kilépés": ["close"],
}

# (caption, button) pressed in turn on the file of three records.
SEQUENCE = [
    ("Következő", "Button2"),
    ("Előző", "Button3"),
    ("Módosítás", "Button7"),
    ("Kiírás", "Button4"),
    ("Törlés", "Button5"),
    ("Új adat", "Button1"),
    ("Kilépés", "Button6"),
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


CALL = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)(.*)$")


def on_folder(args, rest, folder):
    """Whether a call works on a descriptor of the folder itself: its first argument, or what an
    openat returned. Not AT_FDCWD, which strace also shows with the folder's path."""
    return re.match(rf"\d+<{re.escape(folder)}>", args) is not None or rest.startswith(f"<{folder}>")


def call_key(name, args, result, rest, folder):
    """The call as EXPECTED names it: what it did, without descriptors and addresses."""
    if name in READS | WRITES:
        return f"{name} {max(result, 0)} B"
    if name in SIZE_ASKS and ".adatok.dat.journal" in args:
        return JOURNAL_LOOK + (" → found" if result == 0 else "")
    if name in SIZE_ASKS:
        return "fstat"
    where = " (folder)" if on_folder(args, rest, folder) else ""
    if name == "fcntl":
        command = args.split(", ")[1]
        kind = re.search(r"l_type=(\w+)", args)
        return f"fcntl {command}" + (f" {kind[1]}" if kind else "")
    if name == "fchmod":
        return f"fchmod {args.split(', ')[-1]}"
    if name == "openat":
        parts = args.split(", ")[2:]
        failed = re.match(r"\s*(E\w+)", rest) if result < 0 else None
        return f"openat{where} {' '.join(parts)}" + (f" → {failed[1]}" if failed else "")
    return name + where


def traced_calls(log, folder):
    """(time, key, bytes read or written) of each call on the data file or on a descriptor of its
    folder, joining calls strace split in two."""
    data_file = f"{folder}/adatok.dat"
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
            if not m:
                continue
            name, args, result, rest = m[3], m[4], int(m[5]), m[6]
            on_data_file = (f"<{data_file}>" in line or '"adatok.dat"' in args
                            or f'"{folder}/.adatok.dat.journal"' in args)
            if not (on_data_file or on_folder(args, rest, folder)):
                continue
            size = result if name in READS | WRITES and result > 0 else 0
            calls.append((float(m[2]), call_key(name, args, result, rest, folder), size))
    return calls


def press_and_trace(binary, centres, work, presses, first_mark):
    """Runs the program under strace in `work`, waits for its window, presses each (caption,
    button) in turn, and returns the calls traced, the marks (caption, time of the press) and
    the program's exit status."""
    log = os.path.join(os.path.dirname(work), f"strace-{os.path.basename(work)}.log")
    program = subprocess.Popen(
        ["strace", "-f", "-ttt", "-y", "-e", f"trace={TRACED}", "-o", log, binary],
        cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    marks = [(first_mark, 0.0)]
    try:
        found = subprocess.run(["timeout", "60", "xdotool", "search", "--sync", "--onlyvisible",
                                "--name", "^Kovirda$"], capture_output=True, text=True)
        if found.returncode != 0:
            raise RuntimeError("the window did not appear")
        window = found.stdout.split()[0]
        wait_quiet(log)
        for caption, button in presses:
            x, y = centres[button]
            marks.append((caption, time.time()))
            subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                            "click", "1"], check=True)
            time.sleep(0.2)
            wait_quiet(log)
        program.wait(timeout=30)
    finally:
        if program.poll() is None:
            # The whole group: strace killed alone would leave the program running, detached.
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
    return traced_calls(log, work), marks, program.returncode


def describe(keys):
    counts = {}
    for key in keys:
        counts[key] = counts.get(key, 0) + 1
    return ", ".join(f"{n}× {k}" for k, n in counts.items()) or "none"


def rows_for(calls, marks, failures):
    rows = []
    for i, (caption, begin) in enumerate(marks):
        end = marks[i + 1][1] if i + 1 < len(marks) else float("inf")
        mine = [c for c in calls if begin <= c[0] < end]
        keys = [k for _, k, _ in mine]
        reads = [s for _, k, s in mine if k.split()[0] in READS]
        writes = [s for _, k, s in mine if k.split()[0] in WRITES]
        ok = keys == EXPECTED[caption]
        if not ok:
            failures.append(f"{caption}: {' → '.join(keys) or 'no calls'}; expected "
                            f"{' → '.join(EXPECTED[caption]) or 'no calls'}")
        rows.append({"command": caption, "calls": " → ".join(keys) or "none",
                     "counts": describe(keys), "reads": len(reads), "bytes_read": sum(reads),
                     "writes": len(writes), "bytes_written": sum(writes), "ok": ok})
    return rows


def main():
    binary, header = os.path.abspath(sys.argv[1]), sys.argv[2]
    json_out = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--json" else None
    centres = button_centres(header)
    # The real path: strace shows descriptors by it.
    root = os.path.realpath(tempfile.mkdtemp(prefix="kovirda-strace-"))
    failures = []
    rows = []
    try:
        # A start in an empty folder, with the usual umask: the file must still be 0600.
        empty = os.path.join(root, "empty")
        os.mkdir(empty)
        calls, marks, status = press_and_trace(binary, centres, empty,
                                               [("Kilépés (empty file)", "Button6")],
                                               "Start-up in an empty folder")
        rows += rows_for(calls, marks, failures)
        made = os.path.join(empty, "adatok.dat")
        if status != 0:
            failures.append(f"the program ended with {status} after Kilépés in an empty folder")
        if not os.path.exists(made):
            failures.append("no adatok.dat was made in the empty folder")
        else:
            mode = stat.S_IMODE(os.stat(made).st_mode)
            if mode != 0o600 or os.path.getsize(made) != 0:
                failures.append(f"the file made is mode {mode:04o}, {os.path.getsize(made)} "
                                "bytes; expected 0600 and empty")

        # Every button once on a file of three records.
        three = os.path.join(root, "three")
        os.mkdir(three)
        data = os.path.join(three, "adatok.dat")
        with open(data, "wb") as f:
            f.write(record("Kovács Éva", "Győr", "Szőlő utca 12.", "+36 96 123 456", 412500))
            f.write(record("Nagy Ödön", "Pécs", "Fő tér 1.", "+36 72 555 010", 380000))
            f.write(record("Tóth Ilona", "Eger", "Dobó utca 3.", "+36 36 222 333", 299000))
        calls, marks, status = press_and_trace(binary, centres, three, SEQUENCE, "Start-up")
        rows += rows_for(calls, marks, failures)
        size = os.path.getsize(data)
        if status != 0:
            failures.append(f"the program ended with {status} after Kilépés")
        if size != 4 * RECORD_SIZE:
            failures.append(f"the file holds {size} bytes after one Kiírás on three records")
    finally:
        shutil.rmtree(root, ignore_errors=True)

    print("| Command | System calls on adatok.dat and its folder, in order | Reads (bytes) | "
          "Writes (bytes) | Check |")
    print("|---|---|---|---|---|")
    for r in rows:
        calls = r["calls"].replace("|", "\\|")  # the flags' bars are no column bars
        print(f"| {r['command']} | {calls} | {r['reads']} ({r['bytes_read']}) | "
              f"{r['writes']} ({r['bytes_written']}) | {'ok' if r['ok'] else 'FAIL'} |")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if json_out:
        with open(json_out, "w", encoding="utf-8") as f:
            json.dump({"rows": rows, "failures": failures}, f, ensure_ascii=False, indent=1)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
