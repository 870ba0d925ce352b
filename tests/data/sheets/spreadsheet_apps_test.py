#!/usr/bin/python3
"""kovirda-data's spreadsheets in LibreOffice Calc, the program people open them with: our .xlsx
and .ods converted by Calc to the other format and to CSV, every cell checked; Calc's own files
imported back to the same records, byte for byte; a sheet where Calc typed the telephones as
numbers imported with the warning and the digits it shows; and our .ods edited through Calc put
back by replace.

SCRIPT --program PATH runs it all in a fresh folder. Calc starts slowly, so the conversions are
few, each of several files.
"""

import argparse
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # the commands' harness
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)
rb = dt.rb

UTF8_CSV = "44,34,76,1"  # comma, quote, UTF-8, from the first line


def calc(work, target, outdir, *files, infilter=None):
    """Converts `files` with Calc, headless, with a profile of its own in `work`."""
    command = ["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
               *([f"--infilter={infilter}"] if infilter else []),
               "--convert-to", target, "--outdir", outdir, *files]
    completed = subprocess.run(command, cwd=work, capture_output=True, timeout=300)
    for name in files:
        stem = os.path.splitext(os.path.basename(name))[0]
        dt.check(any(f.startswith(stem + ".") for f in os.listdir(outdir)),
                 f"Calc converted {name} ({completed.stdout!r} {completed.stderr!r})")


