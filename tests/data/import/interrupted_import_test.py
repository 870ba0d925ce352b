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
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the commands' harness
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)
import scenario_runner  # noqa: E402

JOURNAL = ".adatok.dat.journal"
FAULTLIB = None


def rows(count, tag="Sor"):
    return [dt.composed(f"{tag} {i}", "Város", "Utca 1.", str(i), i) for i in range(count)]


def csv_of_rows(records):
    return dt.csv_of(records)


def packed(record):
    """A composed record as journals keep it: each text's length and characters, then the salary
    and the bytes after it."""
    out = b""
    for at, capacity in ((0, 50), (51, 80), (132, 50), (183, 20)):
        length = record[at]
        dt.check(record[at + 1 + length:at + 1 + capacity] == bytes(capacity - length), "not composed")
        out += record[at:at + 1 + length]
    return out + record[204:212]


def journal_of(at, records, data_file=None, fragment=b"", replaces=False):
    """A committed journal of the third format, as an import (or, with `replaces`, a replace)
    leaves it when stopped: for the data file at `data_file` (its device and inode; none where the
    file is gone), with the stray bytes it had, the record count the file is cut to and whether the
    records replace the file's, then the records packed."""
    dev, ino = (0, 0) if data_file is None else (os.stat(data_file).st_dev, os.stat(data_file).st_ino)
    header = (b"KOVIRDA JOURNAL\x03" + struct.pack("<qqQQq", at, len(records), dev, ino, len(fragment)) +
              fragment).ljust(272, b"\0")
    return header + struct.pack("<qq", at + len(records), int(replaces)) + b"".join(packed(r) for r in records)


def journal_of_an_unreleased_format(fmt, at, records, data_file):
    """A journal of the first or second format, which no release wrote: the first had only the
    two counts, the second no cut."""
    if fmt == 1:
        return b"KOVIRDA JOURNAL\x01" + struct.pack("<qq", at, len(records)) + b"".join(packed(r) for r in records)
    st = os.stat(data_file)
    return ((b"KOVIRDA JOURNAL\x02" + struct.pack("<qqQQq", at, len(records), st.st_dev, st.st_ino, 0)).ljust(272, b"\0")
            + b"".join(packed(r) for r in records))


def journal_path(folder):
    """Where the journal lies, as messages name it: beside the file itself."""
    return os.path.join(os.path.realpath(folder), JOURNAL)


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
    # A later page of the append on the disk and an earlier one not: a record part zeros, part ours.
    torn = new[0][:60] + bytes(100) + new[0][160:] + bytes(30) + new[1][30:]
    fragment = b"xyz\0w"  # stray bytes after the last whole record, which the append overwrites
    finished = "kovirda-data: finished an interrupted import of 5 records\n"
    cases = [
        # (what the append left, the fragment before it, the next command, its exit status)
        ("nothing yet", b"", b"", ("export", "--format", "jsonl"), 0),
        ("a prefix with a hole", partial, b"", ("check",), 0),
        ("a record torn at a page", torn, b"", ("check",), 0),
        ("every record", b"".join(new), b"", ("check",), 0),
        ("the fragment untouched", fragment, fragment, ("check",), 0),
        ("the fragment half overwritten", new[0][:2] + fragment[2:], fragment, ("export",), 0),
        ("the fragment then zeros", fragment[:3] + bytes(150), fragment, ("check",), 0),
    ]
    for what, tail, stray, command, status in cases:
        folder = dt.folder_with(work, what.replace(" ", "-"), dt.BASE + tail)
        dt.write(os.path.join(folder, JOURNAL),
                 journal_of(1, new, os.path.join(folder, dt.DATA_FILE), stray))
        result = dt.run(folder, *command)
        dt.check_equal(result.status, status, f"exit status after {what} (stderr {result.err!r})")
        dt.check_equal(result.err, finished.encode(), f"what {command[0]} says after {what}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + b"".join(new),
                       f"the file after {what}")
        dt.check(not os.path.exists(os.path.join(folder, JOURNAL)), f"the journal is left after {what}")

    # An import finds the journal of the one before it, finishes it, then appends its own rows.
    folder = dt.folder_with(work, "import-after", dt.BASE + new[0])
    dt.write(os.path.join(folder, JOURNAL), journal_of(1, new, os.path.join(folder, dt.DATA_FILE)))
    dt.write(os.path.join(folder, "more.csv"), csv_of_rows([other]))
    dt.run(folder, "import", "more.csv").expect(0, out="1\n", err=finished)
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + b"".join(new) + other,
                   "the file after an import that finished another")

    # Someone else's record where the journal's records go: nothing changes, every command
    # says where, and the journal stays for the user to judge.
    folder = dt.folder_with(work, "conflict", dt.BASE + new[0] + other)
    journal = journal_of(1, new, os.path.join(folder, dt.DATA_FILE))
    dt.write(os.path.join(folder, JOURNAL), journal)
    message = (f"{journal_path(folder)}: an import of 5 records into adatok.dat was stopped, and records 2 to 6 "
               "now hold other data, so it cannot be finished; nothing was changed. Check the "
               "file, then remove the journal.\n")
    for command in (("check",), ("export",), ("import", "-")):
        dt.run(folder, *command, stdin=dt.HEADER.encode()).expect(2, out="", err=message,
                                                                   what=command[0])
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + new[0] + other,
                   "the file after the conflict")
    dt.check_equal(dt.read(os.path.join(folder, JOURNAL)), journal, "the journal after the conflict")


