#!/usr/bin/python3
"""Workbook cells taken as the user sees them, by the real kovirda-data: a later sheet without the
header named, error cells refused by their cell, text under merged cells left out, our exports'
text columns formatted as text, other kinds of workbook named; in files made by openpyxl, odfpy,
by hand, and by LibreOffice Calc.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one in a fresh folder.
"""

import os
import re
import resource
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # the commands' harness
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)

CAPTIONS = ["Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"]
NO_HEADER = "its first row is not the header"


def ods_texts(*rows):
    """odfpy rows of text cells; an int is a number cell, None an empty cell."""
    def cell(value):
        if value is None:
            return None
        if isinstance(value, int):
            return ("float", str(value), str(value))
        return ("string", None, value)
    return [[cell(v) for v in row] for row in rows]


def sheets_made(folder, stem, sheets):
    """`sheets`, (name, rows of texts, ints or None), as STEM.xlsx by openpyxl and STEM.ods by odfpy."""
    dt.xlsx_made_by_openpyxl(os.path.join(folder, stem + ".xlsx"), sheets)
    (first, rows), *more = sheets
    dt.ods_made_by_odfpy(os.path.join(folder, stem + ".ods"), ods_texts(*rows),
                         more_sheets=[(name, ods_texts(*r)) for name, r in more])
    assert first == "Adatok"
    return [stem + ".xlsx", stem + ".ods"]


def with_part(path, part, change):
    """Rewrites one part of the zip at `path` through `change` (text to text)."""
    with zipfile.ZipFile(path) as old:
        parts = [(info, old.read(info.filename)) for info in old.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
        for info, data in parts:
            new.writestr(info, change(data.decode()).encode() if info.filename == part else data)


def a_later_sheet_without_the_header_is_named(work):
    """A second sheet whose caption has a trailing space, and a notes sheet holding a record:
    their rows are not imported, and a line names each sheet and what differs; --strict refuses."""
    folder = dt.folder_with(work, "f", dt.BASE)
    good = ["Kiss Anna", "Pécs", "Fő u. 1", "30-1", 5]
    sheets = [("Adatok", [CAPTIONS, good]),
              ("Adatok 2", [CAPTIONS[:4] + ["Fizetés "], ["Nagy Béla", "Eger", "", "30-2", 6]]),
              ("Üres", []),
              ("Jegyzet", [["Hívni hétfőn"], ["Tóth Éva", None, None, "30-3", 7]])]
    warnings = ("sheet 'Adatok 2' left out: its first row is not the header: Fizetés has a trailing space\n"
                "sheet 'Jegyzet' left out: its first row is not the header: cell A1 holds 'Hívni hétfőn' "
                "where Név belongs\n")
    for name in sheets_made(folder, "sheets", sheets):
        dt.write(os.path.join(folder, dt.DATA_FILE), dt.BASE)
        dt.run(folder, "import", name).expect(0, out="1\n", err=warnings, what=f"the import of {name}")
        dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + dt.composed(*good[:4], 5),
                       f"the records after {name}")
        dt.run(folder, "import", "--strict", name).expect(1, out="", err=warnings, what=f"the strict import of {name}")
        dt.run(folder, "import", "--strict", "--skip-refused", name).expect(
            0, out="1\n", err=warnings, what=f"the strict import of {name}")
    # Names that would act on a terminal are shown harmless.
    dt.xlsx_made_by_openpyxl(os.path.join(folder, "named.xlsx"),
                             [("Adatok", [CAPTIONS]), ("A\u009b2J", [["x"]])])
    dt.run(folder, "import", "named.xlsx").expect(0, out="0\n", err=(
        "sheet 'A\\x9b2J' left out: its first row is not the header: cell A1 holds 'x' where Név belongs\n"))


