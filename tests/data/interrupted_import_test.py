#!/usr/bin/python3
"""The real kovirda-data stopped in every way an import can be stopped, and fed input meant to
hang it, flood it or reach the terminal: after each, the data file holds all of an import's
records or none of them, and what the user reads is true.

SCRIPT --list names the scenarios; SCRIPT --program PATH [--faultlib PATH] NAME runs one.
"""

import os
import random
import shutil
import signal
import stat
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)
import scenario_runner  # noqa: E402

JOURNAL = ".adatok.dat.journal"
FAULTLIB = None


def rows(count, tag="Sor"):
    return [dt.composed(f"{tag} {i}", "Város", "Utca 1.", str(i), i) for i in range(count)]


def csv_of_rows(records):
    return dt.csv_of(records)


def journal_of(at, records):
    """A committed journal, as an import leaves it when stopped in its append: a header, then the
    records as the data file holds them."""
    return b"KOVIRDA JOURNAL\x02" + struct.pack("<qq", at, len(records)) + b"".join(records)


def start_import(folder, csv_name):
    return subprocess.Popen([dt.PROGRAM, "import", csv_name], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def wait_for_journal(folder, process):
    """True once the import has committed its journal (its append begins); False when it ended
    first."""
    path = os.path.join(folder, JOURNAL)
    while process.poll() is None:
        if os.path.exists(path):
            return True
        time.sleep(0.0005)
    return False


def folder_for_import(work, name, records, csv=None):
    folder = dt.folder_with(work, name, dt.BASE)
    dt.write(os.path.join(folder, "rows.csv"), csv if csv is not None else csv_of_rows(records))
    return folder


def power_cut_leaves_a_journal_the_next_command_finishes(work):
    new = rows(5, "Új")
    other = dt.composed("Más Valaki", "Pécs", "", "9", 9)
    partial = new[0] + bytes(dt.rb.RECORD_SIZE) + new[2][:100]  # a hole and a record cut short
    finished = "kovirda-data: finished an interrupted import of 5 records\n"
    cases = [
        # (what the append left, the next command, its exit status and output)
        ("nothing yet", b"", ("export", "--format", "jsonl"), 0),
        ("a prefix with a hole", partial, ("check",), 0),
        ("every record", b"".join(new), ("check",), 0),
    ]
    for what, tail, command, status in cases:
        folder = dt.folder_with(work, what.replace(" ", "-"), dt.BASE + tail)
        dt.write(os.path.join(folder, JOURNAL), journal_of(1, new))
        result = dt.run(folder, *command)
        dt.check_equal(result.status, status, f"exit status after {what} (stderr {result.err!r})")
        dt.check_equal(result.err, finished.encode(), f"what {command[0]} says after {what}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + b"".join(new),
                       f"the file after {what}")
        dt.check(not os.path.exists(os.path.join(folder, JOURNAL)), f"the journal is left after {what}")

    # An import finds the journal of the one before it, finishes it, then appends its own rows.
    folder = dt.folder_with(work, "import-after", dt.BASE + new[0])
    dt.write(os.path.join(folder, JOURNAL), journal_of(1, new))
    dt.write(os.path.join(folder, "more.csv"), csv_of_rows([other]))
    dt.run(folder, "import", "more.csv").expect(0, out="1\n", err=finished)
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + b"".join(new) + other,
                   "the file after an import that finished another")

    # Someone else's record where the journal's records go: nothing changes, every command
    # says where, and the journal stays for the user to judge.
    folder = dt.folder_with(work, "conflict", dt.BASE + new[0] + other)
    journal = journal_of(1, new)
    dt.write(os.path.join(folder, JOURNAL), journal)
    message = (f"{JOURNAL}: an import of 5 records into adatok.dat was stopped, and records 1 to 5 "
               "now hold other data, so it cannot be finished; nothing was changed. Check the "
               "file, then remove the journal.\n")
    for command in (("check",), ("export",), ("import", "-")):
        dt.run(folder, *command, stdin=dt.HEADER.encode()).expect(2, out="", err=message,
                                                                   what=command[0])
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + new[0] + other,
                   "the file after the conflict")
    dt.check_equal(dt.read(os.path.join(folder, JOURNAL)), journal, "the journal after the conflict")


def kill_during_the_append_leaves_all_or_none(work):
    records = rows(100_000)
    whole = dt.BASE + b"".join(records)
    csv = csv_of_rows(records)
    pick = random.Random(20)
    stopped_in_append = 0
    for attempt in range(24):
        folder = folder_for_import(work, f"run{attempt}", records, csv)
        process = start_import(folder, "rows.csv")
        if wait_for_journal(folder, process):
            time.sleep(pick.uniform(0, 0.03))
        if process.poll() is None:
            process.kill()
            stopped_in_append += 1
        process.communicate()
        check = dt.run(folder, "check")
        data = dt.read(os.path.join(folder, dt.DATA_FILE))
        dt.check(data in (dt.BASE, whole), f"run {attempt}: {len(data)} bytes, neither all nor none")
        dt.check(check.status == 0, f"run {attempt}: check says {check.out!r} {check.err!r}")
        dt.check(not os.path.exists(os.path.join(folder, JOURNAL)), f"run {attempt}: a journal is left")
        shutil.rmtree(folder)
    dt.check(stopped_in_append >= 12, f"only {stopped_in_append} of 24 kills came during the append")


