#!/usr/bin/python3
"""kovirda-data replace from outside: the data file's records become exactly the rows, in any
format import reads; what changed is said on one line; a dry run or a refusal leaves the file
byte for byte.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one in a fresh folder.
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the commands' harness
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)

CAPTIONS = ("Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés")
BACKUP = dt.DATA_FILE + ".bak"


def record(name, phone, salary, city="Pécs"):
    return dt.composed(name, city, "Fő u. 1.", phone, salary)


def texts(rec):
    return [*dt.rb.shown(rec)]


OLD = [record("Kiss Anna", "1", 100), record("Nagy Béla", "2", 200), record("Tóth Éva", "3", 300),
       record("Szabó Ödön", "4", 400)]


def the_records_become_exactly_the_rows_in_every_format(work):
    """Rows changed, one removed, one added, in CSV, .xlsx and .ods: the file holds exactly the
    composed rows and a stray tail is cut."""
    new = [OLD[0], record("Nagy Béla", "2", 250), OLD[2], record("Új Ember", "9", 900)]
    del new[2]  # Tóth Éva removed, Szabó Ödön removed, Új Ember added
    for name in ("rows.csv", "rows.xlsx", "rows.ods"):
        folder = dt.folder_with(work, name.replace(".", "-"), b"".join(OLD) + b"xy")
        dt.rows_in(folder, name, [CAPTIONS] + [texts(r) for r in new])
        dt.run(folder, "replace", name).expect(
            0, out="kept 1, changed 1, added 1, removed 2\n", what=name,
            err=f"warning: 2 stray bytes after the last record were dropped; {os.path.realpath(folder)}/{BACKUP} "
                "keeps them\n")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(new), f"the file ({name})")
        dt.check_equal(sorted(os.listdir(folder)), sorted([dt.DATA_FILE, BACKUP, name]), f"the folder ({name})")
        dt.run(folder, "replace", name).expect(0, out="kept 3, changed 0, added 0, removed 0\n", what=f"{name} again")


def the_counts_match_records_by_content_in_order(work):
    """As diff matches lines: a row deleted, inserted, edited or moved reads so, whatever its place;
    counts grouped in thousands; what the window does not show (bytes past a text, a length byte
    past the field, a zero byte and what follows it) does not make a record changed."""
    many = [record(f"Sor {i}", str(i), i) for i in range(1500)]
    thirty = [record(f"Ember {i}", f"0630{i:07d}", i, city=("Pécs", "Győr", "Eger")[i % 3]) for i in range(30)]
    edited = list(thirty)
    edited[7] = record("Ember 7", "06301111111", 7, city="Győr")
    moved = list(thirty)
    moved.insert(20, moved.pop(3))
    by_city = sorted(thirty, key=lambda r: (dt.rb.shown(r)[1], dt.rb.shown(r)[0]))
    leftover = bytearray(OLD[0])
    leftover[20] = ord("x")  # past the name's length
    long_length = bytearray(record("N" * 50, "5", 5))
    long_length[0] = 55  # shown as its 50 characters
    zero_inside = bytearray(record("Kovács Ödön", "6", 6))
    zero_inside[1 + 6] = 0  # "Kovács" shown, "\0Ödön" not
    cases = [
        # (the records before, the rows, the line)
        (OLD, OLD, "kept 4, changed 0, added 0, removed 0"),
        (OLD, OLD[:2], "kept 2, changed 0, added 0, removed 2"),
        (OLD[:1], OLD, "kept 1, changed 0, added 3, removed 0"),
        (OLD, OLD[1:], "kept 3, changed 0, added 0, removed 1"),
        ([], many, "kept 0, changed 0, added 1,500, removed 0"),
        (many, many[:1200] + OLD, "kept 1,200, changed 0, added 4, removed 300"),
        (thirty, thirty[:4] + thirty[5:], "kept 29, changed 0, added 0, removed 1"),
        (thirty, thirty[:4] + [record("Új", "1", 1)] + thirty[4:], "kept 30, changed 0, added 1, removed 0"),
        (thirty, edited, "kept 29, changed 1, added 0, removed 0"),
        (thirty, moved, "kept 29, moved 1, changed 0, added 0, removed 0"),
        (thirty, by_city, "kept 10, moved 20, changed 0, added 0, removed 0"),
        ([bytes(leftover)] + OLD[1:], OLD, "kept 4, changed 0, added 0, removed 0"),
        ([bytes(long_length), bytes(zero_inside)], [record("N" * 50, "5", 5), record("Kovács", "6", 6)],
         "kept 2, changed 0, added 0, removed 0"),
        (None, OLD[:2], "kept 0, changed 0, added 2, removed 0"),
    ]
    for number, (before, rows, line) in enumerate(cases):
        folder = dt.folder_with(work, f"case{number}", None if before is None else b"".join(before))
        dt.run(folder, "replace", "-", stdin=dt.csv_of(rows)).expect(0, out=line + "\n", err="",
                                                                      what=f"case {number}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(rows), f"the file, case {number}")


def a_dry_run_lists_each_change_and_writes_nothing(work):
    """Each record not kept on a line of its own, a changed one with its old and new texts (the
    salary's values only with --with-salary), then the line the replace prints."""
    new = [record("Kiss Anna", "1", 150), record("Nagy Béla", "22", 200, city="Győr"), OLD[2]]
    listing = {
        "existing": "record 1 changed: Fizetés\n"
                    "record 2 changed: Város 'Pécs' → 'Győr', Telefon '2' → '22'\n"
                    "record 4 removed: 'Szabó Ödön'; 'Pécs'; 'Fő u. 1.'; '4'\n",
        "missing": "".join(f"record {n} added: '{r[0]}'; '{r[1]}'; '{r[2]}'; '{r[3]}'\n"
                           for n, r in enumerate(map(texts, new), 1)),
    }
    for name, before in (("existing", b"".join(OLD) + b"z"), ("missing", None)):
        folder = dt.folder_with(work, name, before)
        dt.write(os.path.join(folder, "rows.csv"), dt.csv_of(new))
        line = "kept 1, changed 2, added 0, removed 1\n" if before else "kept 0, changed 0, added 3, removed 0\n"
        stray = "warning: 1 stray byte after the last record would be dropped\n" if before else ""
        dt.run(folder, "replace", "--dry-run", "rows.csv").expect(0, out=listing[name] + line, err=stray,
                                                                  what=f"a dry run ({name})")
        if before:
            dt.run(folder, "replace", "--dry-run", "--with-salary", "rows.csv").expect(
                0, out=listing[name].replace("Fizetés\n", "Fizetés 100 → 150\n").replace("'4'\n", "'4'; 400\n") + line,
                err=stray,
                what="a dry run with the salaries")
        if before is None:
            dt.check_equal(os.listdir(folder), ["rows.csv"], "the folder after a dry run into no file")
        else:
            dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), before, "the file after a dry run")
            os.chmod(os.path.join(folder, dt.DATA_FILE), 0o444)  # a dry run only reads
            dt.run(folder, "replace", "--dry-run", "rows.csv").expect(0, out=listing[name] + line,
                                                                      what="a read-only dry run")
            os.chmod(os.path.join(folder, dt.DATA_FILE), 0o600)
        if before is not None and os.geteuid() == 0 and shutil.which("setpriv"):
            # A user who may only read the file and its folder: a dry run needs no room there.
            os.chmod(work, 0o755)
            os.chmod(folder, 0o755)
            os.chmod(os.path.join(folder, dt.DATA_FILE), 0o644)
            dt.run(folder, "replace", "--dry-run", "rows.csv",
                   wrapper=("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")).expect(
                0, out=listing[name] + line, err=stray, what="a dry run by a user who may not write")
        kept = (f"warning: 1 stray byte after the last record was dropped; {os.path.realpath(folder)}/{BACKUP} "
                "keeps it\n") if before else ""
        dt.run(folder, "replace", "rows.csv").expect(0, out=line, err=kept, what=f"the replace itself ({name})")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(new), f"the file ({name})")