def error_cells_are_refused_by_their_cell(work):
    """An error value is refused with its cell named, however the program saved it: an .xlsx error
    cell, Calc's error cell in .ods, and an error saved as the text result of a formula."""
    from odf import table, text
    folder = dt.folder_with(work, "f", dt.BASE)
    dt.xlsx_made_by_openpyxl(os.path.join(folder, "errors.xlsx"), [("Adatok", [
        CAPTIONS, ["Kiss", "#DIV/0!", None, "1", 1], ["Nagy", None, None, "2", "#N/A"]])])
    dt.run(folder, "import", "errors.xlsx").expect(1, out="", err=(
        "line 2: cell B2 (Város) holds an error: #DIV/0!\n"
        "line 3: cell E3 (Fizetés) holds an error: #N/A\n"))
    # What would act on a terminal is shown harmless.
    with_part(os.path.join(folder, "errors.xlsx"), "xl/worksheets/sheet1.xml",
              lambda xml: xml.replace("<v>#N/A</v>", "<v>#N/A\u009b2J</v>"))
    dt.run(folder, "import", "--skip-refused", "errors.xlsx").expect(1, out="0\n", err=(
        "line 2: cell B2 (Város) holds an error: #DIV/0!\n"
        "line 3: cell E3 (Fizetés) holds an error: #N/A\\x9b2J\n"
        "2 refused rows left out\n"))

    def error_row(name, **attributes):
        row = table.TableRow()
        first = table.TableCell(valuetype="string")
        first.addElement(text.P(text=name))
        row.addElement(first)
        cell = table.TableCell(formula="of:=1/0", **attributes)
        cell.addElement(text.P(text="#DIV/0!"))
        row.addElement(cell)
        return row

    from odf.opendocument import OpenDocumentSpreadsheet
    document = OpenDocumentSpreadsheet()
    sheet = dt.ods_table("Adatok", [[("string", None, c) for c in CAPTIONS]])
    sheet.addElement(error_row("Kiss", valuetype="string"))  # the text result of a formula
    sheet.addElement(error_row("Nagy"))                       # the text alone
    document.spreadsheet.addElement(sheet)
    path = os.path.join(folder, "errors.ods")
    document.save(path)
    # Calc marks its error cells in an attribute of its own.
    with_part(path, "content.xml", lambda xml: xml.replace(
        "<table:table-cell table:formula=\"of:=1/0\">",
        "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" office:string-value=\"\" "
        "calcext:value-type=\"error\" xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:"
        "calcext:1.0\">"))
    dt.run(folder, "import", "errors.ods").expect(1, out="", err=(
        "line 2: cell B2 (Város) holds an error: #DIV/0!\n"
        "line 3: cell B3 (Város) holds an error: #DIV/0!\n"))
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE, "the data file after refusals")


def xlsx_with_hidden_text(path):
    """B6:C6 merged showing "Eger", with text hidden under C6; A7:A8 merged, "alatta" under A8."""
    rows = [CAPTIONS] + [["Sor %d" % i, None, None, str(i), i] for i in range(2, 6)] + [
        ["Kiss", "Eger", None, "6", 6], ["Nagy", None, None, "7", 7]]
    dt.xlsx_made_by_openpyxl(path, [("Adatok", rows)])
    with_part(path, "xl/worksheets/sheet1.xml", lambda xml: xml.replace(
        '<c r="D6"', '<c r="C6" t="inlineStr"><is><t>Fő u. 1</t></is></c><c r="D6"').replace(
        "</sheetData>", '<row r="8"><c r="A8" t="inlineStr"><is><t>alatta</t></is></c></row></sheetData>'
                        '<mergeCells count="2"><mergeCell ref="B6:C6"/><mergeCell ref="A7:A8"/></mergeCells>'))


MERGED_WARNINGS = ("line 6: cell C6 is hidden under a merged cell; its text is left out\n"
                   "line 8: cell A8 is hidden under a merged cell; its text is left out\n")


