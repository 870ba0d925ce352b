#!/usr/bin/python3
"""kovirda-data importing workbooks built to hurt it: inflation bombs, floods of shared strings,
endless tags, a sheet listed thousands of times, rows and cells repeated past any sheet, names
holding terminal controls. Each workbook is made here with zipfile; each import runs with its
CPU time, wall time and peak memory read (GNU time) and bounded: a hostile file must end within 5
seconds and 64 MiB, or be refused with a message naming the part and the limit, the data file
left as it was.

SCRIPT --list names the scenarios; SCRIPT --program PATH [--sanitized] NAME runs one in a fresh
folder. --sanitized (the AddressSanitizer build) allows more time and leaves memory unbounded.
"""

import base64
import os
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the commands' harness
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)
import scenario_runner  # noqa: E402
from data_tool_test import check, check_equal, composed, folder_with, read  # noqa: E402

SECONDS = 5.0
MEMORY_KIB = 64 * 1024
SANITIZED = False
# The machine running the tests is shared: wall time may pass CPU time by this much.
WALL_SLACK = 4.0
MIB = 1 << 20
CAPTIONS = ("Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés")
PERSON = ("Teszt Elek", "Eger", "Fő utca 1.", "123", "1000")
STORED = composed("Alap Adat", "Budapest", "Kossuth tér 1.", "1-234", 1000)
TAKEN = composed(*PERSON[:4], 1000)


class Measured:
    def __init__(self, status, out, err, seconds, wall, kib):
        self.status, self.out, self.err = status, out, err
        self.seconds, self.wall, self.kib = seconds, wall, kib


def import_measured(folder, name, *options):
    """`kovirda-data import NAME` in `folder`: its status, output, CPU and wall time and peak
    resident memory, checked against the bounds."""
    # GNU time, not wait4 here: a child forked from Python counts Python's memory as its own.
    with tempfile.NamedTemporaryFile() as usage:
        started = time.monotonic()
        completed = subprocess.run(["/usr/bin/time", "-q", "-f", "%U %S %M", "-o", usage.name, dt.PROGRAM, "import",
                                    *options, name], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=300)
        wall = time.monotonic() - started
        user, system, kib = read(usage.name).split()[-3:]
        run = Measured(completed.returncode, completed.stdout, completed.stderr, float(user) + float(system), wall,
                       int(kib))
    print(f"  {name}: exit {run.status}, {run.seconds:.2f} s CPU, {run.wall:.2f} s wall, {run.kib / 1024:.1f} MiB")
    limit = SECONDS * (8 if SANITIZED else 1)
    check(run.seconds <= limit, f"{name}: {run.seconds:.2f} s of CPU time, more than {limit} s")
    check(run.wall <= limit * WALL_SLACK, f"{name}: {run.wall:.2f} s of wall time, more than {limit * WALL_SLACK} s")
    if not SANITIZED:
        check(run.kib <= MEMORY_KIB, f"{name}: {run.kib} KiB resident at most, more than {MEMORY_KIB} KiB")
    return run


def refused(folder, name, message, *options):
    """The import of `name` refused with `message` (after the file's name), the data file as it was."""
    before = read(os.path.join(folder, dt.DATA_FILE))
    run = import_measured(folder, name, *options)
    check_equal((run.status, run.out, run.err.decode()), (2, b"", f"{name}: {message}.\n"), f"the import of {name}")
    check_equal(read(os.path.join(folder, dt.DATA_FILE)), before, f"the data file after {name}")
    return run


# -- workbooks -------------------------------------------------------------------------------------