def a_refused_row_leaves_the_file_byte_for_byte(work):
    before = b"".join(OLD) + b"tail"
    long_name = "N" * 51
    cases = [
        ((), dt.HEADER + "Kiss,,,1,1\r\n,Pécs,,5,1\r\nNagy,,,2,egy\r\n",
         f"line 3: {dt.NAME_AND_PHONE}\nline 4: 'egy' is not a valid integer value.\n"),
        (("--strict",), dt.HEADER + f"{long_name},,,1,1\r\n", "line 2: Név would be cut to 50 characters\n"),
        ((), "Name,City\r\nKiss,Pécs\r\n", None),
    ]
    for number, (options, rows, err) in enumerate(cases):
        folder = dt.folder_with(work, f"case{number}", before)
        result = dt.run(folder, "replace", *options, "-", stdin=rows.encode())
        result.expect(1, out="", err=err, what=f"case {number}")
        dt.check(result.err.startswith(b"line "), f"case {number} names the line: {result.err!r}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), before, f"the file, case {number}")
        dt.check_equal(os.listdir(folder), [dt.DATA_FILE], f"the folder, case {number}")
    # The backup of the last replace that went through stays as it was.
    folder = dt.folder_with(work, "kept-backup", before)
    dt.run(folder, "replace", "-", stdin=dt.csv_of(OLD[:3] + [record("Új Ember", "9", 900)])).expect(0)
    after, backup = dt.read(os.path.join(folder, dt.DATA_FILE)), dt.read(os.path.join(folder, BACKUP))
    dt.run(folder, "replace", "-", stdin=cases[0][1].encode()).expect(1, out="", err=cases[0][2])
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), after, "the file after a refusal")
    dt.check_equal(dt.read(os.path.join(folder, BACKUP)), backup, "the earlier backup after a refusal")
    dt.check_equal(sorted(os.listdir(folder)), sorted([dt.DATA_FILE, BACKUP]), "the folder after a refusal")
    # No file, every row refused: none is made.
    folder = dt.folder_with(work, "none")
    dt.run(folder, "replace", "-", stdin=cases[0][1].encode()).expect(1, out="")
    dt.check_equal(os.listdir(folder), [], "the folder with no file")