def merged_cells(folder, name):
    """The import of a workbook made by xlsx_with_hidden_text or Calc from it: the hidden texts
    not stored, each said; --strict refuses them."""
    dt.write(os.path.join(folder, dt.DATA_FILE), b"")
    dt.run(folder, "import", name).expect(0, out="6\n", err=MERGED_WARNINGS, what=f"the import of {name}")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)),
                   b"".join(dt.composed("Sor %d" % i, "", "", str(i), i) for i in range(2, 6))
                   + dt.composed("Kiss", "Eger", "", "6", 6) + dt.composed("Nagy", "", "", "7", 7),
                   f"the records of {name}")
    dt.run(folder, "import", "--strict", name).expect(1, out="", err=MERGED_WARNINGS, what=f"the strict import of {name}")


def text_under_merged_cells_is_left_out(work):
    folder = dt.folder_with(work, "f")
    xlsx_with_hidden_text(os.path.join(folder, "merged.xlsx"))
    merged_cells(folder, "merged.xlsx")
    from odf import table, text
    from odf.opendocument import OpenDocumentSpreadsheet
    document = OpenDocumentSpreadsheet()
    sheet = dt.ods_table("Adatok", ods_texts(CAPTIONS, *[["Sor %d" % i, None, None, str(i), i] for i in range(2, 6)]))
    row = table.TableRow()
    for value, attributes in (("Kiss", {}), ("Eger", {"numbercolumnsspanned": 2})):
        cell = table.TableCell(valuetype="string", **attributes)
        cell.addElement(text.P(text=value))
        row.addElement(cell)
    covered = table.CoveredTableCell(valuetype="string")
    covered.addElement(text.P(text="Fő u. 1"))
    row.addElement(covered)
    for cell in ods_texts(["6", 6])[0]:
        kind, value, shown = cell
        c = table.TableCell(valuetype=kind, **({"value": value} if kind == "float" else {}))
        c.addElement(text.P(text=shown))
        row.addElement(c)
    sheet.addElement(row)
    sheet.addElement(dt.ods_table("x", ods_texts(["Nagy", None, None, "7", 7])).childNodes[0])
    last = table.TableRow()
    covered = table.CoveredTableCell(valuetype="string")
    covered.addElement(text.P(text="alatta"))
    last.addElement(covered)
    sheet.addElement(last)
    document.spreadsheet.addElement(sheet)
    document.save(os.path.join(folder, "merged.ods"))
    merged_cells(folder, "merged.ods")


def rows_taken_again_for_hidden_text_are_told_once(work):
    """A workbook that hides text under a merged cell in its second sheet's records, after a
    refused row in its first, is read as the sheets show it: each refusal and each warning is told
    once, the same way for import and replace."""
    folder = dt.folder_with(work, "f", b"")
    path = os.path.join(folder, "two.xlsx")
    dt.xlsx_made_by_openpyxl(path, [
        ("Adatok", [CAPTIONS, ["Kiss", "Pécs", None, "1", 1], ["Rossz", None, None, "2", "abc"],
                    ["Tóth", None, None, "3", 3]]),
        ("Adatok 2", [CAPTIONS, ["Nagy", "Eger", None, "4", 4], ["Szabó", None, None, "5", 5]])])
    with_part(path, "xl/worksheets/sheet2.xml", lambda xml: xml.replace(
        '<c r="D2"', '<c r="C2" t="inlineStr"><is><t>Fő u. 1</t></is></c><c r="D2"').replace(
        "</sheetData>", '</sheetData><mergeCells count="1"><mergeCell ref="B2:C2"/></mergeCells>'))
    refused = "Adatok: line 3: 'abc' is not a valid integer value.\n"
    hidden = "Adatok 2: line 2: cell C2 is hidden under a merged cell; its text is left out\n"
    dt.run(folder, "import", "--skip-refused", "two.xlsx").expect(
        0, out="4\n", err=refused + hidden + "1 refused row left out\n")
    records = (dt.composed("Kiss", "Pécs", "", "1", 1) + dt.composed("Tóth", "", "", "3", 3)
               + dt.composed("Nagy", "Eger", "", "4", 4) + dt.composed("Szabó", "", "", "5", 5))
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), records, "the records of both sheets")
    for command in ("import", "replace"):
        dt.run(folder, command, "--strict", "two.xlsx").expect(1, out="", err=refused + hidden, what=command)
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), records, "the records after the refusals")

    xlsx_with_hidden_text(os.path.join(folder, "merged.xlsx"))
    dt.write(os.path.join(folder, dt.DATA_FILE), b"")
    dt.run(folder, "replace", "merged.xlsx").expect(0, out="kept 0, changed 0, added 6, removed 0\n",
                                                    err=MERGED_WARNINGS)
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)),
                   b"".join(dt.composed("Sor %d" % i, "", "", str(i), i) for i in range(2, 6))
                   + dt.composed("Kiss", "Eger", "", "6", 6) + dt.composed("Nagy", "", "", "7", 7),
                   "the records the replace left")