def stop_signals_undo_the_append(work):
    records = rows(200_000)
    csv = csv_of_rows(records)
    undone = 0
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        name = signal.Signals(number).name
        folder = folder_for_import(work, name, records, csv)
        process = start_import(folder, "rows.csv")
        appending = wait_for_journal(folder, process)
        if appending:
            process.send_signal(number)
        out, err = process.communicate(timeout=90)
        data = dt.read(os.path.join(folder, dt.DATA_FILE))
        if process.returncode == 128 + number:
            undone += 1
            dt.check_equal(err.decode(), f"kovirda-data: stopped by {name}; the import was undone "
                           "and nothing was added\n", f"what the import says on {name}")
            dt.check_equal(data, dt.BASE, f"the file after {name}")
        else:  # the signal came after the records were synced: the import stands
            dt.check_equal((process.returncode, out), (0, b"200000\n"), f"the import on a late {name}")
            dt.check_equal(len(data), len(dt.BASE) + 200_000 * dt.rb.RECORD_SIZE, f"the file after {name}")
        dt.check(not os.path.exists(os.path.join(folder, JOURNAL)), f"a journal is left after {name}")
        shutil.rmtree(folder)
    dt.check(undone >= 2, f"only {undone} of 4 signals came during the append")


def a_count_that_cannot_be_written_is_only_a_warning(work):
    new = rows(3)
    folder = folder_for_import(work, "full", new)
    with open("/dev/full", "wb") as full:
        result = dt.run(folder, "import", "rows.csv", stdout=full)
    result.expect(0, err="kovirda-data: warning: 3 records were imported, but their count could "
                         "not be written: standard output: Disk full.\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + b"".join(new),
                   "the file after an import whose count went nowhere")
    # A reader that went away: the same, and no death by SIGPIPE.
    folder = folder_for_import(work, "pipe", new)
    reader, writer = os.pipe()
    os.close(reader)
    result = dt.run(folder, "import", "rows.csv", stdout=writer)
    os.close(writer)
    dt.check_equal(result.status, 0, f"exit status with the reader gone ({result.err!r})")
    dt.check(b"3 records were imported, but their count could not be written" in result.err,
             f"what the import says with the reader gone: {result.err!r}")


def locks_refused_are_warned_of(work):
    if not FAULTLIB:
        print("locks_refused_are_warned_of: skipped, needs --faultlib (the fault library)")
        sys.exit(77)
    new = rows(2)
    folder = folder_for_import(work, "f", new)
    faults = os.path.join(work, "faults")
    dt.write(faults, "fcntl ENOLCK\n")
    dt.run(folder, "import", "rows.csv", env={"LD_PRELOAD": FAULTLIB, "KOVIRDA_FAULTS": faults}).expect(
        0, out="2\n", err="kovirda-data: warning: the file system of adatok.dat takes no locks, so "
                          "appends of other programs cannot be kept from landing on the same place "
                          "as this one\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + b"".join(new), "the file")


def input_that_would_hang_flood_or_reach_the_terminal(work):
    folder = dt.folder_with(work, "f", dt.BASE)
    os.mkfifo(os.path.join(work, "pipe"))
    pipe_folder = os.path.join(work, "p")
    os.mkdir(pipe_folder)
    os.mkfifo(os.path.join(pipe_folder, dt.DATA_FILE))
    dt.write(os.path.join(pipe_folder, "rows.csv"), csv_of_rows(rows(1)))
    for command in (("export",), ("check",), ("import", "rows.csv")):
        dt.run(pipe_folder, *command).expect(2, out="", err=f"adatok.dat (in {pipe_folder}): I/O error 1022.\n",
                                             what=f"{command[0]} of a pipe named adatok.dat")

    dt.run(folder, "import", "/dev/zero").expect(1, out="", err="line 1: not a header row\n")
    hostile = [
        ("\x1b]0;owned\x07\x1b[2J5", "line 2: '\\x1b]0;owned\\x07\\x1b[2J5' is not a valid integer value.\n"),
        ("1\u009b2J", "line 2: '1\\x9b2J' is not a valid integer value.\n"),
    ]
    for salary, message in hostile:
        dt.run(folder, "import", "-", stdin=(dt.HEADER + f"Név,,,1,{salary}\r\n").encode()).expect(
            1, out="", err=message)
    dt.run(folder, "import", "-", stdin=(dt.HEADER + "Kiss\0Béla,,,1,1\r\n").encode()).expect(
        1, out="", err="line 2: the Név field holds a zero character\n")

    bad = dt.HEADER + "".join(f"Sor {i},,,{i},y{i}\r\n" for i in range(5000))
    result = dt.run(folder, "import", "-", stdin=bad.encode())
    lines = result.err.decode().splitlines()
    dt.check_equal((result.status, len(lines)), (1, 101), "the refusals of 5,000 bad rows")
    dt.check_equal(lines[0], "line 2: 'y0' is not a valid integer value.", "the first refusal")
    dt.check_equal(lines[99], "line 101: 'y99' is not a valid integer value.", "the hundredth refusal")
    dt.check_equal(lines[100], "… and 4,900 more rows refused", "the closing line")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE, "the file after the refusals")


SCENARIOS = {f.__name__: f for f in (
    power_cut_leaves_a_journal_the_next_command_finishes, kill_during_the_append_leaves_all_or_none,
    stop_signals_undo_the_append, a_count_that_cannot_be_written_is_only_a_warning,
    locks_refused_are_warned_of, input_that_would_hang_flood_or_reach_the_terminal)}



def main():
    def configure(args):
        global FAULTLIB
        dt.PROGRAM = args.program
        FAULTLIB = args.faultlib and os.path.abspath(args.faultlib)
    scenario_runner.run_in_fresh_folders(SCENARIOS, "kovirda-data-test-", configure, options=("--faultlib",))


if __name__ == "__main__":
    main()
