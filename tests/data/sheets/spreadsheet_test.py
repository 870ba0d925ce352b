#!/usr/bin/python3
"""kovirda-data's CSV as LibreOffice Calc reads it with the separators its import dialog ships
with ticked together: comma, semicolon and tab. Exports with ',' and with ';' of addresses
holding commas, names holding semicolons and texts holding tabs must keep their five columns.

SCRIPT --program PATH --soffice PATH
"""

import argparse
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import record_bytes as rb  # noqa: E402

CAPTIONS = ["Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"]
RECORDS = [
    rb.compose(name="Kovács Ödön", city="Győr", address="Fő út 1., 2. em. 5.", phone="96-123", salary=450000),
    rb.compose(name="Kiss; Anna", city="Pécs", address="Rákóczi u. 3.", phone="72-555", salary=-1200),
    rb.compose(name='Szűcs "Öcsi" Béla', city="Eger;Felnémet", address="Fő tér 2,\t1. ajtó", phone="1\t2", salary=0),
    rb.compose(name="Tóth Éva", city="Szeged", address="Kossuth L. sgt. 10, fsz.", phone="+36 1", salary=2147483647),
]
# The import: separators comma/semicolon/tab (44/59/9), text delimiter '"' (34), UTF-8 (76), from
# line 1, every column as text so cells read back as written. The export: '|' (124), '"', UTF-8.
IN_FILTER = "Text - txt - csv (StarCalc):44/59/9,34,76,1,1/2/2/2/3/2/4/2/5/2"
OUT_FILTER = "csv:Text - txt - csv (StarCalc):124,34,76,1"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--soffice", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kovirda-spreadsheet-")
    try:
        with open(os.path.join(work, "adatok.dat"), "wb") as data:
            data.write(b"".join(RECORDS))
        exports = {"comma.csv": ",", "semicolon.csv": ";"}
        for name, delimiter in exports.items():
            with open(os.path.join(work, name), "wb") as out:
                subprocess.run([args.program, "export", "--delimiter", delimiter], cwd=work, stdout=out,
                               check=True, timeout=60)
        # One start of LibreOffice for both files, with a profile of its own.
        converted = os.path.join(work, "converted")
        subprocess.run([args.soffice, f"-env:UserInstallation=file://{work}/profile", "--headless",
                        f"--infilter={IN_FILTER}", "--convert-to", OUT_FILTER, "--outdir", converted,
                        *exports], cwd=work, env={**os.environ, "HOME": work}, check=True, timeout=240,
                       stdout=subprocess.DEVNULL)
        expected = [CAPTIONS] + [list(rb.shown(r)) for r in RECORDS]
        failures = []
        for name in exports:
            with open(os.path.join(converted, name), encoding="utf-8", newline="") as sheet:
                rows = list(csv.reader(io.StringIO(sheet.read()), delimiter="|"))
            if rows != expected:
                failures.append(f"{name} as LibreOffice read it:\n  expected {expected}\n  got      {rows}")
        if failures:
            sys.exit("\n".join(failures))
        print("every column kept in " + " and ".join(exports))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