def exports_format_the_text_columns_as_text(work):
    """The four text columns of an export carry the text format, their cells and the columns
    themselves, so that a telephone typed there later keeps its leading zero."""
    import openpyxl
    folder = dt.folder_with(work, "f", dt.BASE + dt.composed("Kiss", "Pécs", "", "0612345678", 5))
    dt.run(folder, "export", "--output", "out.xlsx").expect(0, out="", err="")
    dt.run(folder, "export", "--output", "out.ods").expect(0, out="", err="")
    sheet = openpyxl.load_workbook(os.path.join(folder, "out.xlsx")).active
    for row in (1, 2):
        dt.check_equal([sheet.cell(row, column).number_format for column in range(1, 6)],
                       ["@", "@", "@", "@", "General"], f"the number formats of row {row}")
    dt.check_equal([sheet.column_dimensions[c].number_format for c in "ABCDE"], ["@", "@", "@", "@", "General"],
                   "the number formats of the columns")
    check_ods_text_columns(os.path.join(folder, "out.ods"), "our .ods")


def check_ods_text_columns(path, what):
    """Each of the first four columns of the first table has a default cell style whose data
    style is a text style; the fifth has none."""
    from odf.opendocument import load
    from odf import table, style, number
    document = load(path)
    text_styles = {s.getAttribute("name") for s in document.getElementsByType(number.TextStyle)}
    cell_styles = {s.getAttribute("name"): s.getAttribute("datastylename")
                   for s in document.getElementsByType(style.Style) if s.getAttribute("family") == "table-cell"}
    columns = []
    for column in document.spreadsheet.getElementsByType(table.Table)[0].getElementsByType(table.TableColumn):
        repeat = int(column.getAttribute("numbercolumnsrepeated") or 1)
        columns += [cell_styles.get(column.getAttribute("defaultcellstylename")) in text_styles] * repeat
    dt.check_equal(columns[:5], [True, True, True, True, False], f"the text columns of {what}")


def strict_refuses_a_number_in_a_text_column(work):
    folder = dt.folder_with(work, "f", dt.BASE)
    sheets = [("Adatok", [CAPTIONS, ["Kiss", "Pécs", None, 612345678, 5], ["Nagy", None, None, "2", 6]])]
    for name in sheets_made(folder, "numbers", sheets):
        said = "line 2: Telefon was a number in the sheet; a leading zero may have been lost\n"
        dt.run(folder, "import", name).expect(0, out="2\n", err=said, what=f"the import of {name}")
        dt.run(folder, "import", "--strict", name).expect(1, out="", err=said, what=f"the strict import of {name}")


