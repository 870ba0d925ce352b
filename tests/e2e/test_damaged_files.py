#!/usr/bin/python3
"""Damaged and foreign data files, built byte by byte, opened and browsed in the real program:
what each edit shows is checked against the bytes, and bytes the program did not write to must
stay as they were."""

import os
import random

import record_bytes as rb
from harness import (DATA_FILE, Program, check, check_equal, check_file,
                     run_scenarios, wait_file, write_file)

BASE = rb.compose(name="Alap Adat", city="Budapest", address="Kossuth tér 1.", phone="1-234",
                  salary=1000)


def ascending_text(length, start=0):
    """Printable text whose every position differs from its neighbours, so that any shift or
    overrun shows."""
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    return "".join(letters[(start + i) % len(letters)] for i in range(length)).encode()


def with_fields(record, **fields):
    """`fields` maps a field to (length byte, area bytes)."""
    for field, (length, area) in fields.items():
        record = rb.set_raw_field(record, field, length, area)
    return record


def make_folder(desktop, data):
    work = desktop.make_folder()
    path = os.path.join(work, DATA_FILE)
    write_file(path, data)
    return work, path


def browse_all(program, records):
    """Shows every record in turn from the first, then meets the end."""
    program.wait_fields(rb.shown(records[0]), "record 0")
    program.focus_window()
    for index, record in enumerate(records[1:], start=1):
        program.press("Következő")
        program.wait_fields(rb.shown(record), f"record {index}")
    program.press("Következő")
    program.expect_box("Az utolsó adatot látod")
    program.wait_fields(rb.shown(records[-1]), "the last record after the end")


def browse_file(desktop, binary, records, tail=b""):
    """Browses a file of `records` (and a stray tail) and quits; the file must not change."""
    data = b"".join(records) + tail
    work, path = make_folder(desktop, data)
    with Program(desktop, binary, work) as program:
        browse_all(program, records)
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")
    check_file(path, data, "the file after browsing")


def lengths_above_capacity(desktop, binary):
    caps = {f: rb.TEXT_FIELDS[f][1] for f in rb.FIELD_ORDER}
    full = {f: ascending_text(caps[f], start=i * 7) for i, f in enumerate(rb.FIELD_ORDER)}
    records = [
        # One past the capacity: the byte after the area is the next field's length byte,
        # and must not be shown.
        with_fields(BASE, **{f: (caps[f] + 1, full[f]) for f in rb.FIELD_ORDER}),
        with_fields(BASE, **{f: (255, full[f]) for f in rb.FIELD_ORDER}),
        with_fields(BASE, **{f: (caps[f], full[f]) for f in rb.FIELD_ORDER}),
        with_fields(BASE, name=(200, full["name"]), phone=(128, full["phone"])),
    ]
    for record in records[:3]:
        check_equal(rb.shown(record)[:4], tuple(full[f].decode() for f in rb.FIELD_ORDER),
                    "the oracle shows whole areas")
    browse_file(desktop, binary, records)


def zero_bytes_in_texts(desktop, binary):
    records = [
        with_fields(BASE, name=(10, b"Kiss\0P\xe9ter"), city=(7, b"\0Szeged"),
                    address=(0, b"Nem latszik"), phone=(5, b"06\x0030")),
        with_fields(BASE, name=(255, bytes(50)), city=(80, b"Eger" + bytes(76)),
                    address=(50, b"V\xe1ci \xfat 1." + b"\0" * 40), phone=(20, b"\0" * 19 + b"9")),
    ]
    check_equal(rb.shown(records[0])[:4], ("Kiss", "", "", "06"), "the oracle cuts at zeros")
    browse_file(desktop, binary, records)


def windows_1250_bytes(desktop, binary):
    undefined = bytes(rb.UNDEFINED_CP1250)
    records = [
        with_fields(BASE, name=(11, b"A\x81B\x83C\x88D\x90E\x98F"), phone=(5, undefined)),
        with_fields(BASE, city=(80, bytes(range(0x80, 0xD0)))),
        with_fields(BASE, city=(48, bytes(range(0xD0, 0x100))), address=(31, bytes(range(1, 32)))),
        with_fields(BASE, city=(80, bytes(range(0x20, 0x70))),
                    address=(16, bytes(range(0x70, 0x80)))),
    ]
    check_equal(rb.shown(records[0])[3], "\x81\x83\x88\x90\x98", "the oracle's undefined bytes")
    browse_file(desktop, binary, records)


def random_bytes(desktop, binary):
    generator = random.Random(20240611)
    records = [bytes(generator.getrandbits(8) for _ in range(rb.RECORD_SIZE)) for _ in range(8)]
    records += [b"\xff" * rb.RECORD_SIZE, bytes(rb.RECORD_SIZE)]
    browse_file(desktop, binary, records)


def stray_tail_after_records(desktop, binary):
    tail = bytes(random.Random(7).getrandbits(8) for _ in range(150))
    records = [BASE, with_fields(BASE, name=(9, b"M\xe1sodik!"))]
    work, path = make_folder(desktop, b"".join(records) + tail)
    with Program(desktop, binary, work) as program:
        browse_all(program, records)
        # The tail is no record: an append goes where it starts, over it, with the record on
        # show (Kiírás writes the buffer as it is).
        program.press("Kiírás")
        wait_file(path, b"".join(records) + records[1], "the file after Kiírás")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")


