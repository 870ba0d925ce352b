#!/usr/bin/python3
"""kovirda-data import of the files other offices make: a bank's statement with a title above
its header and a totals row below, an HR file with columns of its own among the captions, names
and postcodes in columns of their own, money written the Hungarian way, and the delimiter hint.
Each case is the file, the options, and what the user gets: exit status, output, messages and
the records stored.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one in a fresh folder.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)
from data_tool_test import (DATA_FILE, HEADER, HEADER_SEMICOLON, NAME_AND_PHONE, check_equal,  # noqa: E402
                            composed, folder_with, read, run, write)

NBSP, NARROW = "\u00a0", "\u202f"
KISS = composed("Kiss Anna", "Pécs", "Fő u. 1.", "06301234567", 350000)
NAGY = composed("Nagy Béla", "Győr", "", "06701112222", 420000)
WANTED_SEMICOLON = 'line 1: the first row must be the header Név;Város;"Utca,hsz,emelet,ajtó";Telefon;Fizetés'
WANTED = 'line 1: the first row must be the header Név,Város,"Utca,hsz,emelet,ajtó",Telefon,Fizetés'
TITLES = "".join(f"Kimutatás {i}\r\n" for i in range(1, 13))

# (name, CSV text, options, exit status, standard output, standard error, records stored)
CSV_CASES = [
    ("a bank's statement: a title, a blank line, then the header, and a totals row",
     "Számlakivonat 2026. november\r\n\r\n" + HEADER_SEMICOLON
     + "Kiss Anna;Pécs;Fő u. 1.;06301234567;350000\r\nNagy Béla;Győr;;06701112222;420000\r\n"
     + "Összesen:;;;;770 000\r\n",
     ["--delimiter", ";"], 0, "2\n",
     "lines 1 to 2, above the header, are left out; line 1: 'Számlakivonat 2026. november'\n"
     "line 6: the totals row ('Összesen:') is left out\n", [KISS, NAGY]),
    ("a totals row in English, its label in the city column, the sum grouped",
     HEADER + "Kiss Anna,Pécs,Fő u. 1.,06301234567,350000\r\n,TOTAL,,,\"350 000 Ft\"\r\n",
     [], 0, "1\n", "line 3: the totals row ('TOTAL') is left out\n", [KISS]),
    ("a row like a totals row that is not the last is a row, refused as any",
     HEADER + "Mindösszesen,,,,0\r\nKiss Anna,Pécs,Fő u. 1.,06301234567,350000\r\n",
     [], 1, "", f"line 2: {NAME_AND_PHONE}\n", []),
    ("the title lines are refused under --strict, as every part left out",
     "Bérlista\r\n" + HEADER + "Kiss Anna,Pécs,Fő u. 1.,06301234567,350000\r\n",
     ["--strict"], 1, "", "line 1, above the header, is left out: 'Bérlista'\n", []),
    ("more title lines than are looked through: refused, then read with --skip-lines",
     TITLES + HEADER + "Kiss Anna,Pécs,Fő u. 1.,06301234567,350000\r\n",
     [], 1, "", None, []),
    ("--skip-lines skips them without a word",
     TITLES + HEADER + "Kiss Anna,Pécs,Fő u. 1.,06301234567,350000\r\n",
     ["--skip-lines", "12"], 0, "1\n", "", [KISS]),
    ("--skip-lines before rows with no header",
     "Lista\r\nnyomtatva: 2026-11-30\r\nKiss Anna,Pécs,Fő u. 1.,06301234567,350000\r\n",
     ["--skip-lines", "2", "--no-header"], 0, "1\n", "", [KISS]),
    ("columns of an HR system among the captions, in another order, are left out",
     "Azonosító,Telefon,Név,Megjegyzés,Város,Fizetés,\"Utca,hsz,emelet,ajtó\"\r\n"
     "17,06301234567,Kiss Anna,törzsügyfél,Pécs,350000,Fő u. 1.\r\n",
     [], 0, "1\n", "the columns 'Azonosító', 'Megjegyzés' are none of the five fields and are left out\n",
     [KISS]),
    ("pandas' index column is left out, named by its place",
     ",Név,Város,\"Utca,hsz,emelet,ajtó\",Telefon,Fizetés\r\n0,Kiss Anna,Pécs,Fő u. 1.,06301234567,350000\r\n",
     [], 0, "1\n", "the column 1 (no caption) is none of the five fields and is left out\n", [KISS]),
    ("a name and a postcode in columns of their own, joined; money as Calc writes it",
     "Vezetéknév;Keresztnév;Irányítószám;Település;Mobil;Bér\r\n"
     "Kiss;Anna;7621;Pécs;06301234567;350 000,00 Ft\r\n"
     "Nagy;;;Győr;06701112222;1.250.000 HUF\r\n",
     ["--delimiter", ";", "--columns",
      "Név=Vezetéknév+Keresztnév,Város=Irányítószám+Település,Telefon=Mobil,Fizetés=Bér"], 0, "2\n", "",
     [composed("Kiss Anna", "7621 Pécs", "", "06301234567", 350000),
      composed("Nagy", "Győr", "", "06701112222", 1250000)]),
    ("a joined column the header lacks is named",
     "Vezetéknév,Utónév,Mobil\r\nKiss,Anna,1\r\n",
     ["--columns", "Név=Vezetéknév+Keresztnév,Telefon=Mobil"], 1, "",
     "line 1: the header has no column 'Keresztnév' (for Név); its columns: 'Vezetéknév', 'Utónév', 'Mobil'\n",
     []),
    ("salaries written the Hungarian way are read for their whole forints",
     HEADER + "A,,,1,350 000\r\n" f"B,,,2,350{NBSP}000{NBSP}Ft\r\n" f"C,,,3,1{NARROW}250{NARROW}000\r\n"
     "D,,,4,\"350 000,00 Ft\"\r\n" "E,,,5,1.250.000 HUF\r\n" "F,,,6,420000 HUF\r\n",
     [], 0, "6\n", "",
     [composed("A", "", "", "1", 350000), composed("B", "", "", "2", 350000), composed("C", "", "", "3", 1250000),
      composed("D", "", "", "4", 350000), composed("E", "", "", "5", 1250000), composed("F", "", "", "6", 420000)]),
    ("a salary with fillér is refused, and the closing line says to write whole forints",
     HEADER + "A,,,1,\"350 000,50 Ft\"\r\nB,,,2,\"1.250.000,05\"\r\n",
     [], 1, "",
     "line 2: '350 000,50 Ft' is not a valid integer value.\nline 3: '1.250.000,05' is not a valid integer value.\n"
     "A salary is a whole number of forints: '350 000,50 Ft' holds fillér; write whole forints, such as 350000.\n",
     []),
    ("a payroll header holding 'Utca, házszám' under ';' is not sent to ','",
     "Név;Város;Utca, házszám;Mobil;Fizetés;Részleg\r\nKiss Anna;Pécs;Fő u. 1.;1;0;Bér\r\n",
     ["--delimiter", ";"], 1, "",
     f"{WANTED_SEMICOLON}; it holds 'Név', 'Város', 'Utca, házszám', 'Mobil', 'Fizetés', 'Részleg'; "
     "try --columns 'Név=Név,Város=Város,Telefon=Mobil,Fizetés=Fizetés'\n", []),
    ("the same header under ',' is sent to ';'",
     "Név;Város;Utca, házszám;Mobil;Fizetés;Részleg\r\nKiss Anna;Pécs;Fő u. 1.;1;0;Bér\r\n",
     [], 1, "",
     f"{WANTED} (its fields seem separated by ';': try --delimiter ';')\n", []),
]


def other_offices_csv_files(work):
    """Each file of the table imported into a folder of its own: what the user reads and what is
    stored."""
    for number, (name, text, options, status, out, err, records) in enumerate(CSV_CASES):
        folder = folder_with(work, f"case{number}")
        write(os.path.join(folder, "rows.csv"), text)
        result = run(folder, "import", *options, "rows.csv").expect(status, out=out, err=err, what=name)
        if err is None:
            check_equal(result.err.decode().startswith(WANTED), True, f"the refusal of {name}: {result.err!r}")
        stored = os.path.join(folder, DATA_FILE)
        check_equal(read(stored) if os.path.exists(stored) else b"", b"".join(records), f"the records of {name}")


def other_offices_workbooks(work):
    """A workbook with a notes sheet first, its captions among columns of its own and a totals row
    last: the notes sheet, the other columns and the totals row are left out with a word; columns
    joined as in CSV; a workbook of notes only is refused."""
    people = [["Sorszám", "Név", "Város", "Utca,hsz,emelet,ajtó", "Megjegyzés", "Telefon", "Fizetés"],
              [1, "Kiss Anna", "Pécs", "Fő u. 1.", "törzsügyfél", "06301234567", 350000],
              [2, "Nagy Béla", "Győr", None, None, "06701112222", 420000],
              ["Összesen", None, None, None, None, None, 770000]]
    notes = [["Ez a lap jegyzet"], ["nem adat"]]
    folder = folder_with(work, "xlsx")
    dt.xlsx_made_by_openpyxl(os.path.join(folder, "hr.xlsx"), [("Jegyzet", notes), ("Dolgozók", people)])
    run(folder, "import", "hr.xlsx").expect(0, out="2\n", err=(
        "sheet 'Jegyzet' left out: its first row is not the header: cell A1 holds 'Ez a lap jegyzet' where Név "
        "belongs\n"
        "the columns 'Sorszám', 'Megjegyzés' are none of the five fields and are left out\n"
        "Dolgozók: line 4: the totals row ('Összesen') is left out\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)), KISS + NAGY, "the records of the data sheet")
    run(folder, "import", "--strict", "hr.xlsx").expect(1, out="")
    check_equal(read(os.path.join(folder, DATA_FILE)), KISS + NAGY, "the records after the strict import")

    # A name and a postcode in columns of their own, joined as in CSV; the postcode a number cell,
    # told as every number in a text column is.
    split = folder_with(work, "split")
    dt.xlsx_made_by_openpyxl(os.path.join(split, "split.xlsx"), [("Lista", [
        ["Vezetéknév", "Keresztnév", "Irányítószám", "Település", "Mobil"],
        ["Kiss", "Anna", 7621, "Pécs", "06301234567"], ["Nagy", None, None, "Győr", "06701112222"]])])
    run(split, "import", "--columns", "Név=Vezetéknév+Keresztnév,Város=Irányítószám+Település,Telefon=Mobil",
        "split.xlsx").expect(0, out="2\n",
                             err="line 2: Város was a number in the sheet; a leading zero may have been lost\n")
    check_equal(read(os.path.join(split, DATA_FILE)),
                composed("Kiss Anna", "7621 Pécs", "", "06301234567", 0) + composed("Nagy", "Győr", "", "06701112222", 0),
                "the records of the joined columns")

    only = folder_with(work, "notes")
    dt.xlsx_made_by_openpyxl(os.path.join(only, "notes.xlsx"), [("Jegyzet", notes), ("Más", notes)])
    run(only, "import", "notes.xlsx").expect(1, out="", err=(
        "Jegyzet: line 1: the first row must hold the five captions 'Név', 'Város', 'Utca,hsz,emelet,ajtó', "
        "'Telefon', 'Fizetés'; it holds 'Ez a lap jegyzet'; name the columns to read with --columns "
        "'Név=NAME,Telefon=NAME,…'\n"))
    check_equal(os.path.exists(os.path.join(only, DATA_FILE)), False, "a data file after the refusal")


SCENARIOS = {f.__name__: f for f in (other_offices_csv_files, other_offices_workbooks)}


def main():
    dt.run_scenarios(SCENARIOS, "kovirda-data-offices-")


if __name__ == "__main__":
    main()