def other_workbooks_are_named_by_their_content(work):
    """.xls, .xlsm, .xlsb and password-protected workbooks, whatever their names, each named with
    what to do; a shared-string number that is not whole refused."""
    folder = dt.folder_with(work, "f")
    dt.xlsx_made_by_openpyxl(os.path.join(folder, "plain.xlsx"), [("Adatok", [CAPTIONS, ["A", None, None, "1", 1]])])
    plain = dt.read(os.path.join(folder, "plain.xlsx"))

    def compound(stream):
        """A compound file whose one directory sector holds the root entry and `stream`."""
        data = bytearray(1024 + 512)
        data[:8] = bytes.fromhex("D0CF11E0A1B11AE1")
        for at, name, kind in ((1024, "Root Entry", 5), (1024 + 128, stream, 2)):
            encoded = name.encode("utf-16-le")
            data[at:at + len(encoded)] = encoded
            data[at + 64] = len(encoded) + 2
            data[at + 66] = kind
        return bytes(data)

    def typed(main_type, extra=None):
        def change(path):
            with_part(path, "[Content_Types].xml", lambda xml: re.sub(
                r'(PartName="/xl/workbook.xml" ContentType=")[^"]*"', r'\g<1>' + main_type + '"', xml))
            if extra:
                with zipfile.ZipFile(path, "a") as archive:
                    archive.writestr(extra, b"binary")
        return change

    xls = "an .xls workbook, the older Excel format: save it as .xlsx or .ods and import that.\n"
    xlsm = "an .xlsm workbook, one with macros: save it as .xlsx or .ods and import that.\n"
    xlsb = "an .xlsb workbook, Excel's binary format: save it as .xlsx or .ods and import that.\n"
    password = "the workbook is protected by a password: save it without one and import that.\n"
    cases = [  # name, bytes or a change of the plain workbook, the message after the name
        ("old.xls", compound("Workbook"), xls),
        ("old95.xls", compound("Book"), xls),
        ("secret.xlsx", compound("EncryptedPackage"), password),
        ("macros.xlsm", typed("application/vnd.ms-excel.sheet.macroEnabled.main+xml"), xlsm),
        ("binary.xlsb", typed("application/vnd.ms-excel.sheet.binary.macroEnabled.main", "xl/workbook.bin"), xlsb),
        ("renamed.xlsx", typed("application/vnd.ms-excel.sheet.macroEnabled.main+xml"), xlsm),
    ]
    for name, made, message in cases:
        path = os.path.join(folder, name)
        if isinstance(made, bytes):
            dt.write(path, made)
        else:
            dt.write(path, plain)
            made(path)
        dt.run(folder, "import", name).expect(2, out="", err=f"{name}: {message}", what=f"the import of {name}")
    # An .xlsm whose content is an .xlsx workbook after all is read as one.
    dt.write(os.path.join(folder, "plain.xlsm"), plain)
    dt.run(folder, "import", "plain.xlsm").expect(0, out="1\n", err="")

    dt.ods_made_by_odfpy(os.path.join(folder, "secret.ods"), ods_texts(CAPTIONS))
    with_part(os.path.join(folder, "secret.ods"), "META-INF/manifest.xml", lambda xml: re.sub(
        r'(<manifest:file-entry[^>]*manifest:full-path="content.xml"[^>]*)/>', r'\1><manifest:encryption-data '
        r'manifest:checksum-type="SHA1/1K" manifest:checksum="AAAA"/></manifest:file-entry>', xml))
    with_part(os.path.join(folder, "secret.ods"), "content.xml", lambda xml: "\x01 encrypted bytes")
    dt.run(folder, "import", "secret.ods").expect(2, out="", err=f"secret.ods: {password}")

    for index in ("abc", "0.9"):
        dt.write(os.path.join(folder, "index.xlsx"), plain)
        with_part(os.path.join(folder, "index.xlsx"), "xl/worksheets/sheet1.xml",
                  lambda xml: xml.replace('<c r="A2" t="inlineStr"><is><t>A</t></is></c>',
                                          f'<c r="A2" t="s"><v>{index}</v></c>'))
        dt.run(folder, "import", "index.xlsx").expect(2, out="", err=(
            f"index.xlsx: not a valid .xlsx file: the sheet 'Adatok' has a cell A2 whose shared string number "
            f"'{index}' is not a whole number.\n"), what=f"a shared-string number {index}")


