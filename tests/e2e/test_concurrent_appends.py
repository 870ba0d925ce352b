#!/usr/bin/python3
"""The window's Kiírás while the data tool imports into the same file. Each append counts and
writes under the append lock, so every record lands exactly once and the imported block stays
whole; an append that holds the file for long makes the window give up after about five
seconds, not hang. (Two imports at once are tried in tests/data.)"""

import contextlib
import csv
import fcntl
import io
import os
import struct
import subprocess
import time

import record_bytes as rb
from harness import (DATA_FILE, Program, check, check_equal, check_file, run_scenarios,
                     wait_file, wait_for, write_file)

HEADER = ["Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"]


def data_tool(binary):
    return os.path.join(os.path.dirname(binary), "kovirda-data")


def write_csv(path, tag, rows):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(HEADER)
    for i in range(rows):
        writer.writerow([f"{tag}{i}", "Szeged", "Kárász u. 1", f"06-{i}", str(i)])
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(out.getvalue())


def names(path):
    with open(path, "rb") as f:
        data = f.read()
    check_equal(len(data) % rb.RECORD_SIZE, 0, "stray bytes after the appends")
    return [rb.decode_cp1250(data[at + 1:at + 1 + data[at]])
            for at in range(0, len(data), rb.RECORD_SIZE)]


@contextlib.contextmanager
def append_lock(path):
    """Holds the lock our appends take (an open-file-description write lock on every byte but the
    last an offset can name, which an open window holds), as a long append of another program of
    ours would."""
    fd = os.open(path, os.O_RDWR)
    try:
        # struct flock: type, whence, start, len, pid (0 for this kind of lock)
        lock = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 2**63 - 1, 0)
        fcntl.fcntl(fd, fcntl.F_OFD_SETLKW, lock)
        yield
    finally:
        os.close(fd)  # the lock goes with the open file


def check_block(found, tag, rows):
    """The import's records lie together, in their order."""
    positions = [i for i, name in enumerate(found) if name.startswith(tag)]
    check_equal(len(positions), rows, f"records of the import {tag!r}")
    check_equal(positions, list(range(positions[0], positions[0] + rows)),
                f"places of the import {tag!r} (one unbroken block)")
    check_equal([found[p] for p in positions], [f"{tag}{i}" for i in range(rows)],
                f"order of the import {tag!r}")


