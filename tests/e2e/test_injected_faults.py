#!/usr/bin/python3
"""The real program meeting a failing disk: reads, writes, syncs and the append lock on
"adatok.dat" fail with a chosen error while the program runs.

The faults come from faultlib (preloaded into the program, its path in KOVIRDA_FAULT_LIBRARY):
while its control file names a call, that call on the data file fails without doing anything.
Each case checks the box the user reads, that no record the command was not writing changed,
and that once the disk works again the next Kiírás appends exactly one record."""

import contextlib
import os
import stat

import record_bytes as rb
from harness import (DATA_FILE, Program, check, check_equal, check_file, run_scenarios,
                     wait_file, write_file)
from test_faults import ALICE, BELA, CECIL

# An error with no text of its own shows as 1000 + errno: EIO is 5.
IO_ERROR = "I/O error 1005."
NOT_OPEN = "I/O error 103."

STORED = ALICE + BELA + CECIL

TYPED = ("Hibás Lemez", "Eger", "Dobó tér 1.", "36-404", "1005")


def typed_record(base):
    """What Új adat composes from TYPED over the buffer `base`."""
    return rb.compose(base=base, name=TYPED[0], city=TYPED[1], address=TYPED[2], phone=TYPED[3],
                      salary=int(TYPED[4]))


class Faults:
    """The preloaded library and the control file it reads at every call on the data file."""

    def __init__(self, desktop):
        self.library = os.environ.get("KOVIRDA_FAULT_LIBRARY", "")
        check(os.path.isfile(self.library),
              f"KOVIRDA_FAULT_LIBRARY does not name the built fault library: {self.library!r}")
        self.control = os.path.join(desktop.root, "faults")
        self.set("")

    def set(self, text):
        # Replaced whole, so the program never reads it half written.
        part = self.control + ".new"
        write_file(part, text.encode())
        os.replace(part, self.control)

    @contextlib.contextmanager
    def program(self, desktop, binary, work):
        """The program running in `work` with the library preloaded."""
        env = {"LD_PRELOAD": self.library, "KOVIRDA_FAULTS": self.control}
        with Program(desktop, binary, work, env=env) as program:
            # The loader only warns about a preload it cannot load: make sure this one is in.
            with open(f"/proc/{program.process.pid}/maps", encoding="utf-8") as maps:
                check(self.library in maps.read(), "the fault library is not in the program")
            yield program


# -- how each command is brought to the point of the fault ---------------------------------------
# Each returns the record in the buffer when the command runs: what a later Kiírás appends.

def on_first(program):
    return ALICE


def on_second(program):
    program.press("Következő")
    program.wait_fields(rb.shown(BELA), "the second record")
    return BELA


def typed_and_taken(program):
    program.fill_edits(TYPED)
    program.press("Új adat")
    return typed_record(ALICE)


def second_edited(program):
    on_second(program)
    program.fill_edits((None, "Kecskemét", None, None, None))
    return rb.compose(base=BELA, name="Szűcs Béla", city="Kecskemét", address="Ősz utca 3.",
                      phone="72-555", salary=-1200)


# -- what the file holds after the failed command ------------------------------------------------

def untouched(record):
    return STORED


def appended(record):
    return STORED + record


def second_replaced(record):
    return ALICE + record + CECIL