def nothing_is_made_for_nothing(work):
    """Only a header row removes every record of a file, and makes no file where there was none."""
    folder = dt.folder_with(work, "none")
    dt.run(folder, "replace", "-", stdin=dt.HEADER.encode()).expect(0, out="kept 0, changed 0, added 0, removed 0\n",
                                                                    err="")
    dt.check_equal(os.listdir(folder), [], "the folder")
    folder = dt.folder_with(work, "emptied", b"".join(OLD))
    dt.run(folder, "replace", "--allow-removal", "-", stdin=dt.HEADER.encode()).expect(
        0, out="kept 0, changed 0, added 0, removed 4\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"", "the file emptied")
    # An empty input has no header row: refused, nothing changes.
    folder = dt.folder_with(work, "empty-input", b"".join(OLD))
    dt.run(folder, "replace", "-", stdin=b"").expect(
        1, out="", err=f"line 1: the first row must be the header {dt.HEADER.strip()}, but the input is empty\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(OLD), "the file after an empty input")
    # With --no-header nothing tells an empty input from a mistake: refused, the records kept;
    # a row replaces them as usual.
    dt.run(folder, "replace", "--no-header", "-", stdin=b"").expect(
        1, out="", err="the input holds no row; with --no-header an empty input may be a mistake, so the records "
                       "are kept (a CSV file of only the header row removes them all)\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(OLD), "the file after --no-header")
    dt.run(folder, "replace", "--no-header", "--allow-removal", "-",
           stdin="Kiss Anna,Pécs,Fő u. 1.,1,100\r\n".encode()).expect(0, out="kept 1, changed 0, added 0, removed 3\n",
                                                                        err="")


def telephones_a_spreadsheet_took_for_numbers_are_kept_as_stored(work):
    """Leading zeros lost, 36… or 0036… for 06…: the stored telephone stays, with a warning naming
    the records, in CSV, .xlsx and .ods alike, also past a deleted row; under --strict, refused."""
    phones = [("06704118989", "6704118989"), ("0036204719368", "36204719368"), ("06201234567", "36201234567"),
              ("06301234567", "0036301234567"), ("+36 30 1234567", "+36 30 1234567"), ("1-234", "1-234")]
    stored = [record(f"Ember {i}", was, i) for i, (was, _) in enumerate(phones)]
    came = [texts(record(f"Ember {i}", now, i)) for i, (_, now) in enumerate(phones)]
    for name in ("rows.csv", "rows.xlsx", "rows.ods"):
        folder = dt.folder_with(work, name.replace(".", "-"), b"".join(stored))
        dt.rows_in(folder, name, [CAPTIONS] + came)
        warning = ("warning: records 1, 2, 3, 4: the telephones came back from the spreadsheet as numbers, without "
                   "their leading zeros ('6704118989' for '06704118989')")
        dt.run(folder, "replace", "--strict", name).expect(
            1, out="", err=warning.removeprefix("warning: ") + "; refused under --strict, nothing was changed\n",
            what=f"{name} under --strict")
        dt.run(folder, "replace", name).expect(0, out="kept 6, changed 0, added 0, removed 0\n",
                                               err=warning + ", and are kept as stored\n", what=name)
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(stored), f"the file ({name})")
    folder = dt.folder_with(work, "deleted", b"".join(stored))
    dt.rows_in(folder, "rows.csv", [CAPTIONS] + came[:1] + came[2:])
    dt.run(folder, "replace", "rows.csv").expect(
        0, out="kept 5, changed 0, added 0, removed 1\n",
        err="warning: records 1, 2, 3: the telephones came back from the spreadsheet as numbers, without their "
            "leading zeros ('6704118989' for '06704118989'), and are kept as stored\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(stored[:1] + stored[2:]), "the file")


def removing_most_records_needs_to_be_meant(work):
    """A sheet of only its header, one row of many, or another file altogether: refused, saying how
    many would go, the file and its folder as they were; --allow-removal lets it through."""
    thirty = [record(f"Ember {i}", f"0630{i:07d}", i) for i in range(30)]
    others = [record(f"Más {i}", f"0620{i:07d}", i) for i in range(30)]
    cases = [
        ([], "30 of the 30", "kept 0, changed 0, added 0, removed 30"),
        (thirty[:1], "29 of the 30", "kept 1, changed 0, added 0, removed 29"),
        (thirty[:14], "16 of the 30", "kept 14, changed 0, added 0, removed 16"),
        (others, "30 of the 30", "kept 0, changed 0, added 30, removed 30"),
    ]
    for number, (rows, how_many, line) in enumerate(cases):
        folder = dt.folder_with(work, f"case{number}", b"".join(thirty))
        dt.run(folder, "replace", "-", stdin=dt.csv_of(rows)).expect(
            1, out="", err=f"kovirda-data: the replace would remove {how_many} records stored, which no row holds any "
                           "more; nothing was changed. Give --allow-removal if that is meant\n", what=f"case {number}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(thirty), f"the file, case {number}")
        dt.check_equal(os.listdir(folder), [dt.DATA_FILE], f"the folder, case {number}")
        dt.run(folder, "replace", "--allow-removal", "-", stdin=dt.csv_of(rows)).expect(
            0, out=line + "\n", err="", what=f"case {number} allowed")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(rows), f"the file allowed, case {number}")
    # Half of them may go without a word.
    folder = dt.folder_with(work, "half", b"".join(thirty))
    dt.run(folder, "replace", "-", stdin=dt.csv_of(thirty[:15])).expect(0, out="kept 15, changed 0, added 0, removed 15\n")


def undo_puts_back_the_records_the_last_replace_changed(work):
    """The records as they were, stray bytes too, come back byte for byte, once; the backup has the
    data file's permissions; after two replaces, the last is undone; a file changed since (an
    import, a record written in the window) is refused and kept as it is."""
    before = b"".join(OLD) + b"tail"
    first = [OLD[0], record("Nagy Béla", "2", 250), OLD[2], OLD[3]]
    second = first[:3] + [record("Új Ember", "9", 900)]
    folder = dt.folder_with(work, "undo", before)
    data, backup = os.path.join(folder, dt.DATA_FILE), os.path.join(folder, BACKUP)
    os.chmod(data, 0o640)
    dt.run(folder, "replace", "-", stdin=dt.csv_of(first)).expect(0, out="kept 3, changed 1, added 0, removed 0\n")
    dt.check_equal(oct(os.stat(backup).st_mode & 0o777), oct(0o640), "the backup's permissions")
    dt.run(folder, "replace", "-", stdin=dt.csv_of(first)).expect(0, out="kept 4, changed 0, added 0, removed 0\n",
                                                                 what="a replace that changes nothing")
    dt.run(folder, "replace", "-", stdin=dt.csv_of(second)).expect(0, out="kept 3, changed 0, added 1, removed 1\n")
    place = f"{dt.DATA_FILE} (in {os.path.realpath(folder)})"
    dt.run(folder, "undo").expect(0, out=f"restored 4 records of {place} as they were before the replace\n", err="")
    dt.check_equal(dt.read(data), b"".join(first), "the file after undoing the second replace")
    dt.check_equal(os.listdir(folder), [dt.DATA_FILE], "the folder after undo")
    dt.run(folder, "undo").expect(1, out="", err=f"kovirda-data: {place}: no replace to undo; a replace keeps the "
                                                 f"records as they were in {os.path.realpath(backup)}\n")
    dt.check_equal(dt.read(data), b"".join(first), "the file after a second undo")

    folder = dt.folder_with(work, "stray", before)
    data = os.path.join(folder, dt.DATA_FILE)
    dt.run(folder, "replace", "-", stdin=dt.csv_of(first)).expect(0)
    dt.run(folder, "undo", "./" + dt.DATA_FILE).expect(
        0, out=f"restored 4 records of ./{dt.DATA_FILE} as they were before the replace, and 4 stray bytes after "
               "them\n")
    dt.check_equal(dt.read(data), before, "the file with its stray bytes, byte for byte")

    folder = dt.folder_with(work, "changed-since", before)
    data, backup = os.path.join(folder, dt.DATA_FILE), os.path.join(folder, BACKUP)
    dt.run(folder, "replace", "-", stdin=dt.csv_of(first)).expect(0)
    dt.run(folder, "import", "-", stdin=dt.csv_of([record("Később", "7", 7)])).expect(0, out="1\n")
    after = dt.read(data)
    dt.run(folder, "undo").expect(
        1, out="", err=f"kovirda-data: {dt.DATA_FILE} (in {os.path.realpath(folder)}) changed after the replace (a "
                       "record written in the window, an import), so undo would lose those records; nothing was "
                       f"changed. The records as they were before the replace are in {os.path.realpath(backup)}\n")
    dt.check_equal(dt.read(data), after, "the file after a refused undo")
    dt.check_equal(dt.read(backup)[:len(before)], before, "the backup holds the records as they were")


def an_import_meanwhile_waits_for_the_replace(work):
    """An import run while a replace still reads its rows waits for the replace, so its record is
    added after the rows instead of being removed as one no row holds."""
    people = [record(f"Ember {i}", f"0630{i:07d}", i) for i in range(3000)]
    folder = dt.folder_with(work, "meanwhile", b"".join(people))
    data = os.path.join(folder, dt.DATA_FILE)
    rows = dt.csv_of(people)
    half = rows.index(b"\r\n", len(rows) // 2) + 2  # more than the first piece the rows are read in
    replace = subprocess.Popen([dt.PROGRAM, "replace", "-"], cwd=folder, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    importing = None
    try:
        replace.stdin.write(rows[:half])
        replace.stdin.flush()
        # The replace holds the file once it reads its rows: a lock on it shows in /proc/locks.
        inode = f":{os.stat(data).st_ino} "
        deadline = time.monotonic() + 10
        while not any(inode in line for line in dt.read("/proc/locks").decode().splitlines()):
            dt.check(time.monotonic() < deadline and replace.poll() is None, "the replace holds the file")
            time.sleep(0.02)
        dt.write(os.path.join(folder, "later.csv"), dt.csv_of([record("Később", "7", 7)]))
        importing = subprocess.Popen([dt.PROGRAM, "import", "later.csv"], cwd=folder, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        time.sleep(0.5)
        dt.check(importing.poll() is None, "the import waits while the replace reads its rows")
        replace.stdin.write(rows[half:])
        replace.stdin.close()
        dt.check_equal((replace.wait(30), replace.stdout.read(), replace.stderr.read()),
                       (0, b"kept 3,000, changed 0, added 0, removed 0\n", b""), "the replace")
        dt.check_equal((importing.wait(30), importing.stdout.read(), importing.stderr.read()),
                       (0, b"1\n", b""), "the import")
    finally:
        for process in (replace, importing):
            if process and process.poll() is None:
                process.kill()
    dt.check_equal(dt.read(data), b"".join(people) + record("Később", "7", 7), "the records, the import's last")


def options_that_leave_rows_out_are_refused(work):
    folder = dt.folder_with(work, "f", b"".join(OLD))
    for option in ("--skip-refused", "--skip-duplicates"):
        dt.run(folder, "replace", option, "-", stdin=dt.HEADER.encode()).expect(
            2, out="", err=f"kovirda-data: '{option}' is not an option of replace: the records become every row or "
                           "none, so no row is left out\nTry 'kovirda-data --help' for more information.\n",
            what=option)
    dt.run(folder, "import", "--dry-run", "-").expect(
        2, out="", err="kovirda-data: '--dry-run' is not an option of import\n"
                       "Try 'kovirda-data --help' for more information.\n")
    dt.run(folder, "replace").expect(2, out="", what="replace without rows")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(OLD), "the file")


SCENARIOS = {f.__name__: f for f in (
    the_records_become_exactly_the_rows_in_every_format, the_counts_match_records_by_content_in_order,
    a_dry_run_lists_each_change_and_writes_nothing, a_refused_row_leaves_the_file_byte_for_byte,
    nothing_is_made_for_nothing, telephones_a_spreadsheet_took_for_numbers_are_kept_as_stored,
    removing_most_records_needs_to_be_meant,
    undo_puts_back_the_records_the_last_replace_changed, an_import_meanwhile_waits_for_the_replace,
    options_that_leave_rows_out_are_refused)}


def main():
    dt.run_scenarios(SCENARIOS, "kovirda-replace-test-")


if __name__ == "__main__":
    main()
