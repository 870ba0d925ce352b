#!/usr/bin/python3
"""The real program meeting faults: a data file it cannot open or that is no file, a disk that
fills up during a write, being killed right after a write, and another process changing the file
under it."""

import os
import signal
import stat

import record_bytes as rb
from harness import (DATA_FILE, Program, check, check_equal, check_file, run_scenarios,
                     wait_file, write_file)

ALICE = rb.compose(name="Kovács Ödön", city="Győr", address="Árpád út 12.", phone="96-123",
                   salary=450000)
BELA = rb.compose(name="Szűcs Béla", city="Pécs", address="Ősz utca 3.", phone="72-555",
                  salary=-1200)
CECIL = rb.compose(name="Nagy Cecília", city="Szeged", address="Tisza krt. 5.", phone="62-777",
                   salary=310000)


def folder_with(desktop, records, name="work"):
    work = desktop.make_folder(name)
    path = os.path.join(work, DATA_FILE)
    write_file(path, b"".join(records))
    return work, path


# -- a data file that cannot be opened ----------------------------------------------------------

def _unopenable(desktop, binary, prepare, wrapper, first_box):
    """The start shows `first_box`; after that every command that needs the file says it is
    not open, Kilépés leaves the window up, and the close box ends the program."""
    work = desktop.make_folder()
    untouched = prepare(work)
    with Program(desktop, binary, work, wrapper=wrapper) as program:
        program.expect_box(first_box)
        program.wait_fields(("", "", "", "", ""), "the edits after a failed open")
        for button in ("Következő", "Kiírás"):
            program.press(button)
            program.expect_box("I/O error 103.")
        program.press("Előző")  # back to record 0, which cannot be read either
        program.expect_box("I/O error 103.")
        program.fill_edits(("Név Nélkül", None, None, "1", "5"))
        program.press("Módosítás")
        program.expect_box("I/O error 103.")
        program.press("Kilépés")
        program.expect_box("I/O error 103.")
        check(program.is_running(), "the program ended although Kilépés failed")
        program.wait_fields(("Név Nélkül", "", "", "1", "5"), "the window after Kilépés failed")
        program.send_close_box()
        check_equal(program.wait_exit(), 0, "exit status after the close box")
    untouched()


def working_folder_removed(desktop, binary):
    def prepare(work):
        return lambda: check(not os.path.exists(work), "the removed folder came back")
    # The shell removes its own working folder, then becomes the program.
    wrapper = ["/bin/sh", "-c", 'rmdir -- "$PWD" && exec "$0"']
    _unopenable(desktop, binary, prepare, wrapper, "File not found.")


def data_file_is_a_folder(desktop, binary):
    def prepare(work):
        inside = os.path.join(work, DATA_FILE, "keep.txt")
        os.mkdir(os.path.dirname(inside))
        write_file(inside, b"keep")
        return lambda: (check_file(inside, b"keep", "a file inside the folder"),
                        check_equal(os.listdir(work), [DATA_FILE], "files in the working folder"))
    _unopenable(desktop, binary, prepare, [], "File access denied.")


def data_file_links_into_missing_folder(desktop, binary):
    def prepare(work):
        os.symlink("missing/adatok.dat", os.path.join(work, DATA_FILE))
        return lambda: check(not os.path.exists(os.path.join(work, "missing")),
                             "a folder was created for the link")
    _unopenable(desktop, binary, prepare, [], "File not found.")


def data_file_is_a_pipe(desktop, binary):
    """A pipe holds no records: refused at once, where reading it would wait for a writer that
    never comes."""
    def prepare(work):
        path = os.path.join(work, DATA_FILE)
        os.mkfifo(path, 0o600)
        return lambda: (check(stat.S_ISFIFO(os.lstat(path).st_mode), "the pipe is still a pipe"),
                        check_equal(os.listdir(work), [DATA_FILE], "files in the working folder"))
    _unopenable(desktop, binary, prepare, [], "I/O error 1022.")


# -- the disk filling up during an append -------------------------------------------------------

def disk_full_during_append(desktop, binary):
    work, path = folder_with(desktop, [ALICE, BELA])
    limit = 2 * rb.RECORD_SIZE + 100
    typed = ("Teli Lemez", "Tata", "Vár u. 9.", "34-999", "77")
    with Program(desktop, binary, work, wrapper=["prlimit", f"--fsize={limit}", "--"]) as program:
        program.focus_window()
        program.fill_edits(typed)
        program.press("Új adat")
        new = rb.compose(base=ALICE, name=typed[0], city=typed[1], address=typed[2],
                         phone=typed[3], salary=77)
        program.press("Kiírás")
        program.expect_box("Disk full.")
        # The part of the record that fitted is cut away again: the file is as it was.
        check_file(path, ALICE + BELA, "the file after a full disk")
        program.press("Következő")
        program.wait_fields(rb.shown(BELA), "the second record")
        program.press("Következő")
        program.expect_box("Az utolsó adatot látod")
        program.press("Kiírás")  # tries again at the same place, meets the same limit
        program.expect_box("Disk full.")
        check_file(path, ALICE + BELA, "the file after a second full disk")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")

    # With room again, the next append stores the record once.
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.fill_edits(typed)
        program.press("Új adat")
        program.press("Kiírás")
        wait_file(path, ALICE + BELA + new, "the file after an append with room")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")


