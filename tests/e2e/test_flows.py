#!/usr/bin/python3
"""A user's everyday flows in the real program: the first start, entering records from the
keyboard, browsing, changing a record, a bad salary, and the two ways to end the program."""

import os

import record_bytes as rb
from harness import (BUTTON_NAMES, DATA_FILE, EDIT_NAMES, OTHER_STOP, TAB_ORDER, Program,
                     check, check_equal, check_file, run_scenarios, wait_file, wait_for)

ALICE = rb.compose(name="Kovács Ödön", city="Győr", address="Árpád út 12. II/4",
                   phone="+36 96 123 456", salary=450000)
BELA = rb.compose(name="Szűcs Béla", city="Pécs", address="Ősz utca 3.", phone="72-555",
                  salary=-1200, filled=0)
CECIL = rb.compose(name="Nagy Cecília", city="Szeged", address="Tisza Lajos krt. 5.",
                   phone="06 62 777 888", salary=0)


def folder_with(desktop, records):
    work = desktop.make_folder()
    path = os.path.join(work, DATA_FILE)
    with open(path, "wb") as f:
        f.write(b"".join(records))
    return work, path


def first_start(desktop, binary):
    work = desktop.make_folder()
    path = os.path.join(work, DATA_FILE)
    with Program(desktop, binary, work) as program:
        program.focus_window()
        check_equal(os.listdir(work), [DATA_FILE], "files in the folder after the first start")
        check_file(path, b"", "the data file of a first start")
        program.wait_fields(rb.EMPTY_FIELDS, "an empty file shows no record")
        program.expect_no_box()
        check_equal(program.focused_name(), EDIT_NAMES[0], "control focused at the start")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")
    check_file(path, b"", "the data file after quitting")


def tab_order(desktop, binary):
    work = desktop.make_folder()
    with Program(desktop, binary, work) as program:
        program.focus_window()
        visited = [program.focused_name()]
        for _ in range(len(TAB_ORDER) - 1):
            before = visited[-1]
            program.key("Tab")
            visited.append(program.wait_focus_leaves(before))
        check_equal(tuple(visited), TAB_ORDER, "the tab order")
        for expected in reversed(TAB_ORDER[:-1]):
            program.key("shift+Tab")
            wait_for(lambda: program.focused_name() == expected,
                     f"Shift+Tab to come back to {expected!r}")


def tab_wraps_to_first_edit(desktop, binary):
    """Tab on the last button goes round to the first edit, with no unseen stop between."""
    work = desktop.make_folder()
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.tab_to(BUTTON_NAMES[-1])
        program.key("Tab")
        stop = program.wait_focus_leaves(BUTTON_NAMES[-1])
        check(stop != OTHER_STOP, "Tab from Módosítás stops on something that is not a control")
        check_equal(stop, EDIT_NAMES[0], "control after Módosítás")
        program.key("shift+Tab")
        wait_for(lambda: program.focused_name() == BUTTON_NAMES[-1],
                 "Shift+Tab from the first edit to go back to the last button")


def keyboard_entry(desktop, binary):
    work = desktop.make_folder()
    path = os.path.join(work, DATA_FILE)
    first = ("Kovács Ödön", "Győr", "Árpád út 12. II/4", "+36 96 123 456", "450000")
    # Shorter texts than the first record's: the program leaves the rest of each area as the
    # previous record left it, and the file must show exactly that.
    second = ("ŐRÜLT Ű", "Pécs", "Fő u. 1", "72-555", "-1200")
    with Program(desktop, binary, work) as program:
        program.focus_window()
        check_equal(program.focused_name(), EDIT_NAMES[0], "control focused at the start")
        for value in first:  # typed in order, moving on with Tab alone
            program.type_text(value)
            program.key("Tab")
        program.wait_fields(first, "the edits after typing the first record")
        wait_for(lambda: program.focused_name() == "Új adat", "Tab from Edit5 to reach Új adat")
        program.key("space")                   # Új adat
        program.key("Tab", "Tab", "Tab")       # to Kiírás
        wait_for(lambda: program.focused_name() == "Kiírás", "the focus on Kiírás")
        program.key("Return")
        record1 = rb.compose(name=first[0], city=first[1], address=first[2], phone=first[3],
                             salary=450000)
        wait_file(path, record1, "the file after the first Kiírás")

        program.fill_edits(second)
        program.press("Új adat", key="Return")
        program.press("Kiírás", key="space")
        record2 = rb.compose(base=record1, name=second[0], city=second[1], address=second[2],
                             phone=second[3], salary=-1200)
        wait_file(path, record1 + record2, "the file after the second Kiírás")
        program.wait_fields(second, "the edits keep what was typed")

        program.press("Kilépés", key="Return")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")
    check_file(path, record1 + record2, "the file after quitting")


