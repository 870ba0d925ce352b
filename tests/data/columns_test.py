#!/usr/bin/python3
"""kovirda-data import of other programs' files: columns by their header names (--columns), rows
with no header (--no-header), and the refusal of a header that is not ours, whose suggested
--columns is run to see that it reads the file.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one in a fresh folder.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)
from data_tool_test import (DATA_FILE, check, check_equal, composed, folder_with, rb, read,  # noqa: E402
                            rows_in, run, write)

WANTED = 'line 1: the first row must be the header Név,Város,"Utca,hsz,emelet,ajtó",Telefon,Fizetés'
WANTED_SEMICOLON = 'line 1: the first row must be the header Név;Város;"Utca,hsz,emelet,ajtó";Telefon;Fizetés'
WANTED_SHEET = ("line 1: the first row must hold the five captions 'Név', 'Város', 'Utca,hsz,emelet,ajtó', "
                "'Telefon', 'Fizetés'")
BANK_COLUMNS = "Név=Teljes név,Város=Település,Telefon=Mobil,Fizetés=Bér"


def suggested(err):
    """The --columns value a refusal suggests, as the shell would pass it."""
    found = re.search(r"try --columns '([^']*)'", err.decode())
    check(found is not None, f"a --columns is suggested in {err!r}")
    return found.group(1)


def a_bank_export_is_read_by_its_header_names(work):
    """A bank's CSV as Windows saves it: Windows-1250 with a byte order mark before it, semicolons,
    its own captions in capitals and with spaces, an account column first and a note between."""
    text = ("ÜGYFÉLSZÁM;  TELJES NÉV ;Település;Megjegyzés;MOBIL;Bér\r\n"
            "1001;Kovács Ödön;Győr;„törzsügyfél”;+36 96 123 456;450000\r\n"
            "1002;Őri Éva;Pécs;;06 30 111 2222;0\r\n"
            "1003;Szűcs Ákos;;átutalás;1-234;-12\r\n")
    bank = b"\xef\xbb\xbf" + text.replace("„törzsügyfél”", '"törzsügyfél"').encode("cp1250")
    folder = folder_with(work, "bank")
    write(os.path.join(folder, "bank.csv"), bank)
    records = [composed("Kovács Ödön", "Győr", "", "+36 96 123 456", 450000),
               composed("Őri Éva", "Pécs", "", "06 30 111 2222", 0),
               composed("Szűcs Ákos", "", "", "1-234", -12)]

    # Without --columns: refused with the header's names and the way to read it.
    refused = run(folder, "import", "--encoding", "windows-1250", "--delimiter", ";", "bank.csv").expect(1, out="")
    check_equal(refused.err.decode(), (
        f"{WANTED_SEMICOLON}; it holds 'ÜGYFÉLSZÁM', '  TELJES NÉV ', 'Település', 'Megjegyzés', 'MOBIL', "
        "'Bér'; try --columns 'Név=TELJES NÉV,Város=Település,Telefon=MOBIL,Fizetés=Bér'\n"), "the refusal")
    check(not os.path.exists(os.path.join(folder, DATA_FILE)), "a refused header makes no data file")

    # The suggestion reads it, and so does the mapping written by hand in other letter cases.
    run(folder, "import", "--encoding", "windows-1250", "--delimiter", ";", "--columns", suggested(refused.err),
        "bank.csv").expect(0, out="3\n", err="")
    check_equal(read(os.path.join(folder, DATA_FILE)), b"".join(records), "the records read by the suggestion")
    run(folder, "import", "--encoding=windows-1250", "--delimiter=;", "--columns=" + BANK_COLUMNS.lower(),
        "bank.csv").expect(0, out="3\n", err="")
    check_equal(read(os.path.join(folder, DATA_FILE)), b"".join(records * 2), "the records read twice")

    # The account number as the address, through a caption holding commas; the byte order mark
    # is not part of the first name.
    other = folder_with(work, "address")
    write(os.path.join(other, "bank.csv"), bank)
    run(other, "import", "--encoding", "windows-1250", "--delimiter", ";", "--columns",
        "utca,hsz,emelet,ajtó=Ügyfélszám,Name=Teljes név,Phone=mobil", "bank.csv").expect(0, out="3\n", err="")
    check_equal(read(os.path.join(other, DATA_FILE)),
                b"".join([composed("Kovács Ödön", "", "1001", "+36 96 123 456", 0),
                          composed("Őri Éva", "", "1002", "06 30 111 2222", 0),
                          composed("Szűcs Ákos", "", "1003", "1-234", 0)]), "the records with the account")


def a_mapping_that_does_not_fit_is_refused_by_name(work):
    """A name the header lacks or holds twice refuses line 1; a field named wrong or twice is a
    usage error; rows must have the header's fields."""
    folder = folder_with(work, "f", composed("Alap", "", "", "1", 0))
    before = read(os.path.join(folder, DATA_FILE))
    write(os.path.join(folder, "hr.csv"), "Teljes név,Mobil,Bér,név\r\nA,1,2,x\r\nB,3\r\nC,4,5,y,z\r\n")
    cases = [
        ("Név=Teljes név,Telefon=Telefonszám", 1,
         "line 1: the header has no column 'Telefonszám' (for Telefon); its columns: 'Teljes név', 'Mobil', "
         "'Bér', 'név'\n"),
        # "név" is there once: "Teljes név" is another name. Rows need the header's fields.
        ("Név=név,Telefon=Mobil", 1, "line 3: expected 4 fields, found 2\nline 4: expected 4 fields, found 5\n"),
        ("Név=Teljes név,Telefon=Mobil", 1,
         "line 3: expected 4 fields, found 2\nline 4: expected 4 fields, found 5\n"),
        ("Kor=Bér", 2,
         "kovirda-data: --columns: 'Kor' is not a field; the fields are Név, Város, Utca,hsz,emelet,ajtó, "
         "Telefon and Fizetés (or Name, City, Address, Phone, Salary)\n"),
        ("Név=Teljes név,name=név", 2, "kovirda-data: --columns: the field Név is named twice\n"),
        ("1=Név", 2, "kovirda-data: --columns: columns by position ('1=Név') go with --no-header\n"),
    ]
    for columns_given, status, err in cases:
        result = run(folder, "import", "--columns", columns_given, "hr.csv")
        if status == 2:
            err += "Try 'kovirda-data --help' for more information.\n"
        result.expect(status, out="", err=err, what=f"the import with --columns {columns_given}")
    write(os.path.join(folder, "twice.csv"), "Név,NÉV ,Mobil\r\nA,B,1\r\n")
    run(folder, "import", "--columns", "Név=név,Telefon=Mobil", "twice.csv").expect(1, out="", err=(
        "line 1: the header has 2 columns named 'név' (for Név); name one that it holds once\n"))
    run(folder, "import", "--columns", "Név=A", "--format", "vcf", "x.vcf").expect(2, out="", err=(
        "kovirda-data: --columns and --no-header apply to CSV and spreadsheets only\n"
        "Try 'kovirda-data --help' for more information.\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)), before, "the data file after the refusals")


def rows_with_no_header(work):
    """--no-header: the five fields in order, or the columns at the positions given; a first row
    that is a record is refused without it, with the way to read it."""
    folder = folder_with(work, "f")
    write(os.path.join(folder, "plain.csv"), "Kovács Ödön,Győr,Árpád út 12.,96-123,450000\r\nKiss Anna,,,1,0\r\n")
    run(folder, "import", "plain.csv").expect(1, out="", err=(
        f"{WANTED}; it holds 'Kovács Ödön', 'Győr', 'Árpád út 12.', '96-123', '450000'; if it is a record, not a "
        "header, try --no-header\n"))
    run(folder, "import", "--no-header", "plain.csv").expect(0, out="2\n", err="")
    expected = [composed("Kovács Ödön", "Győr", "Árpád út 12.", "96-123", 450000),
                composed("Kiss Anna", "", "", "1", 0)]
    check_equal(read(os.path.join(folder, DATA_FILE)), b"".join(expected), "the rows in order")

    # Another count of fields is refused as ever, the first row counted as line 1.
    write(os.path.join(folder, "short.csv"), "A,,,1\r\nB,,,2,3\r\n")
    run(folder, "import", "--no-header", "short.csv").expect(1, out="", err="line 1: expected 5 fields, found 4\n")

    # By position: the columns named, the others left out; a row must reach the last one named.
    positions = folder_with(work, "positions")
    write(os.path.join(positions, "phones.csv"), "Kiss Anna;x;06-1-234;Budapest\r\nNagy Béla;y;+36 20 1\r\n")
    run(positions, "import", "--no-header", "--delimiter", ";", "--columns", "1=Név,3=Telefon,4=Város",
        "phones.csv").expect(1, out="", err="line 2: expected at least 4 fields, found 3\n")
    run(positions, "import", "--no-header", "--delimiter", ";", "--columns", "1=Név, 3 = telefon", "-",
        stdin=read(os.path.join(positions, "phones.csv"))).expect(0, out="2\n", err="")
    check_equal(read(os.path.join(positions, DATA_FILE)),
                composed("Kiss Anna", "", "", "06-1-234", 0) + composed("Nagy Béla", "", "", "+36 20 1", 0),
                "the rows by position")
    run(positions, "import", "--no-header", "--columns", "Név=Teljes név", "phones.csv").expect(2, out="", err=(
        "kovirda-data: --columns: with --no-header, columns are named by position (1=Név), not 'Név=Teljes név'\n"
        "Try 'kovirda-data --help' for more information.\n"))


def extra_columns_are_left_out_and_named(work):
    """Columns besides the captions are left out, each named, in CSV and in workbooks, wherever
    they stand: pandas' index column (no caption), a notes column in the middle."""
    captions = list(dt.CAPTIONS)
    pandas_rows = [[""] + captions, ["0", "Kiss Anna", "Pécs", "", "1", "5"], ["1", "Nagy Béla", "", "", "2", "6"]]
    records = composed("Kiss Anna", "Pécs", "", "1", 5) + composed("Nagy Béla", "", "", "2", 6)
    index = "the column 1 (no caption) is none of the five fields and is left out\n"
    for name in ("p.csv", "p.xlsx", "p.ods"):
        folder = folder_with(work, name.replace(".", "_"))
        if name.endswith(".xlsx"):  # pandas writes its index as numbers
            dt.xlsx_made_by_openpyxl(os.path.join(folder, name), [("Sheet1", [[None] + captions] + [
                [int(row[0])] + [t or None for t in row[1:5]] + [int(row[5])] for row in pandas_rows[1:]])])
        elif name.endswith(".ods"):
            dt.ods_made_by_odfpy(os.path.join(folder, name), [[None] + [("string", None, t) for t in captions]] + [
                [("float", row[0], row[0])] + [("string", None, t) if t else None for t in row[1:]]
                for row in pandas_rows[1:]])
        else:
            rows_in(folder, name, pandas_rows)
        run(folder, "import", name).expect(0, out="2\n", err=index, what=f"the import of {name}")
        check_equal(read(os.path.join(folder, DATA_FILE)), records, f"the records of {name}")
        run(folder, "import", "--strict", name).expect(1, out="", err=index, what=f"the strict import of {name}")

        # A column in the middle.
        middle = [captions[:2] + ["Megjegyzés"] + captions[2:], ["Kiss Anna", "Pécs", "x", "", "1", "5"]]
        rows_in(folder, "m" + name, middle)
        run(folder, "import", "m" + name).expect(0, out="1\n", err=(
            "the column 'Megjegyzés' is none of the five fields and is left out\n"))
        check_equal(read(os.path.join(folder, DATA_FILE)), records + composed("Kiss Anna", "Pécs", "", "1", 5),
                    f"the records of m{name}")


def a_workbook_with_other_headers_is_read_by_name(work):
    """An HR system's workbook: its captions in another order, with columns of its own; every
    sheet whose first row holds the names is read, the others are not."""
    hr = [["Azonosító", "Bér", "Mobil", "Teljes név", "Település", "Belépés"],
          ["17", 350000, "06301234567", "Tóth Ilona", "Szeged", "2020-01-01"],
          ["18", None, "1-234", "Varga Péter", None, None]]
    notes = [["Megjegyzés"], ["nem adat"]]
    more = [["TELJES NÉV", "mobil", "bér", "település"], ["Fekete Ádám", "5", "1", "Eger"]]
    folder = folder_with(work, "hr")
    dt.xlsx_made_by_openpyxl(os.path.join(folder, "hr.xlsx"), [("Dolgozók", hr), ("Jegyzet", notes), ("Új", more)])
    refused = run(folder, "import", "hr.xlsx").expect(1, out="")
    check_equal(refused.err.decode(), (
        f"Dolgozók: {WANTED_SHEET}; it holds 'Azonosító', 'Bér', 'Mobil', 'Teljes név', 'Település', 'Belépés'; "
        "try --columns 'Név=Teljes név,Város=Település,Telefon=Mobil,Fizetés=Bér'\n"), "the refusal")
    # The notes sheet is left out, and said to be.
    run(folder, "import", "--columns", suggested(refused.err), "hr.xlsx").expect(
        0, out="3\n", err="sheet 'Jegyzet' left out: its first row is not the header: the header has no column "
                         "'Teljes név' (for Név); its columns: 'Megjegyzés'\n")
    check_equal(read(os.path.join(folder, DATA_FILE)),
                composed("Tóth Ilona", "Szeged", "", "06301234567", 350000) +
                composed("Varga Péter", "", "", "1-234", 0) + composed("Fekete Ádám", "Eger", "", "5", 1),
                "the records of the sheets that hold the names")

    # The same as .ods, and with --no-header its first sheet only, by position.
    ods = folder_with(work, "ods")
    dt.ods_made_by_odfpy(os.path.join(ods, "hr.ods"),
                         [[("string", None, t) if t else None for t in row] for row in
                          [hr[0], ["17", "350000", "06301234567", "Tóth Ilona", "Szeged", ""]]])
    run(ods, "import", "--columns", BANK_COLUMNS, "hr.ods").expect(0, out="1\n", err="")
    check_equal(read(os.path.join(ods, DATA_FILE)), composed("Tóth Ilona", "Szeged", "", "06301234567", 350000),
                "the record of the .ods")
    plain = folder_with(work, "plain")
    dt.xlsx_made_by_openpyxl(os.path.join(plain, "p.xlsx"), [("A", [["x", "Kiss Anna", "1"], ["y", "Nagy Béla", "2"]]),
                                                          ("B", [["z", "Más", "3"]])])
    run(plain, "import", "--no-header", "--columns", "2=Név,3=Telefon", "p.xlsx").expect(
        0, out="2\n", err="sheet 'B' left out: with --no-header only the first sheet is read\n")
    check_equal(read(os.path.join(plain, DATA_FILE)),
                composed("Kiss Anna", "", "", "1", 0) + composed("Nagy Béla", "", "", "2", 0),
                "the first sheet's rows by position")


SCENARIOS = {f.__name__: f for f in (
    a_bank_export_is_read_by_its_header_names, a_mapping_that_does_not_fit_is_refused_by_name,
    rows_with_no_header, extra_columns_are_left_out_and_named,
    a_workbook_with_other_headers_is_read_by_name)}


def main():
    dt.run_scenarios(SCENARIOS, "kovirda-data-columns-")


if __name__ == "__main__":
    main()