def shorter_than_a_record(desktop, binary):
    fragment = ascending_text(100)
    work, path = make_folder(desktop, fragment)
    with Program(desktop, binary, work) as program:
        program.wait_fields(rb.EMPTY_FIELDS, "the window over a file with no whole record")
        program.focus_window()
        program.press("Következő")
        program.expect_box("Az utolsó adatot látod")
        check_file(path, fragment, "the file after browsing")
        program.fill_edits(("Első Igazi", "Ózd", "Gyár u. 1.", "48-100", "-7"))
        program.press("Új adat")
        program.press("Kiírás")
        written = rb.compose(name="Első Igazi", city="Ózd", address="Gyár u. 1.", phone="48-100",
                             salary=-7)
        wait_file(path, written, "the file after Kiírás over the fragment")
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")


# -- a file just past what 32-bit offsets reach -------------------------------------------------

SPARSE_RECORDS = 10_129_641          # its size, 2,147,483,892 bytes, is just past 2^31 - 1
LAST_REACHABLE = 10_129_639          # the last record whose offset fits in 31 bits
NEAR_END = {
    LAST_REACHABLE - 1: rb.compose(name="Utolsó Előtti", city="Vége", phone="1", salary=38),
    LAST_REACHABLE: rb.compose(name="Legutolsó", city="Határ", phone="2", salary=39),
    LAST_REACHABLE + 1: rb.compose(name="Elérhetetlen", city="Túl", phone="3", salary=40),
}


def make_sparse(path):
    os.truncate(path, SPARSE_RECORDS * rb.RECORD_SIZE)
    fd = os.open(path, os.O_WRONLY)
    try:
        for index, record in NEAR_END.items():
            os.pwrite(fd, record, index * rb.RECORD_SIZE)
    finally:
        os.close(fd)


def check_sparse(path, expected):
    """The file holds `expected` ({offset: bytes}) and zeros everywhere else, read only where
    the file system keeps data."""
    check_equal(os.path.getsize(path), SPARSE_RECORDS * rb.RECORD_SIZE, "the sparse file's size")
    size = os.path.getsize(path)
    fd = os.open(path, os.O_RDONLY)
    try:
        covered = 0
        position = 0
        while position < size:
            try:
                start = os.lseek(fd, position, os.SEEK_DATA)
            except OSError:
                break
            end = os.lseek(fd, start, os.SEEK_HOLE)
            check(end - start < 1 << 22, f"unexpected data between {start} and {end}")
            data = os.pread(fd, end - start, start)
            for offset, chunk in expected.items():
                if start <= offset < end:
                    check_equal(data[offset - start:offset - start + len(chunk)], chunk,
                                f"the bytes at {offset}")
                    data = (data[:offset - start] + bytes(len(chunk))
                            + data[offset - start + len(chunk):])
                    covered += 1
            check(not any(data), f"bytes the program did not write changed in {start}..{end}")
            position = end
        check_equal(covered, len(expected), "regions found holding data")
    finally:
        os.close(fd)


def sparse_past_32_bit_offsets(desktop, binary):
    work, path = make_folder(desktop, BASE)
    expected = {0: BASE, **{i * rb.RECORD_SIZE: r for i, r in NEAR_END.items()}}
    with Program(desktop, binary, work) as program:
        program.wait_fields(rb.shown(BASE), "the only record")
        program.focus_window()
        # While the end-of-file box is up, another program makes the file huge; the box's
        # answer puts the program on the file's last record.
        program.press("Következő")
        program.expect_box("Az utolsó adatot látod", while_shown=lambda: make_sparse(path))
        program.press("Előző")
        program.wait_fields(rb.shown(NEAR_END[LAST_REACHABLE]), "the last reachable record")
        program.press("Következő")
        program.expect_box("I/O error 131.")
        program.wait_fields(rb.shown(NEAR_END[LAST_REACHABLE]), "the edits after the failed seek")
        program.press("Előző")
        program.wait_fields(rb.shown(NEAR_END[LAST_REACHABLE]), "the last reachable record again")
        program.press("Előző")
        program.wait_fields(rb.shown(NEAR_END[LAST_REACHABLE - 1]), "the one before it")
        program.press("Kiírás")  # an append would start past the reach of an offset
        program.expect_box("I/O error 131.")
        check_sparse(path, expected)
        program.fill_edits((None, None, None, None, "-38"))
        program.press("Módosítás")
        changed = rb.compose(base=NEAR_END[LAST_REACHABLE - 1], name="Utolsó Előtti",
                             city="Vége", address="", phone="1", salary=-38)
        expected[(LAST_REACHABLE - 1) * rb.RECORD_SIZE] = changed
        program.press("Kilépés")
        check_equal(program.wait_exit(), 0, "exit status after Kilépés")
    check_sparse(path, expected)

    # Opened as it is now, the huge file shows its first record and refuses appends.
    with Program(desktop, binary, work) as program:
        program.wait_fields(rb.shown(BASE), "the first record of the huge file")
        program.focus_window()
        program.press("Kiírás")
        program.expect_box("I/O error 131.")
        program.send_close_box()
        check_equal(program.wait_exit(), 0, "exit status after the close box")
    check_sparse(path, expected)


SCENARIOS = {f.__name__: f for f in (
    lengths_above_capacity, zero_bytes_in_texts, windows_1250_bytes, random_bytes,
    stray_tail_after_records, shorter_than_a_record, sparse_past_32_bit_offsets)}

if __name__ == "__main__":
    run_scenarios(SCENARIOS)