def a_full_disk_says_only_our_message(work):
    folder = dt.folder_with(work, "f", b"".join(dt.tricky_records() * 400))
    for name in ("full.xlsx", "full.ods"):
        completed = subprocess.run([dt.PROGRAM, "export", "--output", name], cwd=folder, capture_output=True,
                                   preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096)))
        dt.check_equal((completed.returncode, completed.stdout), (2, b""), f"the export to {name}")
        dt.check(re.fullmatch(rb"[^\n]*: Disk full\.\n", completed.stderr) is not None,
                 f"the error of the export to {name}, one line: {completed.stderr!r}")


def escaped_and_plain_texts_are_measured_alike(work):
    """A text of .xlsx escapes ("_x0041_" for A) is measured as the text it stands for: 40,000
    characters are refused as too long however written, 50 are stored whole, 51 cut with the
    warning."""
    folder = dt.folder_with(work, "f", dt.BASE)
    for characters, status, said in ((40_000, 1, "line 2: the Név field is longer than 32,767 characters\n"),
                                     (50, 0, ""), (51, 0, "line 2: Név cut to 50 characters\n")):
        for escaped in (False, True):
            path = os.path.join(folder, "long.xlsx")
            dt.xlsx_made_by_openpyxl(path, [("Adatok", [CAPTIONS, ["HELYE", None, None, "1", 1]])])
            name = ("_x0041_" if escaped else "A") * characters
            with_part(path, "xl/worksheets/sheet1.xml", lambda xml: xml.replace("<t>HELYE</t>", f"<t>{name}</t>"))
            what = f"the import of {characters} characters, {'escaped' if escaped else 'plain'}"
            dt.write(os.path.join(folder, dt.DATA_FILE), dt.BASE)
            dt.run(folder, "import", "long.xlsx").expect(status, out="" if status else "1\n", err=said, what=what)
            dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)),
                           dt.BASE + (dt.composed("A" * min(characters, 50), "", "", "1", 1) if status == 0 else b""),
                           f"the records after {what}")


def calc(work, target, outdir, *files):
    """Converts `files` with LibreOffice Calc, headless, with a profile of its own in `work`."""
    completed = subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
                                "--convert-to", target, "--outdir", outdir, *files],
                               cwd=work, capture_output=True, timeout=150, env={**os.environ, "HOME": work})
    for name in files:
        stem = os.path.splitext(os.path.basename(name))[0]
        dt.check(os.path.exists(os.path.join(outdir, f"{stem}.{target}")),
                 f"Calc converted {name} ({completed.stdout!r} {completed.stderr!r})")


def files_saved_by_calc(work):
    """Calc's own files: a later sheet without the header, text Calc keeps under a merged cell, a
    formula Calc computed to an error; and our exports' text format as Calc understands it."""
    import openpyxl
    folder = dt.folder_with(work, "f", dt.BASE)
    sheets = [("Adatok", [CAPTIONS, ["Kiss Anna", "Pécs", "Fő u. 1", "30-1", 5]]),
              ("Adatok 2", [CAPTIONS[:4] + ["Fizetés "], ["Nagy Béla", "Eger", None, "30-2", 6]])]
    dt.ods_made_by_odfpy(os.path.join(folder, "sheets.ods"), ods_texts(*sheets[0][1]),
                         more_sheets=[("Adatok 2", ods_texts(*sheets[1][1]))])
    xlsx_with_hidden_text(os.path.join(folder, "merged.xlsx"))
    dt.xlsx_made_by_openpyxl(os.path.join(folder, "errors.xlsx"), [("Adatok", [
        CAPTIONS, ["Kiss", "=1/0", None, "1", 1], ["Nagy", None, None, "2", "=NA()"]])])
    dt.run(folder, "export", "--output", "export.ods").expect(0)
    dt.run(folder, "export", "--output", "exported.xlsx").expect(0)
    calc(work, "xlsx", os.path.join(folder, "calc"), *(os.path.join(folder, n) for n in ("sheets.ods", "export.ods")))
    calc(work, "ods", os.path.join(folder, "calc"),
         *(os.path.join(folder, n) for n in ("merged.xlsx", "errors.xlsx", "exported.xlsx")))

    calc_folder = os.path.join(folder, "calc")
    dt.write(os.path.join(calc_folder, dt.DATA_FILE), dt.BASE)
    dt.run(calc_folder, "import", "sheets.xlsx").expect(0, out="1\n", err=(
        "sheet 'Adatok 2' left out: its first row is not the header: Fizetés has a trailing space\n"))
    merged_cells(calc_folder, "merged.ods")
    dt.run(calc_folder, "import", "errors.ods").expect(1, out="", err=(
        "line 2: cell B2 (Város) holds an error: #DIV/0!\n"
        "line 3: cell E3 (Fizetés) holds an error: #N/A\n"))
    sheet = openpyxl.load_workbook(os.path.join(calc_folder, "export.xlsx")).active
    dt.check_equal([sheet.cell(2, column).number_format for column in range(1, 6)],
                   ["@", "@", "@", "@", "General"], "the number formats Calc kept of our .ods")
    check_ods_text_columns(os.path.join(calc_folder, "exported.ods"), "Calc's .ods of our .xlsx")
    # Calc's .xls, whatever it is named, is told by its content.
    calc(work, "xls", calc_folder, os.path.join(folder, "export.ods"))
    dt.write(os.path.join(calc_folder, "renamed.xlsx"), dt.read(os.path.join(calc_folder, "export.xls")))
    for name in ("export.xls", "renamed.xlsx"):
        dt.run(calc_folder, "import", name).expect(2, out="", err=(
            f"{name}: an .xls workbook, the older Excel format: save it as .xlsx or .ods and import that.\n"))