def browse_to_both_ends(desktop, binary):
    records = [ALICE, BELA, CECIL]
    work, path = folder_with(desktop, records)
    with Program(desktop, binary, work) as program:
        program.wait_fields(rb.shown(ALICE), "the first record at the start")
        program.focus_window()
        program.press("Előző")
        program.expect_box("Az első adatot látod")
        program.wait_fields(rb.shown(ALICE), "the first record stays after the first-record box")
        for record in (BELA, CECIL):
            program.press("Következő")
            program.wait_fields(rb.shown(record), "the next record")
        program.press("Következő")
        program.expect_box("Az utolsó adatot látod", close_key="space")
        program.wait_fields(rb.shown(CECIL), "the last record stays after the last-record box")
        for record in (BELA, ALICE):
            program.press("Előző", key="Return")
            program.wait_fields(rb.shown(record), "the previous record")
        program.press("Előző")
        program.expect_box("Az első adatot látod")
        program.press("Következő")
        program.wait_fields(rb.shown(BELA), "Következő after the first-record box")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")
    check_file(path, b"".join(records), "the file after browsing")


def modify_in_place(desktop, binary):
    # Fill bytes and a clear "filled" byte are kept from the record as it was read.
    bela = bytes(BELA[:rb.FILL_AT]) + b"\x07\x08\x09"
    records = [ALICE, bela, CECIL]
    work, path = folder_with(desktop, records)
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.press("Következő")
        program.wait_fields(rb.shown(bela), "the second record")
        # A phone longer than its 20 places is stored cut to them.
        long_phone = "06 30 123 4567 mellék 12"
        program.fill_edits((None, "Debrecen", None, long_phone, "$7FFFFFFF"))
        program.press("Módosítás")
        changed = rb.compose(base=bela, name="Szűcs Béla", city="Debrecen",
                             address="Ősz utca 3.", phone=long_phone, salary=0x7FFFFFFF)
        check_equal(rb.shown(changed)[3], long_phone[:20], "the oracle cuts the phone")
        wait_file(path, ALICE + changed + CECIL, "the file after Módosítás")
        program.press("Előző")
        program.wait_fields(rb.shown(ALICE), "the first record")
        program.press("Következő")
        program.wait_fields(rb.shown(changed), "the changed record read back")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")
    check_file(path, ALICE + changed + CECIL, "the file after quitting")


def refused_input(desktop, binary):
    work, path = folder_with(desktop, [ALICE])
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.fill_edits(("Valaki Más", None, None, None, "abc"))
        for button in ("Módosítás", "Új adat"):
            program.press(button)
            program.expect_box("'abc' is not a valid integer value.")
            check_file(path, ALICE, f"the file after {button} with a bad salary")
        program.fill_edits(("", None, None, None, "100"))
        for button in ("Új adat", "Módosítás"):
            program.press(button)
            program.expect_box("A név és a telefonszám mezőket megkell adni")
            check_file(path, ALICE, f"the file after {button} without a name")
        # None of the refused commands touched the buffer: Kiírás appends the record as read.
        program.press("Kiírás")
        wait_file(path, ALICE + ALICE, "the file after Kiírás")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")


def close_box(desktop, binary):
    work, path = folder_with(desktop, [ALICE])
    with Program(desktop, binary, work) as program:
        program.focus_window()
        program.fill_edits(("Új Ember", "Eger", "Dobó tér 1.", "36-111", "99"))
        program.press("Új adat")
        program.press("Kiírás")
        new = rb.compose(base=ALICE, name="Új Ember", city="Eger", address="Dobó tér 1.",
                         phone="36-111", salary=99)
        wait_file(path, ALICE + new, "the file after Kiírás")
        program.fill_edits((None, None, None, None, "-5"))
        program.press("Módosítás")  # still on record 0: it becomes the new record, salary -5
        changed = rb.compose(base=new, salary=-5)
        wait_file(path, changed + new, "the file after Módosítás")
        program.send_close_box()
        check_equal(program.wait_exit(), 0, "exit status after the close box")
    check_file(path, changed + new, "the file after the close box")


SCENARIOS = {f.__name__: f for f in (
    first_start, tab_order, tab_wraps_to_first_edit, keyboard_entry, browse_to_both_ends,
    modify_in_place, refused_input, close_box)}

if __name__ == "__main__":
    run_scenarios(SCENARIOS)