def window_appends_while_an_import_runs(desktop, binary):
    work = desktop.make_folder()
    path = os.path.join(work, DATA_FILE)
    rows = 400_000
    write_csv(os.path.join(work, "big.csv"), "i", rows)
    with open(path, "wb") as f:
        f.write(rb.compose(name="Első", city="", address="", phone="1", salary=0))
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.fill_edits(("Ablak", "", "", "2", "5"))
        program.press("Új adat")
        program.expect_no_box()
        program.tab_to("Kiírás")

        # While another append holds the file, Kiírás waits for it, then appends.
        with append_lock(path):
            program.key("space")
            time.sleep(1.0)
            check_equal(os.path.getsize(path), rb.RECORD_SIZE, "the file while another append holds it")
        wait_for(lambda: os.path.getsize(path) == 2 * rb.RECORD_SIZE, "Kiírás once the lock is free")

        # Now press it again while the import appends: it lands after the import's block.
        importing = subprocess.Popen([data_tool(binary), "import", "big.csv", DATA_FILE],
                                     cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Once the file grows, the import holds the lock: the window's append waits for it.
        wait_for(lambda: os.path.getsize(path) > 2 * rb.RECORD_SIZE or importing.poll() is not None,
                 "the import to start appending", timeout=120)
        during = importing.poll() is None
        program.key("space")
        out, err = importing.communicate(timeout=240)
        check_equal(importing.returncode, 0, f"exit status of the import ({err.decode()!r})")
        wait_for(lambda: os.path.getsize(path) == (rows + 3) * rb.RECORD_SIZE,
                 "the window's record after the import's")
        program.expect_no_box()
    found = names(path)
    check_equal(found[:2], ["Első", "Ablak"], "the records before the import")
    check_block(found, "i", rows)
    check_equal(found.count("Ablak"), 2, "the window's records")
    check_equal(found[-1], "Ablak", "the window's record, appended after the import's block")
    print(f"Kiírás was pressed {'during' if during else 'after'} the import's append")


def window_gives_up_on_an_append_that_holds_the_file(desktop, binary):
    work = desktop.make_folder()
    path = os.path.join(work, DATA_FILE)
    first = rb.compose(name="Első", city="", address="", phone="1", salary=0)
    write_file(path, first)
    typed = ("Ablak", "", "", "2", "5")
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.fill_edits(typed)
        program.press("Új adat")
        program.expect_no_box()
        program.tab_to("Kiírás")

        with append_lock(path):
            program.key("space")
            pressed = time.monotonic()
            # While Kiírás waits, the window answers the screen reader; a window blocked in
            # its wait would answer at most the first question, and only once it gave up.
            answers = []

            def box_or_answer():
                boxes = program.boxes()
                if not boxes:
                    answers.append(program.field("Név"))
                return boxes
            wait_for(box_or_answer, "Kiírás to give up")
            waited = time.monotonic() - pressed
            check(len(answers) >= 3,
                  f"the window answered {len(answers)} times while Kiírás waited")
            check_equal(set(answers), {typed[0]}, "the name read while Kiírás waited")
            program.expect_box("I/O error 1011.")
            check_file(path, first, "the file after Kiírás gave up")
        print(f"Kiírás gave up after {waited:.1f} s, answering {len(answers)} times meanwhile")

        # With the other append done, the same Kiírás stores the record once.
        program.press("Kiírás")
        new = rb.compose(base=first, name="Ablak", city="", address="", phone="2", salary=5)
        wait_file(path, first + new, "the file after Kiírás with the file free")
        program.expect_no_box()


def a_replace_waits_for_the_window_then_refuses(desktop, binary):
    """The window shows record 5 of 5; a replace by 2 rows would leave the window on a record the
    file no longer has: it waits a few seconds for the window to close, then refuses and changes
    nothing, and Módosítás then overwrites record 5. Imports go on meanwhile."""
    work = desktop.make_folder()
    path = os.path.join(work, DATA_FILE)
    stored = [rb.compose(name=f"Ember {i}", city="", address="", phone=str(i), salary=i) for i in range(1, 6)]
    write_file(path, b"".join(stored))
    write_csv(os.path.join(work, "two.csv"), "Új", 2)
    write_csv(os.path.join(work, "one.csv"), "Egy", 1)
    with Program(desktop, binary, work) as program:
        program.focus_window()
        for _ in range(4):
            program.press("Következő")
        program.wait_fields(("Ember 5", "", "", "5", "5"), "the fifth record")
        started = time.monotonic()
        replace = subprocess.run([data_tool(binary), "replace", "two.csv"], cwd=work,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        waited = time.monotonic() - started
        check_equal(replace.returncode, 2, f"exit status of the replace ({replace.stderr.decode()!r})")
        check_equal(replace.stderr.decode(),
                    f"adatok.dat (in {os.path.realpath(work)}) is open in a Kovirda window, which may "
                    "show a record the replace would remove or change, so nothing was changed. Close the "
                    "Kovirda window first, then run the replace again.\n", "what the replace says")
        check_equal(replace.stdout, b"", "what the replace prints")
        check(waited >= 4, f"the replace gave up after {waited:.1f} s without waiting for the window")
        check_file(path, b"".join(stored), "the file after the refused replace")
        check(not any(name.startswith(".") for name in os.listdir(work)), "the replace left a hidden file")

        program.fill_edits(("Ötödik", "", "", "55", "5"))
        program.press("Módosítás")
        program.expect_no_box()
        fifth = rb.compose(base=stored[4], name="Ötödik", city="", address="", phone="55", salary=5)
        wait_file(path, b"".join(stored[:4]) + fifth, "the file after Módosítás")

        # An import is not held back by the window.
        imported = subprocess.run([data_tool(binary), "import", "one.csv"], cwd=work,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        check_equal(imported.returncode, 0, f"the import beside the window ({imported.stderr.decode()!r})")
        check_equal(len(names(path)), 6, "records after the import")
    print(f"the replace waited {waited:.1f} s for the window")


if __name__ == "__main__":
    run_scenarios({f.__name__: f for f in (window_appends_while_an_import_runs,
                                           window_gives_up_on_an_append_that_holds_the_file,
                                           a_replace_waits_for_the_window_then_refuses)})