def files_saved_by_gnumeric(work):
    """Gnumeric's own files: a formula it computed to an error, saved as .ods (the error as the
    formula's text result) and as .xlsx, is refused by its cell; a telephone it took for a number
    comes with the warning that a leading zero may have been lost."""
    folder = dt.folder_with(work, "f", dt.BASE)
    header = '"' + '","'.join(CAPTIONS) + '"\n'
    dt.write(os.path.join(folder, "errors.csv"), (header + "=1/0,Eger,Fő u. 1.,0612345678,5\n").encode())
    dt.write(os.path.join(folder, "plain.csv"), (header + "Kiss Anna,Pécs,,0612345678,2\n").encode())
    for source, target in (("errors.csv", "errors.ods"), ("errors.csv", "errors.xlsx"), ("plain.csv", "plain.ods")):
        completed = subprocess.run(["ssconvert", source, target], cwd=folder, capture_output=True, timeout=120,
                                   env={**os.environ, "HOME": work})
        dt.check(completed.returncode == 0 and os.path.exists(os.path.join(folder, target)),
                 f"Gnumeric converted {source} to {target} ({completed.stderr!r})")
    for name in ("errors.ods", "errors.xlsx"):
        dt.run(folder, "import", name).expect(1, out="", err="line 2: cell A2 (Név) holds an error: #DIV/0!\n",
                                              what=name)
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE, "the data file after the refusals")
    dt.run(folder, "import", "plain.ods").expect(
        0, out="1\n", err="line 2: Telefon was a number in the sheet; a leading zero may have been lost\n")
    dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + dt.composed("Kiss Anna", "Pécs", "",
                                                                                      "612345678", 2),
                   "the record Gnumeric's .ods gave")


SCENARIOS = {f.__name__: f for f in (
    a_later_sheet_without_the_header_is_named, error_cells_are_refused_by_their_cell,
    text_under_merged_cells_is_left_out, rows_taken_again_for_hidden_text_are_told_once,
    exports_format_the_text_columns_as_text,
    strict_refuses_a_number_in_a_text_column, other_workbooks_are_named_by_their_content,
    a_full_disk_says_only_our_message, escaped_and_plain_texts_are_measured_alike, files_saved_by_calc,
    files_saved_by_gnumeric)}


def main():
    dt.run_scenarios(SCENARIOS, "kovirda-workbook-cells-")


if __name__ == "__main__":
    main()