def escaped(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def chunks_of(*parts):
    """The parts of a part's text as bytes: strings, bytes, or iterables of them."""
    for part in parts:
        if isinstance(part, (str, bytes)):
            yield part.encode() if isinstance(part, str) else part
        else:
            for piece in part:
                yield piece.encode() if isinstance(piece, str) else piece


def repeated(unit, total):
    """`unit` over and over, `total` bytes or a little more, in pieces of about a mebibyte."""
    unit = unit.encode() if isinstance(unit, str) else unit
    block = unit * max(1, MIB // len(unit))
    for _ in range(0, total, len(block)):
        yield block


def mixed(total):
    """Letters deflate cannot pack more than about 100 to 1: a random kibibyte over and over."""
    return repeated(base64.b64encode(os.urandom(768)), total)


def zipped(path, parts, stored=()):
    """A zip of `parts` (name, texts) in order, deflated fast; the names in `stored` stored."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
        for name, texts in parts:
            kind = zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = kind
            with archive.open(info, "w", force_zip64=True) as out:
                for piece in chunks_of(texts):
                    out.write(piece)
    return os.path.basename(path)


MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def xlsx_row(line, texts):
    cells = "".join(f'<c r="{chr(65 + i)}{line}" t="inlineStr"><is><t>{escaped(t)}</t></is></c>'
                    for i, t in enumerate(texts) if t)
    return f'<row r="{line}">{cells}</row>'


def xlsx_sheet(*body):
    return chunks_of(f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}"><sheetData>',
                     *body, "</sheetData></worksheet>")


def xlsx(path, sheet, sheets=None, targets=None, strings=None, stored=()):
    """An .xlsx whose first worksheet is `sheet`; `sheets` the <sheet> entries of workbook.xml
    (one by default), `targets` the relationships (id, target) of the workbook."""
    sheets = sheets if sheets is not None else ['<sheet name="Adatok" sheetId="1" r:id="rId1"/>']
    targets = targets if targets is not None else [("rId1", "worksheets/sheet1.xml")]
    relationships = "".join(f'<Relationship Id="{i}" Type="{DOC}/worksheet" Target="{t}"/>'
                            for i, t in targets)
    if strings is not None:
        relationships += f'<Relationship Id="rIdS" Type="{DOC}/sharedStrings" Target="sharedStrings.xml"/>'
    parts = [
        ("_rels/.rels", f'<Relationships xmlns="{RELS}"><Relationship Id="r" Type="{DOC}/officeDocument" '
                        'Target="xl/workbook.xml"/></Relationships>'),
        ("xl/workbook.xml", chunks_of(f'<workbook xmlns="{MAIN}" xmlns:r="{DOC}"><sheets>', sheets,
                                      "</sheets></workbook>")),
        ("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{RELS}">{relationships}</Relationships>'),
        ("xl/worksheets/sheet1.xml", sheet),
    ]
    if strings is not None:
        parts.append(("xl/sharedStrings.xml", chunks_of(f'<sst xmlns="{MAIN}">', strings, "</sst>")))
    return zipped(path, parts, stored)


def header_and_person():
    return xlsx_row(1, CAPTIONS) + xlsx_row(2, PERSON)


ODF = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
       'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
       'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


def ods_cells(texts):
    return "".join(f'<table:table-cell office:value-type="string"><text:p>{escaped(t)}</text:p></table:table-cell>'
                   if t else "<table:table-cell/>" for t in texts)


def ods_row(texts, repeat=None):
    attribute = f' table:number-rows-repeated="{repeat}"' if repeat else ""
    return f"<table:table-row{attribute}>{ods_cells(texts)}</table:table-row>"


def ods(path, *body, name="Adatok"):
    content = chunks_of('<?xml version="1.0" encoding="UTF-8"?>'
                        f'<office:document-content {ODF}><office:body><office:spreadsheet>'
                        f'<table:table table:name="{name}">{ods_row(CAPTIONS)}',
                        *body, "</table:table></office:spreadsheet></office:body></office:document-content>")
    return zipped(path, [("mimetype", "application/vnd.oasis.opendocument.spreadsheet"), ("content.xml", content)],
                  stored=("mimetype",))


def work_folder(work, name):
    return folder_with(work, name, STORED)


# -- the table --------------------------------------------------------------------------------------

def shared_strings_flood_is_refused(work):
    """A megabyte of shared strings inflating to millions of tiny or empty items, refused from
    the sizes the archive states or once the count passes its bound; past 32 MiB of kept text
    too."""
    folder = work_folder(work, "f")
    sheet = xlsx_sheet(header_and_person())
    tiny = xlsx(os.path.join(folder, "tiny.xlsx"), sheet, strings=repeated("<si><t>a</t></si>", 600 * MIB))
    empty = xlsx(os.path.join(folder, "empty.xlsx"), sheet, strings=repeated("<si/>", 400 * MIB))
    check(os.path.getsize(os.path.join(folder, tiny)) < 2 * MIB, "the tiny strings pack into a megabyte or so")
    for name, size in ((tiny, 600 * MIB), (empty, 400 * MIB)):
        run = import_measured(folder, name)
        check_equal(run.status, 2, f"the exit status of {name}")
        message = run.err.decode()
        check(message.startswith(f"{name}: not a valid .xlsx file: xl/sharedStrings.xml would inflate to ")
              and "more than the " in message and "packed bytes can hold in a workbook" in message,
              f"the message of {name}: {message!r}")
        check_equal(read(os.path.join(folder, dt.DATA_FILE)), STORED, f"the data file after {name}")

    # Items that pack only some 5 to 1, each different: refused by their count.
    def numbered():
        for start in range(0, 4_300_000, 100_000):
            yield "".join(f"<si><t>{i:x}</t></si>" for i in range(start, start + 100_000))
    many = xlsx(os.path.join(folder, "many.xlsx"), sheet, strings=numbered())
    refused(folder, many, "not a valid .xlsx file: xl/sharedStrings.xml holds more than 4,194,304 shared strings")

    # Long items, each kept only as far as a field can use: refused past 32 MiB of kept text.
    def long_items():
        for _ in range(400):
            yield "<si><t>" + base64.b64encode(os.urandom(90_000)).decode() + "</t></si>"
    long = xlsx(os.path.join(folder, "long.xlsx"), sheet, strings=long_items())
    refused(folder, long, "not a valid .xlsx file: xl/sharedStrings.xml holds more than 33,554,432 bytes of "
                          "shared strings")


def long_tags_and_texts_are_refused_at_once(work):
    """A start tag of 16 MiB, 64 MiB and 1 GiB (an attribute), a comment and a text as long, each
    refused as soon as it passes a mebibyte, in .xlsx and .ods."""
    folder = work_folder(work, "f")
    tag = "not a valid {kind} file: {part} holds a tag or comment of more than 1,048,576 bytes, more than any " \
          "field can use"
    text = "not a valid {kind} file: {part} holds a text of more than 1,048,576 bytes between two tags, more " \
           "than any field can use"
    cases = []
    for size in (16 * MIB, 64 * MIB, 1024 * MIB):
        cases.append((f"attribute-{size // MIB}.xlsx", tag, lambda path, size=size: xlsx(
            path, xlsx_sheet(xlsx_row(1, CAPTIONS), '<row r="2"><c r="A2" t="inlineStr" x="', mixed(size),
                             '"><is><t>a</t></is></c></row>'))))
    cases += [
        ("comment.xlsx", tag, lambda path: xlsx(path, xlsx_sheet(header_and_person(), "<!--", mixed(64 * MIB),
                                                                  "-->"))),
        ("stored.xlsx", tag, lambda path: xlsx(path, xlsx_sheet('<row r="1" spans="', repeated(">", 64 * MIB),
                                                                 '"/>'), stored=("xl/worksheets/sheet1.xml",))),
        ("first.xlsx", tag, lambda path: xlsx(path, chunks_of(f'<worksheet xmlns="{MAIN}" x="', mixed(64 * MIB),
                                                               '"/>'))),
        ("prolog.xlsx", tag, lambda path: xlsx(path, chunks_of('<?xml version="1.0"?><?pi ', mixed(64 * MIB),
                                                                "?>", xlsx_sheet()))),
        ("doctype.xlsx", tag, lambda path: xlsx(path, chunks_of('<!DOCTYPE worksheet [<!ENTITY e "', mixed(64 * MIB),
                                                                 '">]>', xlsx_sheet()))),
        ("text.xlsx", text, lambda path: xlsx(path, xlsx_sheet(
            xlsx_row(1, CAPTIONS), '<row r="2"><c r="A2" t="inlineStr"><is><t>', mixed(64 * MIB),
            "</t></is></c></row>"))),
        ("attribute.ods", tag, lambda path: ods(path, '<table:table-row><table:table-cell office:string-value="',
                                                 mixed(64 * MIB), '"/></table:table-row>')),
        ("text.ods", text, lambda path: ods(path, "<table:table-row><table:table-cell><text:p>", mixed(64 * MIB),
                                            "</text:p></table:table-cell></table:table-row>")),
    ]
    for name, message, make in cases:
        make(os.path.join(folder, name))
        kind = os.path.splitext(name)[1]
        part = "content.xml" if kind == ".ods" else "xl/worksheets/sheet1.xml"
        refused(folder, name, message.format(kind=kind, part=part))
        os.remove(os.path.join(folder, name))


def a_sheet_listed_thousands_of_times_is_read_once(work):
    """One worksheet listed 1,000 times under one relationship, and 10,000 times under as many
    relationships to the same part: its one row imported once, without a word."""
    for times, shared in ((1_000, True), (10_000, False)):
        folder = work_folder(work, f"f{times}")
        ids = ["rId1"] * times if shared else [f"rId{i}" for i in range(times)]
        sheets = [f'<sheet name="Adatok {i}" sheetId="{i + 1}" r:id="{ids[i]}"/>' for i in range(times)]
        targets = sorted(set((i, "worksheets/sheet1.xml") for i in ids))
        name = xlsx(os.path.join(folder, "listed.xlsx"), xlsx_sheet(header_and_person()), sheets=sheets,
                    targets=targets)
        run = import_measured(folder, name)
        check_equal((run.status, run.out, run.err), (0, b"1\n", b""), f"the import of a sheet listed {times} times")
        check_equal(read(os.path.join(folder, dt.DATA_FILE)), STORED + TAKEN, f"the records after {times} listings")


def repeated_rows_are_refused_once_or_cost_nothing(work):
    """.ods rows repeated a billion times, refused, valid or empty, give one refusal; empty rows
    to the sheet's end cost nothing; a valid row repeated a few times is as many records, past a thousand
    one refusal with its count."""
    folder = work_folder(work, "f")
    past = "not a valid .ods file: the sheet 'Adatok' repeats its row 2 '1000000000' times, past the 16,777,216 rows " \
           "a sheet may have"
    refused(folder, ods(os.path.join(folder, "refused.ods"), ods_row(("", "Pécs", "", "", "1"), 10**9)), past)
    refused(folder, ods(os.path.join(folder, "valid.ods"), ods_row(PERSON, 10**9)), past)

    refused(folder, ods(os.path.join(folder, "empty.ods"), ods_row(("", "", ""), 10**9), ods_row(PERSON)), past)
    # Empty rows to the sheet's last one, as LibreOffice ends a sheet: nothing.
    ods(os.path.join(folder, "trailing.ods"), ods_row(PERSON), ods_row(("", "", ""), 16_777_216 - 2))
    run = import_measured(folder, "trailing.ods")
    check_equal((run.status, run.out, run.err), (0, b"1\n", b""), "empty rows to the last after a record")

    ods(os.path.join(folder, "few.ods"), ods_row(PERSON, 3))
    run = import_measured(folder, "few.ods")
    check_equal((run.status, run.out, run.err), (0, b"3\n", b""), "a record repeated three times")
    check_equal(read(os.path.join(folder, dt.DATA_FILE)), STORED + TAKEN * 4, "the records so far")

    with open(os.path.join(folder, dt.DATA_FILE), "wb") as out:
        out.write(STORED)
    ods(os.path.join(folder, "many.ods"), ods_row(PERSON, 1_000_000))
    run = import_measured(folder, "many.ods")
    check_equal((run.status, run.out, run.err.decode()), (1, b"", "line 2: the row is repeated 1,000,000 times, "
                                                          "to line 1,000,001; a row repeated more than 1,000 times "
                                                          "is not taken\n"), "a record repeated a million times")
    check_equal(read(os.path.join(folder, dt.DATA_FILE)), STORED, "the data file after the refused repetitions")


def inflation_bombs_are_refused_before_they_inflate(work):
    """A few megabytes inflating to 2 GiB, refused from the sizes the archive states; the same
    with the sizes forged small, refused as soon as it inflates past them."""
    folder = work_folder(work, "f")
    bomb = xlsx(os.path.join(folder, "bomb.xlsx"), xlsx_sheet(header_and_person(), '<row r="3">',
                                                              repeated("<c/>", 2048 * MIB), "</row>"))
    check(os.path.getsize(os.path.join(folder, bomb)) < 4 * MIB, "the bomb packs into a few megabytes")
    run = import_measured(folder, bomb)
    check_equal(run.status, 2, "the exit status of the bomb")
    check(run.err.decode().startswith("bomb.xlsx: not a valid .xlsx file: xl/worksheets/sheet1.xml would inflate "
                                      "to 2,147,"), f"the bomb's message: {run.err!r}")
    check_equal(read(os.path.join(folder, dt.DATA_FILE)), STORED, "the data file after the bomb")

    ods(os.path.join(folder, "bomb.ods"), ods_row(PERSON), "<table:table-row>",
        repeated("<table:table-cell/>", 512 * MIB), "</table:table-row>")
    run = import_measured(folder, "bomb.ods")
    check(run.status == 2 and run.err.decode().startswith("bomb.ods: not a valid .ods file: content.xml would "
                                                          "inflate to 53"), f"the .ods bomb: {run.err!r}")

    # The sizes forged: the local and central headers of the sheet say 1,000 bytes.
    forged = os.path.join(folder, "forged.xlsx")
    xlsx(forged, xlsx_sheet(header_and_person(), '<row r="3">', repeated("<c/>", 256 * MIB), "</row>"))
    with zipfile.ZipFile(forged) as archive:
        info = archive.getinfo("xl/worksheets/sheet1.xml")
    data = bytearray(read(forged))
    true_size = info.file_size.to_bytes(4, "little") if info.file_size < 1 << 32 else None
    check(true_size is not None and data.count(true_size) >= 1, "the stated size is found")
    data = data.replace(true_size, (1000).to_bytes(4, "little"))
    with open(forged, "wb") as out:
        out.write(data)
    refused(folder, "forged.xlsx", "not a valid .xlsx file: xl/worksheets/sheet1.xml inflates to more than the "
                                   "1,000 bytes its entry states")


def wide_repeated_cells_cost_nothing_each(work):
    """Cells repeated across every column, and many cells naming one long shared string past the
    fifth column: each row refused for its width, quickly, not copied cell by cell."""
    folder = work_folder(work, "f")
    long_text = base64.b64encode(os.urandom(15_000)).decode()
    rows = 2_000
    ods(os.path.join(folder, "wide.ods"), (ods_row(PERSON)[:-len("</table:table-row>")] +
                                          '<table:table-cell table:number-columns-repeated="16379" '
                                          f'office:value-type="string"><text:p>{long_text}</text:p>'
                                          "</table:table-cell></table:table-row>" for _ in range(rows)))
    check(os.path.getsize(os.path.join(folder, "wide.ods")) < 1_000_000, "the wide cells pack small")
    run = import_measured(folder, "wide.ods")
    lines = run.err.decode().splitlines()
    check_equal((run.status, lines[0], lines[-1]),
                (1, "line 2: 16,384 columns, expected 5: XFD2 holds a value", f"… and {rows - 100:,} more rows refused"),
                "the wide .ods rows")

    def letters(column):
        return letters(column // 26 - 1) + chr(65 + column % 26) if column >= 0 else ""
    sheet = xlsx_sheet(xlsx_row(1, CAPTIONS), (f'<row r="{line}">' + "".join(
        f'<c r="{letters(column)}{line}" t="s"><v>0</v></c>' for column in range(16_000)) + "</row>"
        for line in range(2, 52)))
    longest = base64.b64encode(os.urandom(70_000)).decode()
    name = xlsx(os.path.join(folder, "wide.xlsx"), sheet, strings=[f"<si><t>{longest}</t></si>"])
    run = import_measured(folder, name)
    lines = run.err.decode().splitlines()
    check_equal((run.status, lines[0], lines[-1]), (1, "line 2: 16,000 columns, expected 5: WQJ2 holds a value",
                                                    "line 51: 16,000 columns, expected 5: WQJ51 holds a value"), "the wide .xlsx rows")
    check_equal(read(os.path.join(folder, dt.DATA_FILE)), STORED, "the data file after the wide rows")


def spaces_and_repeats_past_the_room_cost_nothing(work):
    """A cell of many `<text:s text:c="99999">` is cut, not built space by space; empty cells to
    the last column are nothing; an empty cell repeated near 2^63 times after another is refused
    with the cell named, no column count overflowing."""
    folder = work_folder(work, "f")
    spaces = '<text:s text:c="99999"/>'
    ods(os.path.join(folder, "spaces.ods"), "<table:table-row>", ods_cells(PERSON[:1])[:-len("</text:p></table:table-cell>")],
        repeated(spaces, 2 * MIB), "</text:p></table:table-cell>", ods_cells(PERSON[1:]), "</table:table-row>")
    run = import_measured(folder, "spaces.ods")
    check_equal(run.status, 1, f"a name of spaces past the room ({run.err!r})")
    check(run.err.decode().startswith("line 2: ") and len(run.err.splitlines()) == 1, f"one refusal: {run.err!r}")

    ods(os.path.join(folder, "edge.ods"), "<table:table-row>", ods_cells(PERSON),
        '<table:table-cell table:number-columns-repeated="16379"/></table:table-row>')
    run = import_measured(folder, "edge.ods")
    check_equal((run.status, run.out, run.err), (0, b"1\n", b""), "a row ending in empty cells to the last column")
    for repeat in (9223372036854775807, 9223372036854775806, 10**30):
        name = f"columns-{len(str(repeat))}-{repeat % 10}.ods"
        ods(os.path.join(folder, name), "<table:table-row>", ods_cells(PERSON),
            f'<table:table-cell table:number-columns-repeated="{repeat}"/>',
            f'<table:table-cell table:number-columns-repeated="{repeat}"/></table:table-row>')
        refused(folder, name, f"not a valid .ods file: the sheet 'Adatok' repeats its cell F2 '{repeat}' times, past "
                              "the 16,384 columns a sheet may have")


def control_characters_in_names_never_reach_the_terminal(work):
    """A sheet's name and a relationship's target holding CR, LF and U+009B are quoted with those
    made visible. (XML 1.0 has no way to write ESC, not even as a character reference.)"""
    folder = work_folder(work, "f")
    raw = "A&#13;&#10;B\u009b[2JC"
    missing = xlsx(os.path.join(folder, "missing.xlsx"), xlsx_sheet(header_and_person()),
                   sheets=[f'<sheet name="{raw}" sheetId="1" r:id="rIdX"/>'])
    target = xlsx(os.path.join(folder, "target.xlsx"), xlsx_sheet(header_and_person()),
                  targets=[("rId1", f"worksheets/{raw}.xml")])
    for name in (missing, target):
        run = import_measured(folder, name)
        message = run.err.decode()
        check(run.status == 2 and not any(c in message[:-1] for c in "\r\n\u009b"),
              f"no control character in the message of {name}: {message!r}")
    check_equal(read(os.path.join(folder, missing)) != b"", True, "the workbook was made")
    run = import_measured(folder, missing)
    check("'A\\x0d\\x0aB\\x9b[2JC'" in run.err.decode(), f"the sheet's name made visible: {run.err!r}")
    run = import_measured(folder, target)
    check("worksheets/A\\x0d\\x0aB\\x9b[2JC.xml" in run.err.decode(), f"the target made visible: {run.err!r}")

    ods(os.path.join(folder, "sheet.ods"), ods_row(PERSON, 10**9), name=raw)
    run = import_measured(folder, "sheet.ods")
    message = run.err.decode()
    check(run.status == 2 and not any(c in message[:-1] for c in "\r\n\x1b\u009b") and "'A\\x0d\\x0aB\\x9b[2JC'" in message,
          f"the .ods sheet's name made visible: {message!r}")


SCENARIOS = {f.__name__: f for f in (
    shared_strings_flood_is_refused, long_tags_and_texts_are_refused_at_once,
    a_sheet_listed_thousands_of_times_is_read_once, repeated_rows_are_refused_once_or_cost_nothing,
    inflation_bombs_are_refused_before_they_inflate, wide_repeated_cells_cost_nothing_each,
    spaces_and_repeats_past_the_room_cost_nothing, control_characters_in_names_never_reach_the_terminal)}


def main():
    def configure(args):
        global SANITIZED
        dt.PROGRAM = args.program
        SANITIZED = args.sanitized == "yes"
    scenario_runner.run_in_fresh_folders(SCENARIOS, "kovirda-hostile-workbook-", configure, options=("--sanitized",))


if __name__ == "__main__":
    main()