# name: (set-up, button, control file, box or None, the file after the command)
CASES = {
    # A failed read leaves the record on show, and the buffer, as they were.
    "next_read_fails": (on_first, "Következő", "pread EIO", IO_ERROR, untouched),
    "previous_read_fails": (on_second, "Előző", "pread EIO", IO_ERROR, untouched),
    # A Kiírás that fails leaves the file as it was: what it wrote is cut away again, so the
    # record it reports as not stored is not there, and the next Kiírás stores it once.
    "append_write_fails": (typed_and_taken, "Kiírás", "pwrite EIO", IO_ERROR, untouched),
    "append_write_finds_the_disk_full": (typed_and_taken, "Kiírás", "pwrite ENOSPC",
                                         "Disk full.", untouched),
    "append_sync_fails": (typed_and_taken, "Kiírás", "fdatasync EIO", IO_ERROR, untouched),
    # The cut-back's own sync fails too; the box still says why the append failed.
    "append_and_its_cut_back_fail": (typed_and_taken, "Kiírás", "pwrite ENOSPC\nfdatasync EIO",
                                     "Disk full.", untouched),
    "modify_write_fails": (second_edited, "Módosítás", "pwrite EIO", IO_ERROR, untouched),
    # The write before a failed sync did reach the file (every reader sees it); the box says it
    # may not survive a power cut.
    "modify_sync_fails": (second_edited, "Módosítás", "fdatasync EIO", IO_ERROR,
                          second_replaced),
    # An append lock that fails stops either command before it writes ...
    "append_lock_fails": (typed_and_taken, "Kiírás", "fcntl EIO", IO_ERROR, untouched),
    "modify_lock_fails": (second_edited, "Módosítás", "fcntl EIO", IO_ERROR, untouched),
    # ... unless the file system takes no locks at all: then it goes ahead unlocked.
    "append_without_locks": (typed_and_taken, "Kiírás", "fcntl ENOLCK", None, appended),
    "modify_without_locks": (second_edited, "Módosítás", "fcntl ENOLCK", None, second_replaced),
}


def run_case(name):
    set_up, button, fault, box, file_after = CASES[name]

    def scenario(desktop, binary):
        faults = Faults(desktop)
        work = desktop.make_folder()
        path = os.path.join(work, DATA_FILE)
        write_file(path, STORED)
        with faults.program(desktop, binary, work) as program:
            program.wait_fields(rb.shown(ALICE), "the first record")
            program.focus_window()
            record = set_up(program)
            expected = file_after(record)

            faults.set(f"{fault}\n")
            program.press(button)
            if box is None:
                wait_file(path, expected, f"the file after {button}")
                program.expect_no_box()
            else:
                program.expect_box(box)
                check_file(path, expected, f"the file after {button} met {fault!r}")
            check(program.is_running(), "the program ended after the fault")
            program.wait_fields(rb.shown(record), "the edits after the fault")

            # The disk works again: the next append adds the buffer's record, and nothing else.
            faults.set("")
            program.press("Kiírás")
            wait_file(path, expected + record, "the file after Kiírás with the fault gone")
            program.expect_no_box()
            program.press("Kilépés")
            check_equal(program.wait_exit(), 0, "exit status after Kilépés")

    scenario.__name__ = name
    return scenario


def folder_sync_fails_at_creation(desktop, binary):
    """A new file whose name cannot be made durable leaves the program without an open file;
    the file made stays, private, and the next start uses it."""
    faults = Faults(desktop)
    work = desktop.make_folder()
    path = os.path.join(work, DATA_FILE)
    faults.set("fsync EIO\n")
    with faults.program(desktop, binary, work) as program:
        program.expect_box(IO_ERROR)
        check_file(path, b"", "the file made before the folder's sync failed")
        check_equal(stat.S_IMODE(os.stat(path).st_mode), 0o600, "the new file's mode")
        program.press("Kiírás")
        program.expect_box(NOT_OPEN)
        program.press("Kilépés")
        program.expect_box(NOT_OPEN)
        program.send_close_box()
        check_equal(program.wait_exit(), 0, "exit status after the close box")
    check_file(path, b"", "the file after the first run")

    faults.set("")
    with faults.program(desktop, binary, work) as program:
        program.focus_window()
        program.fill_edits(TYPED)
        program.press("Új adat")
        program.press("Kiírás")
        wait_file(path, typed_record(None), "the file after Kiírás with the fault gone")
        program.expect_no_box()
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")


SCENARIOS = {name: run_case(name) for name in CASES}
SCENARIOS[folder_sync_fails_at_creation.__name__] = folder_sync_fails_at_creation

if __name__ == "__main__":
    run_scenarios(SCENARIOS)