def csv_cells(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    dt.PROGRAM = os.path.abspath(args.program)
    work = tempfile.mkdtemp(prefix="kovirda-calc-test-")
    try:
        run_all(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("spreadsheet_apps: passed")


def run_all(work):
    # Calc turns a CR into a line break of its own, so these texts hold line feeds only.
    records = [r for r in dt.tricky_records() if b"\r" not in r] + [
        dt.composed("Árvíztűrő tükörfúrógép", "Hódmezővásárhely", "Ő utca 5.\n2. em. 3.", "+36 (1) 234-5678", 987654),
        dt.composed("Öt", "", "", "00000", -42)]
    ours = dt.folder_with(work, "ours", b"".join(records))
    dt.run(ours, "export", "--output", "x.xlsx").expect(0, out="", err="")
    dt.run(ours, "export", "--output", "o.ods").expect(0, out="", err="")
    with open(os.path.join(work, "numbers.csv"), "w", encoding="utf-8", newline="") as f:
        f.write(dt.HEADER + "Kiss,Pécs,,06301234567,1500\r\nNagy,,,36201234567,-3\r\n")

    calc(work, "ods", os.path.join(work, "calc-ods"), os.path.join(ours, "x.xlsx"))
    calc(work, "xlsx", os.path.join(work, "calc-xlsx"), os.path.join(ours, "o.ods"),
         os.path.join(work, "numbers.csv"), infilter=f"CSV:{UTF8_CSV}")
    calc(work, f"csv:Text - txt - csv (StarCalc):{UTF8_CSV}", os.path.join(work, "calc-csv"),
         os.path.join(ours, "x.xlsx"), os.path.join(ours, "o.ods"))

    # Every cell as the window shows it: texts stay texts, the salary a number in decimal.
    expected = [list(dt.CAPTIONS)] + [list(rb.shown(r)[:4]) + [str(rb.salary_of(r))] for r in records]
    for name in ("x.csv", "o.csv"):
        dt.check_equal(csv_cells(os.path.join(work, "calc-csv", name)), expected, f"Calc's cells of {name}")

    # Calc's types: openpyxl reads the .xlsx Calc wrote from our .ods.
    import openpyxl
    sheet = openpyxl.load_workbook(os.path.join(work, "calc-xlsx", "o.xlsx"))["Adatok"]
    for row, record in zip(sheet.iter_rows(min_row=2), records):
        dt.check_equal([c.data_type for c in row[:5] if c.value is not None],
                       ["s"] * sum(1 for t in rb.shown(record)[:4] if t) + ["n"], f"Calc's types of {rb.shown(record)[0]!r}")

    # The text columns of our .ods are text as a whole, down past the records, as in our .xlsx:
    # a row typed below the list keeps a telephone's leading zeros.
    dt.check_equal(column_formats(os.path.join(work, "calc-xlsx", "o.xlsx"))[:4], ["@"] * 4,
                   "the text columns' format Calc gives the whole of them")

    # Calc's own files come back as the same records.
    composed = b"".join(dt.composed(*rb.shown(r)[:4], rb.salary_of(r)) for r in records)
    for made in (os.path.join(work, "calc-ods", "x.ods"), os.path.join(work, "calc-xlsx", "o.xlsx")):
        target = dt.folder_with(work, "back-" + os.path.basename(made))
        dt.run(target, "import", made).expect(0, out=f"{len(records)}\n", err="", what=f"the import of Calc's {made}")
        dt.check_equal(dt.read(os.path.join(target, dt.DATA_FILE)), composed, f"the records of Calc's {made}")

    # Calc typed the digits as numbers: the zero is gone, and the import says so.
    target = dt.folder_with(work, "numbers")
    dt.run(target, "import", os.path.join(work, "calc-xlsx", "numbers.xlsx")).expect(0, out="2\n", err=(
        "line 2: Telefon was a number in the sheet; a leading zero may have been lost\n"
        "line 3: Telefon was a number in the sheet; a leading zero may have been lost\n"))
    dt.check_equal(dt.read(os.path.join(target, dt.DATA_FILE)),
                   dt.composed("Kiss", "Pécs", "", "6301234567", 1500) + dt.composed("Nagy", "", "", "36201234567", -3),
                   "the records of Calc's typed sheet")

    replace_from_a_sheet_edited_in_calc(work, records)
    round_trips_through_calc(work)


# Records as an office keeps them: telephones whose leading zeros a spreadsheet drops, the all-zero
# record "Kiírás" stores from empty edits, and one without a name, whose row no import takes.
ROUND_TRIP_RECORDS = [
    dt.composed("Kiss Anna", "Pécs", "Fő u. 1.", "06301234567", 350000),
    dt.composed("Nagy Béla", "Győr", "", "0036204719368", 420000),
    dt.composed("Tóth Éva", "Eger", "Dobó tér 2.", "+36 1 234 5678", 0),
    bytes(rb.RECORD_SIZE),
    dt.composed("", "Vác", "", "06701234567", 0),
    dt.composed("Kovács Ida", "Szeged", "", "06209876543", -5),
]
TEXT_COLUMNS = f"CSV:{UTF8_CSV},1/2/2/2/3/2/4/2/5/1"  # Calc's import with the four text columns as text
CALC_CSV = f"csv:Text - txt - csv (StarCalc):{UTF8_CSV}"
STORED_PHONES_KEPT = "the telephones came back from the spreadsheet as numbers"
KEPT_ALL = f"kept {len(ROUND_TRIP_RECORDS)}, changed 0, added 0, removed 0\n"
# (what the clerk did, the file Calc saves, the file Calc opened, Calc's import filter, the edit
# to our CSV before Calc opens it, the summary, the records after the replace)
ROUND_TRIPS = [
    ("a CSV opened and saved unedited", "u.csv", "u.csv", f"CSV:{UTF8_CSV}", None, KEPT_ALL, ROUND_TRIP_RECORDS),
    ("an .ods opened and saved unedited", "o.ods", "o.ods", None, None, KEPT_ALL, ROUND_TRIP_RECORDS),
    ("an .xlsx opened and saved unedited", "x.xlsx", "x.xlsx", None, None, KEPT_ALL, ROUND_TRIP_RECORDS),
    ("a CSV with one row deleted", "cd.csv", "cd.csv", f"CSV:{UTF8_CSV}", ("delete", 3),
     "kept 5, changed 0, added 0, removed 1\n", ROUND_TRIP_RECORDS[:2] + ROUND_TRIP_RECORDS[3:]),
    ("an .ods with one row deleted", "od.ods", "od.csv", TEXT_COLUMNS, ("delete", 3),
     "kept 5, changed 0, added 0, removed 1\n", ROUND_TRIP_RECORDS[:2] + ROUND_TRIP_RECORDS[3:]),
    ("an .xlsx with one row deleted", "xd.xlsx", "xd.csv", TEXT_COLUMNS, ("delete", 3),
     "kept 5, changed 0, added 0, removed 1\n", ROUND_TRIP_RECORDS[:2] + ROUND_TRIP_RECORDS[3:]),
    ("an .ods with one row edited", "oe.ods", "oe.csv", TEXT_COLUMNS, ("city", 2, "Sopron"),
     "kept 5, changed 1, added 0, removed 0\n",
     ROUND_TRIP_RECORDS[:1] + [dt.composed("Nagy Béla", "Sopron", "", "0036204719368", 420000)]
     + ROUND_TRIP_RECORDS[2:]),
    ("an .xlsx with one row edited", "xe.xlsx", "xe.csv", TEXT_COLUMNS, ("city", 2, "Sopron"),
     "kept 5, changed 1, added 0, removed 0\n",
     ROUND_TRIP_RECORDS[:1] + [dt.composed("Nagy Béla", "Sopron", "", "0036204719368", 420000)]
     + ROUND_TRIP_RECORDS[2:]),
]


def round_trips_through_calc(work):
    """Our exports opened in Calc, edited or not, saved, and put back by replace: what the summary
    says, and the records after it. Every telephone comes back with its leading zeros, the records
    no import takes are kept, and Calc's CSV route, which types the telephones as numbers, says
    that it kept them as stored."""
    ours = dt.folder_with(work, "trips", b"".join(ROUND_TRIP_RECORDS))
    exported = dt.run(ours, "export").expect(0, out=None).out.decode()
    opened = os.path.join(work, "opened")
    os.makedirs(opened)
    for _, saved, name, _, edit, _, _ in ROUND_TRIPS:
        if name.endswith(".csv"):
            lines = exported.split("\r\n")
            if edit and edit[0] == "delete":
                del lines[edit[1]]
            elif edit:
                fields = next(csv.reader([lines[edit[1]]]))
                fields[1] = edit[2]
                lines[edit[1]] = ",".join(fields)
            with open(os.path.join(opened, name), "w", encoding="utf-8", newline="") as f:
                f.write("\r\n".join(lines))
        else:
            dt.run(ours, "export", "--output", os.path.join(opened, name)).expect(0, out="")
    # One start of Calc for each way of opening and saving.
    ways = {}
    for _, saved, name, infilter, _, _, _ in ROUND_TRIPS:
        extension = os.path.splitext(saved)[1][1:]
        ways.setdefault((CALC_CSV if extension == "csv" else extension, infilter), []).append(
            os.path.join(opened, name))
    saved_to = os.path.join(work, "saved")
    for (target, infilter), files in ways.items():
        calc(work, target, saved_to, *files, infilter=infilter)
    for what, saved, _, _, _, summary, records in ROUND_TRIPS:
        folder = dt.folder_with(work, "trip-" + saved.replace(".", "-"), b"".join(ROUND_TRIP_RECORDS))
        result = dt.run(folder, "replace", os.path.join(saved_to, saved)).expect(0, out=summary, what=what)
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(records), f"the records after {what}")
        dt.check_equal(STORED_PHONES_KEPT in result.err.decode(), saved.endswith(".csv"),
                       f"the warning of the telephones kept after {what}: {result.err!r}")


def replace_from_a_sheet_edited_in_calc(work, records):
    """Our .ods, edited as a user would (Calc's CSV of it changed: one row edited, the last
    removed, one added, then made an .ods by Calc again, its texts typed as text), put back by replace:
    exactly the edited records, and the changes counted."""
    rows = csv_cells(os.path.join(work, "calc-csv", "o.csv"))
    # The first record's address edited, the last removed, a new one added.
    edited = rows[:1] + [rows[1][:2] + ["Új utca 9."] + rows[1][3:]] + rows[2:-1] + [["Új Ember", "Pécs", "", "1", "9"]]
    os.makedirs(os.path.join(work, "edit"))
    with open(os.path.join(work, "edit", "people.csv"), "w", encoding="utf-8", newline="") as f:
        csv.writer(f, lineterminator="\r\n").writerows(edited)
    calc(work, "ods", os.path.join(work, "edited"), os.path.join(work, "edit", "people.csv"),
         infilter=f"CSV:{UTF8_CSV},1/2/2/2/3/2/4/2/5/1")
    folder = dt.folder_with(work, "replaced", b"".join(records))
    result = dt.run(folder, "replace", os.path.join(work, "edited", "people.ods"))
    wanted = b"".join(dt.composed(*row[:4], int(row[4])) for row in edited[1:])
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), wanted, "the records replaced from Calc's sheet")
    # Matched by content: the edited record changed, the last removed, the new one added.
    result.expect(0, out=f"kept {len(records) - 2}, changed 1, added 1, removed 1\n", err="",
                  what="the replace from Calc's sheet")


def column_formats(xlsx):
    """The number format of each column as a whole (A, B, ...) in an .xlsx, "General" unless set."""
    import re
    import zipfile
    with zipfile.ZipFile(xlsx) as z:
        sheet, styles = z.read("xl/worksheets/sheet1.xml").decode(), z.read("xl/styles.xml").decode()
    codes = {int(i): c for i, c in re.findall(r'<numFmt numFmtId="(\d+)" formatCode="([^"]*)"', styles)}
    codes.setdefault(49, "@")
    xfs = re.findall(r'<xf numFmtId="(\d+)"', styles.split("<cellXfs", 1)[1].split("</cellXfs>", 1)[0])
    formats = {}
    for attributes in re.findall(r"<col ([^>]*)/>", sheet):
        a = dict(re.findall(r'(\w+)="([^"]*)"', attributes))
        for column in range(int(a["min"]), int(a["max"]) + 1):
            formats[column] = codes.get(int(xfs[int(a.get("style", "0"))]), "General")
    return [formats.get(column, "General") for column in range(1, 6)]


if __name__ == "__main__":
    main()