def killed_once(folder, command, pick, before, after, what):
    """Runs `command` in `folder`, kills it a moment after its journal is committed (if it has not
    ended), and checks that the next command leaves the records `before` or `after`, and no
    journal. Returns whether the kill came, and whether the records before are left."""
    process = subprocess.Popen([dt.PROGRAM, *command], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if wait_for_journal(folder, process):
        time.sleep(pick.uniform(0, 0.03))
    killed = process.poll() is None
    if killed:
        process.kill()
    process.communicate()
    check = dt.run(folder, "check")
    data = dt.read(os.path.join(folder, dt.DATA_FILE))
    dt.check(data in (before, after), f"{what}: {len(data)} bytes, neither the records before nor those after")
    dt.check(check.status == 0, f"{what}: check says {check.out!r} {check.err!r}")
    dt.check(not os.path.exists(os.path.join(folder, JOURNAL)), f"{what}: a journal is left")
    shutil.rmtree(folder)
    return killed, data == before


def kill_during_the_append_leaves_all_or_none(work):
    records = rows(100_000)
    whole = dt.BASE + b"".join(records)
    csv = csv_of_rows(records)
    pick = random.Random(20)
    stopped_in_append = 0
    for attempt in range(24):
        folder = folder_for_import(work, f"run{attempt}", records, csv)
        stopped_in_append += killed_once(folder, ("import", "rows.csv"), pick, dt.BASE, whole, f"run {attempt}")[0]
    dt.check(stopped_in_append >= 12, f"only {stopped_in_append} of 24 kills came during the append")


def a_replace_is_finished_whatever_the_file_holds(work):
    """A replace stopped once its journal is committed: whatever the old records' places hold by
    then (old records, some new ones, a torn page, the new ones uncut), every command first writes
    the new records from record 0 and cuts the file after them."""
    old = [dt.BASE] + rows(4, "Régi")
    new = rows(3, "Új")
    more = rows(8, "Több")
    torn = new[0] + new[1][:100] + old[1][100:] + b"".join(old[2:])
    cases = [
        # (what the replace left, the new records, the next command)
        ("nothing yet", b"".join(old), new, ("check",)),
        ("a record torn", torn, new, ("export",)),
        ("every record, not cut", b"".join(new) + b"".join(old[3:]), new, ("import", "-")),
        ("every record and cut", b"".join(new), new, ("find",)),
        ("growing, half there", b"".join(more[:5]) + bytes(100), more, ("check",)),
        ("a stray tail", b"".join(old) + b"xyz", new, ("replace", "--dry-run", "-")),
    ]
    for what, left, records, command in cases:
        folder = dt.folder_with(work, what.replace(" ", "-").replace(",", ""), left)
        dt.write(os.path.join(folder, JOURNAL),
                 journal_of(0, records, os.path.join(folder, dt.DATA_FILE), replaces=True))
        result = dt.run(folder, *command, stdin=dt.HEADER.encode())
        dt.check_equal(result.err, f"kovirda-data: finished an interrupted replace by {len(records)} records\n"
                       .encode(), f"what {command[0]} says after {what}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(records), f"the file after {what}")
        dt.check(not os.path.exists(os.path.join(folder, JOURNAL)), f"the journal is left after {what}")


def kill_during_a_replace_leaves_the_old_records_or_the_new(work):
    old = dt.BASE + b"".join(rows(60_000, "Régi"))
    records = rows(100_000)
    csv = csv_of_rows(records)
    pick = random.Random(21)
    stopped = 0
    outcomes = set()
    for attempt in range(16):
        folder = dt.folder_with(work, f"run{attempt}", old)
        dt.write(os.path.join(folder, "rows.csv"), csv)
        killed, left_old = killed_once(folder, ("replace", "--allow-removal", "rows.csv"), pick, old, b"".join(records),
                                       f"run {attempt}")
        stopped += killed
        outcomes.add(left_old)
    dt.check(stopped >= 8, f"only {stopped} of 16 kills came during the writes")
    print(f"kill_during_a_replace: {stopped} of 16 killed while replacing; old records left: {sorted(outcomes)}")


def undo_after_a_replace_killed_once_committed(work):
    """The wrong file given, and the replace killed once its journal is committed: undo finishes the
    replace first, then puts back the records as they were, stray bytes too, byte for byte."""
    old = dt.BASE + b"".join(rows(60_000, "Régi")) + b"ab"
    csv = csv_of_rows(rows(100_000))
    pick = random.Random(22)
    killed = 0
    for attempt in range(6):
        folder = dt.folder_with(work, f"run{attempt}", old)
        dt.write(os.path.join(folder, "rows.csv"), csv)
        process = subprocess.Popen([dt.PROGRAM, "replace", "--allow-removal", "rows.csv"], cwd=folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if wait_for_journal(folder, process):
            time.sleep(pick.uniform(0, 0.02))
        if process.poll() is None:
            process.kill()
            killed += os.path.exists(os.path.join(folder, JOURNAL))
        process.communicate()
        result = dt.run(folder, "undo")
        dt.check_equal(result.status, 0, f"undo's status, run {attempt} ({result.err!r})")
        dt.check(result.err in (b"", b"kovirda-data: finished an interrupted replace by 100,000 records\n"),
                 f"what undo says, run {attempt}: {result.err!r}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), old, f"the file after undo, run {attempt}")
        dt.check_equal(sorted(os.listdir(folder)), [dt.DATA_FILE, "rows.csv"], f"the folder, run {attempt}")
        shutil.rmtree(folder)
    dt.check(killed >= 2, f"only {killed} of 6 kills came once the journal was committed")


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


def stop_signals_wait_for_a_committed_replace(work):
    """Once a replace's journal is committed the old records are going, so a stop signal then
    waits until the new ones are all in: the replace ends as if it had not come."""
    old = dt.BASE + b"".join(rows(50_000, "Régi"))
    records = rows(200_000)
    csv = csv_of_rows(records)
    waited = 0
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        name = signal.Signals(number).name
        folder = dt.folder_with(work, name, old)
        dt.write(os.path.join(folder, "rows.csv"), csv)
        process = subprocess.Popen([dt.PROGRAM, "replace", "--allow-removal", "rows.csv"], cwd=folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if wait_for_journal(folder, process):
            process.send_signal(number)
            waited += process.poll() is None
        out, err = process.communicate(timeout=90)
        dt.check_equal((process.returncode, out, err), (0, b"kept 0, changed 0, added 200,000, removed 50,001\n", b""),
                       f"the replace on {name}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(records), f"the file after {name}")
        dt.check(not os.path.exists(os.path.join(folder, JOURNAL)), f"a journal is left after {name}")
        shutil.rmtree(folder)
    dt.check(waited >= 2, f"only {waited} of 3 signals came while the replace wrote")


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


def a_replace_that_fails_while_writing_is_finished_by_the_next_command(work):
    """Once a replace's journal is committed the old records are going: a write that fails then
    leaves the journal, says so, and the next command writes the new records."""
    if not FAULTLIB:
        print("a_replace_that_fails_while_writing_is_finished_by_the_next_command: skipped, needs --faultlib")
        sys.exit(77)
    old = [dt.BASE] + rows(3, "Régi")
    new = rows(5, "Új")
    folder = dt.folder_with(work, "f", b"".join(old))
    dt.write(os.path.join(folder, "rows.csv"), csv_of_rows(new))
    faults = os.path.join(work, "faults")
    dt.write(faults, "pwrite ENOSPC\n")
    dt.run(folder, "replace", "--allow-removal", "rows.csv",
           env={"LD_PRELOAD": FAULTLIB, "KOVIRDA_FAULTS": faults}).expect(
        2, out="", err=f"kovirda-data: the replace was interrupted; its journal {journal_path(folder)} stays, and "
                       f"the next command of kovirda-data finishes it\nadatok.dat (in {folder}): Disk full.\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(old), "the file after the failed writes")
    dt.check(os.path.exists(os.path.join(folder, JOURNAL)), "the journal is gone after the failed writes")
    dt.run(folder, "export", "--format", "jsonl").expect(
        0, err="kovirda-data: finished an interrupted replace by 5 records\n", what="the next command")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(new), "the file once finished")
    dt.check_equal(sorted(os.listdir(folder)), [dt.DATA_FILE, dt.DATA_FILE + ".bak", "rows.csv"],
                   "the folder once finished")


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


def journals_that_must_not_be_applied(work):
    """A journal that is none, is cut short, is of a format no release wrote (the first two) or
    belongs to another file is named and never applied; no command but import makes a data file."""
    new = rows(3, "Új")
    data = dt.BASE + new[0][:10]

    def garbage(folder):
        return b"hello\n"

    def empty(folder):
        return b""

    def cut_short(folder):
        return journal_of(1, new, os.path.join(folder, dt.DATA_FILE))[:-5]

    def first_format(folder):
        return journal_of_an_unreleased_format(1, 1, new, os.path.join(folder, dt.DATA_FILE))

    def second_format(folder):
        return journal_of_an_unreleased_format(2, 1, new, os.path.join(folder, dt.DATA_FILE))

    def of_a_copy(folder):
        copy = os.path.join(folder, "copy.dat")
        dt.write(copy, data)
        return journal_of(1, new, copy)

    def not_one(folder):
        return (f"{journal_path(folder)}: this is not the journal of an import into adatok.dat, or one cut "
                "short, so nothing was changed. Check the last records of the file (kovirda-data export), "
                "then remove this file.\n")

    def for_another(folder):
        return (f"{journal_path(folder)}: this journal of an interrupted import of 3 records was made for "
                "another file than adatok.dat (a copy, or one since replaced), so it was not applied and "
                "nothing was changed. Remove it once you know the file it was made for needs nothing more.\n")

    cases = [(garbage, not_one), (empty, not_one), (cut_short, not_one), (first_format, not_one),
             (second_format, not_one), (of_a_copy, for_another)]
    for journal, message in cases:
        folder = dt.folder_with(work, journal.__name__, data)
        made = journal(folder)
        dt.write(os.path.join(folder, JOURNAL), made)
        for command in (("check",), ("export",), ("import", "-")):
            dt.run(folder, *command, stdin=dt.HEADER.encode()).expect(
                2, out="", err=message(folder), what=f"{command[0]} with a journal {journal.__name__}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), data, f"the file ({journal.__name__})")
        dt.check_equal(dt.read(os.path.join(folder, JOURNAL)), made, f"the journal ({journal.__name__})")

    # The data file gone, its journal left: export and check say so and make no file.
    folder = dt.folder_with(work, "gone", None)
    dt.write(os.path.join(folder, JOURNAL), journal_of(0, new))
    for command in ("export", "check"):
        dt.run(folder, command).expect(2, out="", err=f"adatok.dat (in {folder}): File not found.\n",
                                       what=f"{command} with the file gone")
        dt.check(not os.path.exists(os.path.join(folder, dt.DATA_FILE)), f"{command} made a data file")



def the_journal_lies_beside_the_file_itself(work):
    """Every path to one file finds one journal: an import through a link leaves it beside the
    real file, and a command by either path finishes it."""
    new = rows(2, "Új")
    real = dt.folder_with(work, "real", dt.BASE)
    for name, command in (("link", "check"), ("by-path", "export")):
        link_folder = os.path.join(work, name)
        os.mkdir(link_folder)
        os.symlink(os.path.join(real, dt.DATA_FILE), os.path.join(link_folder, dt.DATA_FILE))
        dt.write(os.path.join(real, JOURNAL), journal_of(1, new, os.path.join(real, dt.DATA_FILE)))
        where = link_folder if name == "link" else real
        dt.run(where, command).expect(
            0, err="kovirda-data: finished an interrupted import of 2 records\n", what=f"{command} by {name}")
        dt.check_equal(dt.read(os.path.join(real, dt.DATA_FILE)), dt.BASE + b"".join(new), f"the file ({name})")
        dt.check(not os.path.exists(os.path.join(real, JOURNAL)), f"the journal is left ({name})")
        dt.write(os.path.join(real, dt.DATA_FILE), dt.BASE)
    # An import through the link: its journal is never beside the link.
    dt.write(os.path.join(work, "link", "rows.csv"), csv_of_rows(new))
    dt.run(os.path.join(work, "link"), "import", "rows.csv").expect(0, out="2\n", err="")
    dt.check_equal(dt.read(os.path.join(real, dt.DATA_FILE)), dt.BASE + b"".join(new), "after the import")


def users_who_may_not_write(work):
    """A folder where the journal cannot be made is named; a user who may only read the file
    exports the records before an interrupted import's place, and is told why."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        print("users_who_may_not_write: skipped, needs root to run as another user")
        sys.exit(77)
    nobody = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")
    os.chmod(work, 0o755)
    new = rows(2, "Új")
    # The file is the user's to write, its folder is not.
    folder = folder_for_import(work, "folder", new)
    os.chmod(folder, 0o755)
    os.chmod(os.path.join(folder, dt.DATA_FILE), 0o666)
    dt.run(folder, "import", "rows.csv", wrapper=nobody).expect(
        2, out="", err=f"{os.path.realpath(folder)}: the import's journal cannot be made in this folder, the data "
                       "file's own: File access denied. The folder must be writable.\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE, "the file")
    # The file is only the user's to read, and an import waits.
    folder = dt.folder_with(work, "reader", dt.BASE + new[0][:50])
    os.chmod(folder, 0o755)
    os.chmod(os.path.join(folder, dt.DATA_FILE), 0o644)
    dt.write(os.path.join(folder, JOURNAL), journal_of(1, new, os.path.join(folder, dt.DATA_FILE)))
    expected = dt.run(dt.folder_with(work, "base", dt.BASE), "export").out
    dt.run(folder, "export", wrapper=nobody).expect(
        0, out=expected.decode(), err="kovirda-data: warning: an interrupted import of 2 records into adatok.dat "
                                      "waits to be finished by someone who may write the file; records from 2 on "
                                      "are left out\n")
    dt.run(folder, "check").expect(0, err="kovirda-data: finished an interrupted import of 2 records\n",
                                   what="check by the file's owner")
    # A replace waits: none of the records can be trusted, old or new, so none is read.
    folder = dt.folder_with(work, "replaced", dt.BASE + new[0][:50])
    os.chmod(folder, 0o755)
    os.chmod(os.path.join(folder, dt.DATA_FILE), 0o644)
    dt.write(os.path.join(folder, JOURNAL), journal_of(0, new, os.path.join(folder, dt.DATA_FILE), replaces=True))
    dt.run(folder, "export", wrapper=nobody).expect(
        0, out=dt.HEADER, err="kovirda-data: warning: an interrupted replace of the records of adatok.dat waits to be "
                              "finished by someone who may write the file; every record is left out\n")
    dt.run(folder, "check").expect(0, err="kovirda-data: finished an interrupted replace by 2 records\n",
                                   what="check by the owner of the replaced file")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(new), "the replaced file")


def stopped_once_committed(folder, command):
    """Runs `command` in `folder` and kills it the moment its journal is committed; the journal
    must be left."""
    process = subprocess.Popen([dt.PROGRAM, *command], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    dt.check(wait_for_journal(folder, process), f"{command[0]} ended before its journal was committed")
    process.kill()
    process.communicate()
    dt.check(os.path.exists(os.path.join(folder, JOURNAL)), f"{command[0]} killed left no journal")


def as_a_new_file(path):
    """The file's bytes under a new inode, as a USB stick or a network share mounted again shows
    them."""
    data = dt.read(path)
    os.remove(path)
    dt.write(path, data)


def journals_are_matched_by_what_the_file_holds(work):
    """An import or a replace killed once its journal is committed is finished by the next command
    after the file comes back under another inode; beside another file, the same journal is never
    applied."""
    records = rows(100_000)
    old = dt.BASE + b"".join(rows(3_000, "Régi"))
    other = dt.BASE + dt.composed("Más Valaki", "Pécs", "", "9", 9)
    cases = [
        # (the command, the file before, the records it leaves, what finishing says, what refusing says)
        ("import", old, old + b"".join(records), "finished an interrupted import of 100,000 records",
         "this journal of an interrupted import of 100,000 records was made for another file than adatok.dat "
         "(a copy, or one since replaced)"),
        ("replace", old, b"".join(records), "finished an interrupted replace by 100,000 records",
         "this journal of an interrupted replace by 100,000 records was made for another file than adatok.dat "
         "(a copy, or one since changed)"),
    ]
    for command, before, after, finished, refused in cases:
        folder = dt.folder_with(work, f"{command}-stopped", before)
        dt.write(os.path.join(folder, "rows.csv"), csv_of_rows(records))
        # The replace removes every old record, which it does only when told to.
        stopped_once_committed(folder, (command, *(("--allow-removal",) if command == "replace" else ()), "rows.csv"))
        journal = dt.read(os.path.join(folder, JOURNAL))

        # Beside another file: nothing changes, every command says so.
        elsewhere = dt.folder_with(work, f"{command}-elsewhere", other)
        dt.write(os.path.join(elsewhere, JOURNAL), journal)
        for next_command in (("check",), ("export",), ("replace", "-")):
            result = dt.run(elsewhere, *next_command, stdin=dt.HEADER.encode())
            dt.check_equal(result.status, 2, f"{next_command[0]} beside another file ({command})")
            dt.check(refused.encode() in result.err, f"{next_command[0]} beside another file says {result.err!r}")
        dt.check_equal(dt.read(os.path.join(elsewhere, dt.DATA_FILE)), other, f"the other file ({command})")
        dt.check_equal(dt.read(os.path.join(elsewhere, JOURNAL)), journal, f"the journal beside it ({command})")

        # Beside its own file, under a new inode: finished.
        as_a_new_file(os.path.join(folder, dt.DATA_FILE))
        dt.run(folder, "check").expect(0, err=f"kovirda-data: {finished}\n", what=f"check after the {command}")
        dt.check(dt.read(os.path.join(folder, dt.DATA_FILE)) == after, f"the file after the {command} was finished")
        dt.check(not os.path.exists(os.path.join(folder, JOURNAL)), f"the {command}'s journal is left")

    # A replace's file changed after it was stopped: a record no replace writes.
    folder = dt.folder_with(work, "replace-changed", old)
    dt.write(os.path.join(folder, "big.csv"), csv_of_rows(records))
    stopped_once_committed(folder, ("replace", "--allow-removal", "big.csv"))
    data = bytearray(dt.read(os.path.join(folder, dt.DATA_FILE)))
    last = len(data) // dt.rb.RECORD_SIZE - 1
    data[last * dt.rb.RECORD_SIZE + 5] ^= 0x55  # an old record the replace never reached, changed
    dt.write(os.path.join(folder, dt.DATA_FILE), bytes(data))
    result = dt.run(folder, "check")
    dt.check_equal(result.status, 2, f"check of a changed file says {result.err!r}")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), bytes(data), "the changed file")


def file_systems_without_modes_nameless_files_or_links(work):
    """Where a file system refuses to change modes, to make nameless files or to link them, an
    import takes the next way and says nothing; where a name was made and the import then fails,
    nothing is left."""
    if not FAULTLIB:
        print("file_systems_without_modes_nameless_files_or_links: skipped, needs --faultlib")
        return
    new = rows(3, "Új")
    cases = [
        # (what the file system refuses, exit status)
        ("fchmod ENOSYS\ntmpfile EOPNOTSUPP\n", 0),
        ("fchmod EOPNOTSUPP\n", 0),
        ("fchmod EPERM\nlinkat EPERM\n", 0),
        ("linkat EOPNOTSUPP\n", 0),
        ("tmpfile EOPNOTSUPP\nfchmod EIO\n", 2),
        ("linkat EIO\n", 2),
    ]
    for number, (refusals, status) in enumerate(cases):
        for first in (True, False):
            folder = dt.folder_with(work, f"refusing-{number}-{first}", None if first else dt.BASE)
            dt.write(os.path.join(folder, "rows.csv"), csv_of_rows(new))
            faults = os.path.join(work, f"faults-{number}")
            dt.write(faults, refusals.encode())
            before = sorted(os.listdir(folder))
            result = dt.run(folder, "import", "rows.csv", env={"LD_PRELOAD": FAULTLIB, "KOVIRDA_FAULTS": faults})
            what = f"an import where {refusals!r} (first: {first})"
            dt.check_equal(result.status, status, f"{what}: {result.err!r}")
            if status == 0:
                dt.check_equal(result.err, b"", f"{what} says")
                dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)),
                               (b"" if first else dt.BASE) + b"".join(new), f"the file after {what}")
                dt.check_equal(sorted(os.listdir(folder)), sorted(set(before) | {dt.DATA_FILE}),
                               f"the folder after {what}")
            else:
                # The file the import was to make may stay, empty; no hidden name stays.
                left = set(os.listdir(folder)) - set(before)
                dt.check(left <= {dt.DATA_FILE}, f"{what} left {sorted(left)}")
                dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)) if left else b"",
                               b"" if first else b"", f"the file after {what}")
                if not first:
                    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE, f"the file after {what}")


SCENARIOS = {f.__name__: f for f in (
    journals_that_must_not_be_applied, the_journal_lies_beside_the_file_itself, users_who_may_not_write,
    power_cut_leaves_a_journal_the_next_command_finishes, kill_during_the_append_leaves_all_or_none,
    a_replace_is_finished_whatever_the_file_holds, kill_during_a_replace_leaves_the_old_records_or_the_new,
    undo_after_a_replace_killed_once_committed,
    stop_signals_undo_the_append, stop_signals_wait_for_a_committed_replace,
    a_count_that_cannot_be_written_is_only_a_warning,
    locks_refused_are_warned_of, a_replace_that_fails_while_writing_is_finished_by_the_next_command,
    input_that_would_hang_flood_or_reach_the_terminal, journals_are_matched_by_what_the_file_holds,
    file_systems_without_modes_nameless_files_or_links)}



def main():
    def configure(args):
        global FAULTLIB
        dt.PROGRAM = args.program
        FAULTLIB = args.faultlib and os.path.abspath(args.faultlib)
    scenario_runner.run_in_fresh_folders(SCENARIOS, "kovirda-data-test-", configure, options=("--faultlib",))


if __name__ == "__main__":
    main()