# -- killed right after a write -----------------------------------------------------------------

def _kill_after(program, button):
    """Presses `button`, then moves the focus on and waits for that: keys are handled in turn,
    so once the focus has moved, the button's command has run. Then kills the program at once."""
    program.press(button)
    program.key("shift+Tab")
    program.wait_focus_leaves(button)
    program.kill(signal.SIGKILL)
    check_equal(program.process.returncode, -signal.SIGKILL, "how the program ended")


def _read_back(desktop, binary, work, records):
    """A new run shows every record of the file in turn."""
    with Program(desktop, binary, work) as program:
        program.wait_fields(rb.shown(records[0]), "the first record after the restart")
        program.focus_window()
        for record in records[1:]:
            program.press("Következő")
            program.wait_fields(rb.shown(record), "a record after the restart")
        program.press("Következő")
        program.expect_box("Az utolsó adatot látod")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")


def killed_after_append(desktop, binary):
    work, path = folder_with(desktop, [ALICE])
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.fill_edits(("Hirtelen Vég", "Vác", "Rév u. 2.", "27-000", "12"))
        program.press("Új adat")
        _kill_after(program, "Kiírás")
    new = rb.compose(base=ALICE, name="Hirtelen Vég", city="Vác", address="Rév u. 2.",
                     phone="27-000", salary=12)
    check_file(path, ALICE + new, "the file after the kill")
    _read_back(desktop, binary, work, [ALICE, new])


def killed_after_modify(desktop, binary):
    work, path = folder_with(desktop, [ALICE, BELA, CECIL])
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.press("Következő")
        program.wait_fields(rb.shown(BELA), "the second record")
        program.fill_edits((None, "Kecskemét", None, None, "-1"))
        _kill_after(program, "Módosítás")
    changed = rb.compose(base=BELA, name="Szűcs Béla", city="Kecskemét",
                         address="Ősz utca 3.", phone="72-555", salary=-1)
    check_file(path, ALICE + changed + CECIL, "the file after the kill")
    _read_back(desktop, binary, work, [ALICE, changed, CECIL])


# -- another process changing the file ----------------------------------------------------------

def other_process_appends(desktop, binary):
    work, path = folder_with(desktop, [ALICE])
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.wait_fields(rb.shown(ALICE), "the first record")
        with open(path, "ab") as f:
            f.write(BELA)
        program.press("Következő")
        program.wait_fields(rb.shown(BELA), "the record the other process appended")
        program.press("Következő")
        program.expect_box("Az utolsó adatot látod")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")
    check_file(path, ALICE + BELA, "the file after browsing")


def other_process_truncates(desktop, binary):
    work, path = folder_with(desktop, [ALICE, BELA, CECIL])
    with Program(desktop, binary, work) as program:
        program.focus_window()
        for record in (BELA, CECIL):
            program.press("Következő")
            program.wait_fields(rb.shown(record), "browsing to the last record")
        # Another process cuts the file to the first record and part of the second.
        os.truncate(path, rb.RECORD_SIZE + 100)
        program.press("Előző")
        program.expect_box("Read beyond end of file.")
        program.wait_fields(rb.shown(CECIL), "the edits stay on the record shown")
        program.press("Következő")
        program.expect_box("Az utolsó adatot látod")
        program.wait_fields(rb.shown(CECIL), "the edits still on the record shown")
        # The failed read left the buffer as it was: Kiírás appends the record on show, over
        # the fragment, right after the only whole record.
        program.press("Kiírás")
        wait_file(path, ALICE + CECIL, "the file after Kiírás")
        program.press("Előző")
        program.expect_box("Az első adatot látod")
        program.press("Következő")
        program.wait_fields(rb.shown(CECIL), "the appended record")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")


SCENARIOS = {f.__name__: f for f in (
    working_folder_removed, data_file_is_a_folder, data_file_is_a_pipe,
    data_file_links_into_missing_folder,
    disk_full_during_append, killed_after_append, killed_after_modify, other_process_appends,
    other_process_truncates)}

if __name__ == "__main__":
    run_scenarios(SCENARIOS)
