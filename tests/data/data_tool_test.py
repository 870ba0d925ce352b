#!/usr/bin/python3
"""The real kovirda-data from outside: data files built byte by byte, its standard output and
error checked to the byte, its exit statuses, and the files it leaves.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one in a fresh folder.
"""

import csv
import io
import json
import os
import random
import re
import shutil
import stat
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import record_bytes as rb  # noqa: E402  (the end-to-end tests' record builder and oracle)
import scenario_runner  # noqa: E402

PROGRAM = None
DATA_FILE = "adatok.dat"
HEADER = "Név,Város,\"Utca,hsz,emelet,ajtó\",Telefon,Fizetés\r\n"
HEADER_SEMICOLON = "Név;Város;\"Utca,hsz,emelet,ajtó\";Telefon;Fizetés\r\n"
NAME_AND_PHONE = "A név és a telefonszám mezőket megkell adni"
LAST_REACHABLE = 10_129_639


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual == expected:
        return
    if isinstance(actual, bytes) and isinstance(expected, bytes) and max(len(actual), len(expected)) > 400:
        # Long bytes (whole files): where they part, and a little of each from there.
        at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                  min(len(actual), len(expected)))
        raise Failure(f"{what}: {len(actual)} bytes where {len(expected)} were expected, "
                      f"differing from byte {at} (record {at // rb.RECORD_SIZE}):\n"
                      f"  expected {expected[at:at + 60]!r}\n  got      {actual[at:at + 60]!r}")
    raise Failure(f"{what}:\n  expected {expected!r}\n  got      {actual!r}")


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr

    def expect(self, status, out=None, err=None, what="the run"):
        """Checks the exit status and, where given, standard output and error (text or bytes)."""
        check_equal(self.status, status, f"exit status of {what} (stderr {self.err!r})")
        for stream, got, name in ((out, self.out, "standard output"), (err, self.err, "standard error")):
            if stream is not None:
                expected = stream.encode() if isinstance(stream, str) else stream
                check_equal(got, expected, f"{name} of {what}")
        return self


def run(folder, *args, stdin=b"", stdout=subprocess.PIPE, wrapper=(), env=None):
    completed = subprocess.run([*wrapper, PROGRAM, *args], cwd=folder, input=stdin,
                               stdout=stdout, stderr=subprocess.PIPE, timeout=90,
                               env={**os.environ, **(env or {})})
    return Run(completed)


def write(path, data):
    with open(path, "wb") as out:
        out.write(data.encode() if isinstance(data, str) else data)


def read(path):
    with open(path, "rb") as inp:
        return inp.read()


def folder_with(work, name, data=None):
    """A folder under `work` holding "adatok.dat" with `data` (none when data is None)."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    if data is not None:
        write(os.path.join(folder, DATA_FILE), data)
    return folder


# -- oracles: what the tool must print for records built byte by byte --------------------------

def csv_field(text, delimiter=","):
    # Comma, semicolon and tab too, whatever the delimiter: spreadsheets split at all three.
    if any(c in text for c in (delimiter, '"', "\r", "\n", ",", ";", "\t")):
        return '"' + text.replace('"', '""') + '"'
    return text


def csv_row(fields, delimiter=","):
    return delimiter.join(csv_field(f, delimiter) for f in fields) + "\r\n"


def csv_of(records, delimiter=","):
    header = HEADER if delimiter == "," else csv_row(
        ("Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"), delimiter)
    return (header + "".join(csv_row(rb.shown(r), delimiter) for r in records)).encode()


def composed(name, city, address, phone, salary):
    """The record "Új adat" makes of texts that Windows-1250 holds, from zero bytes."""
    return rb.compose(name=name, city=city, address=address, phone=phone, salary=salary)


# -- fixtures ------------------------------------------------------------------------------------

BASE = composed("Alap Adat", "Budapest", "Kossuth tér 1.", "1-234", 1000)


def with_fields(record, **fields):
    """`fields` maps a field to (length byte, area bytes)."""
    for field, (length, area) in fields.items():
        record = rb.set_raw_field(record, field, length, area)
    return record


def ascending(length, start=0):
    letters = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    return bytes(letters[(start + i) % len(letters)] for i in range(length))


def every_byte_records():
    """Bytes 1 to 255, each in every field at least once, with a name and a phone that show."""
    everything = bytes(range(1, 256))
    records = []
    for start in range(0, 255, 20):
        part = everything[start:start + 20]
        records.append(with_fields(BASE, name=(len(part), part[:50]), city=(len(part), part),
                                   address=(len(part), part), phone=(len(part), part)))
    records.append(with_fields(BASE, city=(80, everything[:80]), address=(50, everything[80:130])))
    records.append(with_fields(BASE, city=(80, everything[130:210]), name=(45, everything[210:])))
    return records


def damaged_records():
    """The damaged-file fixtures of the window's tests whose name and phone still show."""
    caps = {f: rb.TEXT_FIELDS[f][1] for f in rb.FIELD_ORDER}
    full = {f: ascending(caps[f], start=i * 7) for i, f in enumerate(rb.FIELD_ORDER)}
    generator = random.Random(20240611)
    randoms = []
    for _ in range(40):
        record = bytes(generator.getrandbits(8) for _ in range(rb.RECORD_SIZE))
        # Lengths anywhere, texts anything, but a first character that shows.
        for field in ("name", "phone"):
            at = rb.TEXT_FIELDS[field][0]
            record = record[:at] + bytes([generator.randint(1, 255), generator.randint(1, 255)]) + record[at + 2:]
        randoms.append(record)
    return [
        BASE,
        with_fields(BASE, **{f: (caps[f] + 1, full[f]) for f in rb.FIELD_ORDER}),
        with_fields(BASE, **{f: (255, full[f]) for f in rb.FIELD_ORDER}),
        with_fields(BASE, **{f: (caps[f], full[f]) for f in rb.FIELD_ORDER}),
        with_fields(BASE, name=(10, b"Kiss\0P\xe9ter"), city=(7, b"\0Szeged"),
                    address=(0, b"Nem latszik"), phone=(5, b"06\x0030")),
        with_fields(BASE, name=(11, b"A\x81B\x83C\x88D\x90E\x98F"), phone=(5, bytes(rb.UNDEFINED_CP1250))),
        with_fields(BASE, name=(9, b'Sz"B",\r\nx'), address=(6, b"a;b\nc\r"), phone=(3, b'"1"')),
        rb.compose(base=BASE, salary=-2147483648),
        rb.compose(base=BASE, salary=2147483647),
        b"\xff" * rb.RECORD_SIZE,
    ] + randoms


# -- scenarios -----------------------------------------------------------------------------------

def round_trip_over_damaged_files(work):
    """Export, import into an empty folder, export again: the same bytes, with either delimiter;
    the first export is what the window shows, and the imported records are what "Új adat"
    makes of those texts."""
    records = damaged_records() + every_byte_records()
    tail = bytes(random.Random(7).getrandbits(8) for _ in range(150))
    source = folder_with(work, "source", b"".join(records) + tail)
    for delimiter in (",", ";"):
        options = ["--delimiter", delimiter]
        first = run(source, "export", *options).expect(0, out=csv_of(records, delimiter), err="",
                                                         what=f"the export with {delimiter!r}")
        target = folder_with(work, f"target{ord(delimiter)}")
        write(os.path.join(target, "export.csv"), first.out)
        run(target, "import", *options, "export.csv").expect(0, out=f"{len(records)}\n", err="",
                                                             what="the import")
        imported = read(os.path.join(target, DATA_FILE))
        expected = b"".join(composed(*rb.shown(r)[:4], rb.salary_of(r)) for r in records)
        check_equal(imported, expected, "the imported records")
        run(target, "export", *options).expect(0, out=first.out, err="", what="the second export")
    check_equal(read(os.path.join(source, DATA_FILE)), b"".join(records) + tail,
                "the exported file, which export never writes")


def not_coming_back(rows):
    """export's warning of the rows an import refuses, for a text naming them ("row 4")."""
    keeps = "keeps its record" if rows.startswith("row ") else "keeps their records"
    refuses = "refuses it" if rows.startswith("row ") else "refuses them"
    has = "has" if rows.startswith("row ") else "have"
    return (f"kovirda-data: warning: {rows} {has} no name or no telephone: an import {refuses}, a replace with the "
            f"file as exported {keeps}\n")


def export_quotes_as_rfc_4180(work):
    records = [
        composed('Szűcs "Öcsi" Béla', "Pécs", "Fő u. 1, 2. em.", "72-555", -1200),
        composed("Két\r\nsor", "csak\nLF", "csak\rCR", "a;b", 0),
        composed("", "", "", "", 5),
    ]
    folder = folder_with(work, "f", b"".join(records))
    run(folder, "export").expect(0, err=not_coming_back("row 4"), out=(
        HEADER
        + '"Szűcs ""Öcsi"" Béla",Pécs,"Fő u. 1, 2. em.",72-555,-1200\r\n'
        + '"Két\r\nsor","csak\nLF","csak\rCR","a;b",0\r\n'
        + ",,,,5\r\n"))
    run(folder, "export", "--delimiter", ";").expect(0, err=not_coming_back("row 4"), out=(
        HEADER_SEMICOLON
        + '"Szűcs ""Öcsi"" Béla";Pécs;"Fő u. 1, 2. em.";72-555;-1200\r\n'
        + '"Két\r\nsor";"csak\nLF";"csak\rCR";"a;b";0\r\n'
        + ";;;;5\r\n"))
    run(folder_with(work, "empty", b""), "export").expect(0, out=HEADER, err="")
    # Python's csv module (as pandas) reads every delimiter's export back to what the window shows.
    for delimiter in (",", ";", "\t"):
        exported = run(folder, "export", "--delimiter", delimiter).expect(0, err=not_coming_back("row 4")).out.decode()
        rows = list(csv.reader(io.StringIO(exported, newline=""), delimiter=delimiter))
        check_equal(rows, [["Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"]]
                    + [list(rb.shown(r)) for r in records], f"the export with {delimiter!r} read by Python's csv")


def export_json_lines(work):
    records = [
        composed('Szűcs "Öcsi" Béla', "Pécs", "C:\\út", "72\t555", -1500),
        with_fields(BASE, name=(7, b"\x01\x1f\x81\x7fok\x00"), city=(255, ascending(80))),
    ]
    folder = folder_with(work, "f", b"".join(records) + b"stray")
    result = run(folder, "export", "--format", "jsonl").expect(0, err="")
    check_equal(result.out.decode(), (
        '{"index":0,"name":"Szűcs \\"Öcsi\\" Béla","city":"Pécs","address":"C:\\\\út",'
        '"phone":"72\\t555","salary":-1500}\n'
        '{"index":1,"name":"\\u0001\\u001F\\u0081\\u007Fok","city":"' + ascending(80).decode()
        + '","address":"Kossuth tér 1.","phone":"1-234","salary":1000}\n'), "the JSON Lines")
    # Every damaged record parses back to what the window shows.
    damaged = damaged_records() + every_byte_records()
    folder = folder_with(work, "damaged", b"".join(damaged))
    lines = run(folder, "export", "--format=jsonl").expect(0, err="").out.decode().split("\n")
    check_equal(lines[-1], "", "the end of the last line")
    for index, (line, record) in enumerate(zip(lines, damaged)):
        check_equal(json.loads(line), dict(zip(("index", "name", "city", "address", "phone", "salary"),
                                               (index, *rb.shown(record)[:4], rb.salary_of(record)))),
                    f"line {index}")
    check_equal(len(lines) - 1, len(damaged), "lines")


def io_errors_read_as_the_window_shows_them(work):
    folder = folder_with(work, "missing")
    for args, named in ((("export",), f"adatok.dat (in {folder})"), (("export", "--format", "jsonl"), f"adatok.dat (in {folder})"),
                        (("check",), f"adatok.dat (in {folder})"), (("check", "other.dat"), "other.dat")):
        run(folder, *args).expect(2, out="", err=f"{named}: File not found.\n", what=" ".join(args))
    check_equal(os.listdir(folder), [], "the folder after reading a missing file")
    write(os.path.join(folder, "rows.csv"), HEADER + "Név,,,1,\r\n")
    run(folder, "import", "rows.csv", "no/such/folder/adatok.dat").expect(
        2, out="", err="no/such/folder/adatok.dat: File not found.\n", what="an import into a missing folder")
    run(folder, "import", "nothere.csv").expect(2, out="", err="nothere.csv: File not found.\n",
                                                what="an import of a missing CSV")
    check_equal(sorted(os.listdir(folder)), ["rows.csv"], "the folder after failed imports")

    folder = folder_with(work, "folder")
    os.mkdir(os.path.join(folder, DATA_FILE))
    write(os.path.join(folder, "rows.csv"), HEADER + "Név,,,1,\r\n")
    for args in (("export",), ("check",), ("import", "rows.csv")):
        run(folder, *args).expect(2, out="", err=f"adatok.dat (in {folder}): File access denied.\n",
                                  what=" ".join(args) + " of a folder")
    run(folder, "import", DATA_FILE).expect(2, out="", err="adatok.dat: File access denied.\n",
                                            what="an import from a folder")

    folder = folder_with(work, "full", BASE)
    with open("/dev/full", "wb") as full:
        run(folder, "export", stdout=full).expect(2, err="standard output: Disk full.\n",
                                                  what="an export to a full disk")


def import_refuses_every_bad_row_and_writes_nothing(work):
    csv = b"".join([
        HEADER.encode(),
        "Jó Sor,Pécs,Fő u. 1,1-234,100\r\n".encode(),        # line 2: good
        ",Győr,,96-123,5\r\n".encode(),                      # line 3: no name
        "Név,Győr,,,5\r\n".encode(),                         # line 4: no phone
        '"Két\r\nsoros",Eger,,1,ezer\r\n'.encode(),          # lines 5-6: a bad salary
        "Csak,négy,mező,van\r\n".encode(),                   # line 7: four fields
        "Hat,mező,van,itt,1,2\r\n".encode(),                 # line 8: six fields
        'Rossz"idéző,a,b,1,1\r\n'.encode(),                  # line 9
        "Windows-1250 ő,a,b,1,1\r\n".encode("cp1250"),       # line 10: not UTF-8
        "Nagy Szám,x,y,1,2147483648\r\n".encode(),           # line 11
        "Utolsó,x,y,1,1\r\n".encode(),                       # line 12: good
    ])
    expected_errors = (
        f"line 3: {NAME_AND_PHONE}\n"
        f"line 4: {NAME_AND_PHONE}\n"
        "line 5: 'ezer' is not a valid integer value.\n"
        "line 7: expected 5 fields, found 4\n"
        "line 8: expected 5 fields, found 6\n"
        "line 9: a quote inside a field that does not start with one\n"
        "line 10: the Név field is not valid UTF-8\n"
        "line 11: '2147483648' is not a valid integer value.\n"
        "The rows that are not valid UTF-8 read as Windows-1250, as a Hungarian spreadsheet saves CSV: "
        "try --encoding windows-1250.\n")
    before = b"".join([BASE, composed("Második", "", "", "2", 2)]) + b"tail"
    folder = folder_with(work, "existing", before)
    write(os.path.join(folder, "rows.csv"), csv)
    run(folder, "import", "rows.csv").expect(1, out="", err=expected_errors)
    check_equal(read(os.path.join(folder, DATA_FILE)), before, "the data file after refused rows")

    folder = folder_with(work, "new")
    run(folder, "import", "-", stdin=csv).expect(1, out="", err=expected_errors)
    check_equal(os.listdir(folder), [], "the folder after refused rows: no data file made")

    # The same rows with the bad ones taken out go in whole.
    good = HEADER + "Jó Sor,Pécs,Fő u. 1,1-234,100\r\nUtolsó,x,y,1,1\r\n"
    run(folder, "import", "-", stdin=good.encode()).expect(0, out="2\n", err="")


def import_reports_refusals_in_line_order_however_many_rows(work):
    """Refused rows far apart in a long input, across many of the reader's buffers: every one
    is reported, in line order, and nothing is written."""
    bad = {1234: "one", 1235: "", 4321: "ezer", 9999: "1x"}
    rows = [HEADER]
    for i in range(10000):
        salary = bad.get(i, str(i))
        name = "" if salary == "" else f"Sor {i}"
        rows.append(f"{name},Város,Utca,{i},{salary if salary else 1}\r\n")
    folder = folder_with(work, "f", BASE)
    write(os.path.join(folder, "rows.csv"), "".join(rows))
    run(folder, "import", "rows.csv").expect(1, out="", err=(
        "line 1,236: 'one' is not a valid integer value.\n"
        f"line 1,237: {NAME_AND_PHONE}\n"
        "line 4,323: 'ezer' is not a valid integer value.\n"
        "line 10,001: '1x' is not a valid integer value.\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE, "the data file after refused rows")


def round_trip_of_many_records_with_line_ends_in_their_texts(work):
    """Thousands of records whose texts hold line ends, quotes and delimiters: their rows span
    many of the pieces the import cuts its input into, some of them cut inside a quoted field.
    Exported, imported into an empty folder from a file and from standard input, they come back
    byte for byte."""
    pick = random.Random(11)
    parts = ["Kiss", "Győző", " ", "\r\n", "\n", '"', ",", ";", "ű", "12/b", "\r\n\r\n"]
    records = []
    for i in range(9000):
        texts = ["".join(pick.choice(parts) for _ in range(pick.randint(0, 9)))[:capacity]
                 for capacity in (50, 80, 50, 20)]
        texts[0] = f"N{i} " + texts[0][:40]
        texts[3] = f"{i}" + texts[3][:14]
        records.append(composed(*texts, pick.randint(-2**31, 2**31 - 1)))
    source = folder_with(work, "source", b"".join(records))
    for delimiter in (",", ";"):
        options = ["--delimiter", delimiter]
        exported = run(source, "export", *options).expect(0, err="").out
        check(exported.count(b"\n") > 2 * (len(records) + 1), "the rows hold line ends")
        for way in ("file", "stdin"):
            target = folder_with(work, f"target-{ord(delimiter)}-{way}")
            if way == "file":
                write(os.path.join(target, "export.csv"), exported)
                run(target, "import", *options, "export.csv").expect(0, out=f"{len(records)}\n", err="")
            else:
                run(target, "import", *options, "-", stdin=exported).expect(
                    0, out=f"{len(records)}\n", err="")
            check_equal(read(os.path.join(target, DATA_FILE)), b"".join(records),
                        f"the records imported from a {way} with {delimiter!r}")


def import_requires_the_header_row(work):
    """A first row that is not the header is refused with the likeliest cause, each from the
    smallest file that shows it."""
    folder = folder_with(work, "f", BASE)
    wanted = 'the first row must be the header Név,Város,"Utca,hsz,emelet,ajtó",Telefon,Fizetés'
    wanted_semicolon = 'the first row must be the header Név;Város;"Utca,hsz,emelet,ajtó";Telefon;Fizetés'
    as_windows_1250 = "the first row is not valid UTF-8, but reads as Windows-1250: try --encoding windows-1250"
    every_caption = ("try --columns 'Név=Név,Város=Város,Utca,hsz,emelet,ajtó=Utca,hsz,emelet,ajtó,Telefon=Telefon,"
                     "Fizetés=Fizetés'")
    cases = [
        ((), b"", f"{wanted}, but the input is empty"),
        # Another program's header: its names, and the --columns that reads it.
        ((), "Name,City,Address,Phone,Salary\r\nA,b,c,1,2\r\n".encode(),
         f"{wanted}; it holds 'Name', 'City', 'Address', 'Phone', 'Salary'; try --columns "
         "'Név=Name,Város=City,Utca,hsz,emelet,ajtó=Address,Telefon=Phone,Fizetés=Salary'"),
        ((), "Név,Város,Telefon,Fizetés\r\n".encode(),
         f"{wanted}; it holds 'Név', 'Város', 'Telefon', 'Fizetés'; try --columns "
         "'Név=Név,Város=Város,Telefon=Telefon,Fizetés=Fizetés'"),
        ((), "Kovács Ödön,Győr,Árpád út 12.,96-123,450000\r\n".encode(),
         f"{wanted}; it holds 'Kovács Ödön', 'Győr', 'Árpád út 12.', '96-123', '450000'; if it is a record, "
         "not a header, try --no-header"),
        # Another delimiter.
        ((), HEADER_SEMICOLON.encode() + "A;b;c;1;2\r\n".encode(),
         f"{wanted} (its fields seem separated by ';': try --delimiter ';')"),
        (("--delimiter", ";"), HEADER.encode(), f"{wanted_semicolon} (its fields seem separated by ',': try --delimiter ',')"),
        # Line ends of CR CR LF.
        ((), HEADER.replace("\r\n", "\r\r\n").encode() + b"A,b,c,1,2\r\r\n",
         "a CR not followed by LF outside quotes; rows must end with CRLF or LF"),
        # Windows-1250, as a Hungarian spreadsheet saves "CSV": with its semicolons, or with commas.
        ((), rb.encode_cp1250(HEADER_SEMICOLON + "Kovács Ödön;Győr;;1;2\r\n"), f"{as_windows_1250} --delimiter ';'"),
        ((), rb.encode_cp1250(HEADER), as_windows_1250),
        # Neither UTF-8 nor Windows-1250: 0x81 is in neither.
        ((), b"N\x81v" + HEADER.encode()[4:], "the first row is not valid UTF-8"),
    ]
    for options, csv, message in cases:
        run(folder, "import", *options, "-", stdin=csv).expect(1, out="", err=f"line 1: {message}\n",
                                                            what=f"the import of {csv[:30]!r}")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE, "the data file after refused headers")
    # Columns besides the captions (pandas' index column, empty columns a spreadsheet kept, columns
    # of one's own) are not refused: they are left out, and named.
    extra = [
        (',Név,Város,"Utca,hsz,emelet,ajtó",Telefon,Fizetés\n0,A,b,c,1,2\n',
         "the column 1 (no caption) is none of the five fields and is left out\n"),
        (HEADER.replace("\r\n", ",,\r\n") + "A,b,c,1,2,,\r\n",
         "the columns 6 (no caption), 7 (no caption) are none of the five fields and are left out\n"),
        ('id,' + HEADER.replace("\r\n", ",x\r\n") + "9,A,b,c,1,2,y\r\n",
         "the columns 'id', 'x' are none of the five fields and are left out\n"),
    ]
    taken = BASE
    for csv, warning in extra:
        run(folder, "import", "-", stdin=csv.encode()).expect(0, out="1\n", err=warning, what=f"the import of {csv!r}")
        taken += composed("A", "b", "c", "1", 2)
        check_equal(read(os.path.join(folder, DATA_FILE)), taken, f"the data file after the import of {csv!r}")
    write(os.path.join(folder, DATA_FILE), BASE)
    # A byte order mark before the header, as some spreadsheets write it, is no difference.
    run(folder, "import", "-", stdin=b"\xef\xbb\xbf" + HEADER.encode() + "Új,,,5,\r\n".encode()).expect(
        0, out="1\n", err="")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE + composed("Új", "", "", "5", 0),
                "the data file after the import")


def import_appends_over_a_stray_tail(work):
    records = [BASE, composed("Második", "Ózd", "", "48", -7)]
    tail = bytes(random.Random(3).getrandbits(8) for _ in range(150))
    folder = folder_with(work, "f", b"".join(records) + tail)
    write(os.path.join(folder, "new.csv"), HEADER + "Első Új,Vác,,1,1\r\nMásodik Új,,,2,2\r\n")
    run(folder, "import", "new.csv").expect(0, out="2\n", err="")
    check_equal(read(os.path.join(folder, DATA_FILE)),
                b"".join(records) + composed("Első Új", "Vác", "", "1", 1) + composed("Második Új", "", "", "2", 2),
                "the file after the import over a stray tail")


def import_composes_as_new_data_does(work):
    folder = folder_with(work, "f")
    rows = (HEADER
            + "Kovács Ödön,Győr,Árpád út 12.,96-123,450000\r\n"
            + "Be\u0301la,Szo\u030Blo\u030B,,1,$1F\r\n"              # combining accents: NFC
            + "Ñandú 👍🏽,日本,ß,+36 1,  -42\r\n"                      # what the code page lacks: "?"
            + ",".join(["N" * 60, "C" * 90, "A" * 51, "7" * 25, ""]) + "\r\n"
            + '"Idéző ""jel""","több\r\nsor",a;b,"1,2",0x10\r\n'
            + "\u0081\u0083,\u0088,\u0090,\u0098,-2147483648\r\n")
    write(os.path.join(folder, "rows.csv"), rows)
    # What storing changed is told, each text on a line of its own, after the count.
    run(folder, "import", "rows.csv").expect(0, out="6\n", err=(
        "line 4: Név: 2 characters Windows-1250 cannot hold stored as ?\n"
        "line 4: Város: 2 characters Windows-1250 cannot hold stored as ?\n"
        "line 5: Név cut to 50 characters\n"
        "line 5: Város cut to 80 characters\n"
        "line 5: Utca,hsz,emelet,ajtó cut to 50 characters\n"
        "line 5: Telefon cut to 20 characters\n"))
    expected = b"".join([
        composed("Kovács Ödön", "Győr", "Árpád út 12.", "96-123", 450000),
        composed("Béla", "Szőlő", "", "1", 31),
        composed("?andú ?", "??", "ß", "+36 1", -42),
        composed("N" * 50, "C" * 80, "A" * 50, "7" * 20, 0),
        composed('Idéző "jel"', "több\r\nsor", "a;b", "1,2", 16),
        composed("\x81\x83", "\x88", "\x90", "\x98", -2147483648),
    ])
    path = os.path.join(folder, DATA_FILE)
    check_equal(read(path), expected, "the imported records")
    check_equal(stat.S_IMODE(os.stat(path).st_mode), 0o600, "the new data file's mode")


def import_from_standard_input(work):
    folder = folder_with(work, "f", BASE)
    csv = (HEADER_SEMICOLON + "Egy;Kettő;Három, négy;1;1\r\nÖt;;;2;\n").encode()
    run(folder, "import", "--delimiter", ";", "-", "other.dat", stdin=csv).expect(0, out="2\n", err="")
    check_equal(read(os.path.join(folder, "other.dat")),
                composed("Egy", "Kettő", "Három, négy", "1", 1) + composed("Öt", "", "", "2", 0),
                "the file named on the command line")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE, "adatok.dat, not named")
    run(folder, "import", "-", stdin=HEADER.encode()).expect(0, out="0\n", err="",
                                                            what="an import of no rows")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE, "adatok.dat after no rows")


def import_that_runs_out_of_room_leaves_the_records_as_they_were(work):
    before = b"".join([BASE, composed("Második", "", "", "2", 2)])
    folder = folder_with(work, "f", before)
    rows = HEADER + "".join(f"Sor {i},Város,Utca,{i},{i}\r\n" for i in range(5000))
    write(os.path.join(folder, "rows.csv"), rows)
    # Room for the journal (its 288-byte header and the records packed) beside the data
    # file, but not for the two records and all the rows: the append fails part of the way.
    limit = 288 + 5000 * rb.RECORD_SIZE
    run(folder, "import", "rows.csv", wrapper=["prlimit", f"--fsize={limit}"]).expect(
        2, out="", err=f"adatok.dat (in {folder}): Disk full.\n")
    check_equal(read(os.path.join(folder, DATA_FILE)), before, "the file after a failed append")
    # No room even for the journal: it is named where it lies, and the data file untouched.
    run(folder, "import", "rows.csv", wrapper=["prlimit", "--fsize=1000"]).expect(
        2, out="", err=f"{os.path.realpath(folder)}/.adatok.dat.journal: Disk full.\n")
    check_equal(read(os.path.join(folder, DATA_FILE)), before, "the file after the journal ran out of room")
    check_equal(sorted(os.listdir(folder)), [DATA_FILE, "rows.csv"], "the folder after the imports")


def import_past_the_last_reachable_record(work):
    folder = folder_with(work, "f", b"")
    path = os.path.join(folder, DATA_FILE)
    size = (LAST_REACHABLE + 1) * rb.RECORD_SIZE  # records 0 to the last reachable one
    os.truncate(path, size - rb.RECORD_SIZE)
    write(os.path.join(folder, "one.csv"), HEADER + "Utolsó,,,1,1\r\n")
    write(os.path.join(folder, "two.csv"), HEADER + "Egy,,,1,1\r\nKettő,,,2,2\r\n")
    # One more record fits: it starts at the last offset a seek reaches.
    run(folder, "import", "two.csv").expect(2, out="", err=f"adatok.dat (in {folder}): I/O error 131.\n")
    check_equal(os.path.getsize(path), size - rb.RECORD_SIZE, "the size after the refused append")
    run(folder, "import", "one.csv").expect(0, out="1\n", err="")
    check_equal(os.path.getsize(path), size, "the size after the last record")
    with open(path, "rb") as f:
        f.seek(size - rb.RECORD_SIZE)
        check_equal(f.read(), composed("Utolsó", "", "", "1", 1), "the last reachable record")
    run(folder, "import", "one.csv").expect(2, out="", err=f"adatok.dat (in {folder}): I/O error 131.\n")
    check_equal(os.path.getsize(path), size, "the size after one too many")


def check_reports_each_kind_of_damage(work):
    records = [
        BASE,
        with_fields(BASE, name=(51, ascending(50)), phone=(255, ascending(20))),
        with_fields(BASE, name=(10, b"Kiss\0P\xe9ter"), city=(7, b"\0Szeged")),
        with_fields(BASE, address=(11, b"A\x81B\x83C\x88D\x90E\x98F")),
        BASE,
    ]
    folder = folder_with(work, "f", b"".join(records) + b"xyz")
    data = read(os.path.join(folder, DATA_FILE))
    run(folder, "check").expect(1, err="", out=(
        "5 records\n"
        "record 2: Név: length 51 is above the field's capacity of 50\n"
        "record 2: Telefon: length 255 is above the field's capacity of 20\n"
        "record 3: Név: a zero byte at character 5 of 10; the window shows only what comes before it\n"
        "record 3: Város: a zero byte at character 1 of 7; the window shows only what comes before it\n"
        "record 4: Utca,hsz,emelet,ajtó: bytes Windows-1250 leaves undefined: 0x81 at character 2, 0x83 at character 4, "
        "0x88 at character 6, 0x90 at character 8, 0x98 at character 10\n"
        "3 stray bytes after the last whole record; the next append overwrites them\n"
        "6 findings\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)), data, "the file after check")

    folder = folder_with(work, "sound", b"".join([BASE, composed("Ő", "Ű", "", "1", 1)]))
    run(folder, "check").expect(0, err="", out="2 records\nno findings\n")
    run(folder_with(work, "empty", b""), "check").expect(0, err="", out="0 records\nno findings\n")
    # A file of zeros: the first hundred findings, then how many more, their digits grouped.
    zeros = [f"record {i}: name and telephone empty: the window requires both, so an export of this record "
             "does not import back\n" for i in range(1, 101)]
    run(folder_with(work, "zeros", bytes(1200 * rb.RECORD_SIZE)), "check").expect(1, err="", out=(
        "1,200 records\n" + "".join(zeros) + "… and 1,100 more findings\n1,200 findings\n"))
    run(folder_with(work, "zeros-and-a-tail", bytes(101 * rb.RECORD_SIZE + 5)), "check").expect(1, err="", out=(
        "101 records\n" + "".join(zeros) + "… and 2 more findings\n102 findings\n"))
    run(folder_with(work, "short", b"x" * 211), "check").expect(1, err="", out=(
        "0 records\n211 stray bytes after the last whole record; the next append overwrites them\n"
        "1 finding\n"))


def concurrent_imports_never_land_on_the_same_place(work):
    folder = folder_with(work, "f", BASE)
    for name in ("A", "B"):
        write(os.path.join(folder, f"{name}.csv"),
              HEADER + "".join(f"{name}{i},,,{i},{i}\r\n" for i in range(20000)))
    runs = [subprocess.Popen([PROGRAM, "import", f"{name}.csv"], cwd=folder, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE) for name in ("A", "B")]
    for process in runs:
        out, err = process.communicate(timeout=90)
        check_equal((process.returncode, out, err), (0, b"20000\n", b""), "each import")
    data = read(os.path.join(folder, DATA_FILE))
    check_equal(len(data), 40001 * rb.RECORD_SIZE, "the file's size")
    blocks = {name: b"".join(composed(f"{name}{i}", "", "", str(i), i) for i in range(20000))
              for name in ("A", "B")}
    check(data in (BASE + blocks["A"] + blocks["B"], BASE + blocks["B"] + blocks["A"]),
          "each import's records lie together, one after the other")


def windows_1250_and_a_byte_order_mark(work):
    """Every byte value out and back in Windows-1250 (the stored bytes as they are, a zero byte
    ending a text as the window shows it), and UTF-8 with a byte order mark."""
    records = every_byte_records() + [with_fields(BASE, name=(6, b"Kiss\0P"), city=(3, b"\x81\x83\x98"))]
    source = folder_with(work, "source", b"".join(records))
    shown_csv = csv_of(records, ";").decode()
    exported = run(source, "export", "--encoding", "windows-1250", "--delimiter", ";").expect(
        0, err="", out=rb.encode_cp1250(shown_csv)).out
    target = folder_with(work, "target")
    write(os.path.join(target, "w.csv"), exported)
    run(target, "import", "--encoding=windows-1250", "--delimiter", ";", "w.csv").expect(
        0, out=f"{len(records)}\n", err="")
    check_equal(read(os.path.join(target, DATA_FILE)),
                b"".join(composed(*rb.shown(r)[:4], rb.salary_of(r)) for r in records), "the imported records")
    run(target, "export", "--encoding", "windows-1250", "--delimiter", ";").expect(0, out=exported, err="",
                                                                                 what="the second export")
    # Read as UTF-8, the same file is refused at its header with the way out.
    run(target, "import", "--delimiter", ";", "w.csv").expect(1, out="", err=(
        "line 1: the first row is not valid UTF-8, but reads as Windows-1250: try --encoding windows-1250\n"))

    with_mark = run(source, "export", "--bom").expect(0, err="", out=b"\xef\xbb\xbf" + csv_of(records)).out
    target = folder_with(work, "bom")
    run(target, "import", "-", stdin=with_mark).expect(0, out=f"{len(records)}\n", err="")
    run(target, "export", "--bom").expect(0, out=with_mark, err="", what="the export of the imported records")


def import_hints_at_the_cause_behind_many_refusals(work):
    """pandas writes a salary column with one empty cell as decimals; a Hungarian spreadsheet
    writes Windows-1250. Each row is still reported, then one line says what they suggest."""
    folder = folder_with(work, "f", BASE)
    pandas = HEADER + "Kiss Anna,Pécs,,1,5475290.0\r\nNagy Béla,,,2,\r\nTóth Éva,,,3,-120.50\r\n"
    run(folder, "import", "-", stdin=pandas.encode()).expect(1, out="", err=(
        "line 2: '5475290.0' is not a valid integer value.\n"
        "line 4: '-120.50' is not a valid integer value.\n"
        "The salaries refused for a fraction may be whole numbers that a spreadsheet or pandas wrote "
        "as decimals (5475290.0 for 5475290).\n"))
    mixed = HEADER.encode() + "Kiss Anna,Pécs,,1,1\r\n".encode() + "Őri Ödön,Győr,,2,2\r\n".encode("cp1250")
    run(folder, "import", "-", stdin=mixed).expect(1, out="", err=(
        "line 3: the Név field is not valid UTF-8\n"
        "The rows that are not valid UTF-8 read as Windows-1250, as a Hungarian spreadsheet saves CSV: "
        "try --encoding windows-1250.\n"))
    # A salary that is not a number of any kind gives no hint.
    run(folder, "import", "-", stdin=(HEADER + "Kiss Anna,,,1,ezer\r\n").encode()).expect(
        1, out="", err="line 2: 'ezer' is not a valid integer value.\n")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE, "the data file after refused imports")


def import_hints_at_salaries_with_filler(work):
    """A salary written as Hungarian writes money is read for its whole forints; one with fillér
    is refused, and a closing line shows the whole forints of the first."""
    folder = folder_with(work, "f", BASE)
    rows = (HEADER + "Kiss Anna,,,1,\"350 000,50\"\r\n" + "Nagy Béla,,,2,\"350\u00a0000,00\u00a0Ft\"\r\n"
            + "Tóth Éva,,,3,\"1.250.000,01 HUF\"\r\n")
    run(folder, "import", "-", stdin=rows.encode()).expect(1, out="", err=(
        "line 2: '350 000,50' is not a valid integer value.\n"
        "line 4: '1.250.000,01 HUF' is not a valid integer value.\n"
        "A salary is a whole number of forints: '350 000,50' holds fillér; write whole forints, such as 350000.\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE, "the data file after the refused import")
    # With --skip-refused the others are taken, and the hint still comes before the count.
    run(folder, "import", "--skip-refused", "-", stdin=(HEADER + "Tóth Éva,,,3,\"1.250.000,50 Ft\"\r\n"
                                                         + "Kovács Ida,,,5,350 000 Ft\r\n").encode()).expect(
        0, out="1\n", err=("line 2: '1.250.000,50 Ft' is not a valid integer value.\n"
                           "A salary is a whole number of forints: '1.250.000,50 Ft' holds fillér; write whole "
                           "forints, such as 1250000.\n"
                           "1 refused row left out\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE + composed("Kovács Ida", "", "", "5", 350000),
                "the record of the salary in whole forints")


CHANGED_ROWS = (HEADER
                + "Kovács Ödön,Győr,,1,1\r\n"                                  # line 2: as typed
                + "Ñandú,日本 👍🏽,,2,2\r\n"                                    # line 3: "?" for 1 and 3
                + "Hosszú Név " + "x" * 45 + ",,,3,3\r\n"                       # line 4: cut
                + '"Idéző ""jel"" ?",,,' + "1" * 21 + ",4\r\n")                 # line 5: own "?", phone cut


def import_warns_of_the_texts_it_changed_and_strict_refuses_them(work):
    folder = folder_with(work, "f", BASE)
    run(folder, "import", "-", stdin=CHANGED_ROWS.encode()).expect(0, out="4\n", err=(
        "line 3: Név: 1 character Windows-1250 cannot hold stored as ?\n"
        "line 3: Város: 3 characters Windows-1250 cannot hold stored as ?\n"
        "line 4: Név cut to 50 characters\n"
        "line 5: Telefon cut to 20 characters\n"))
    imported = [composed("Kovács Ödön", "Győr", "", "1", 1), composed("?andú", "?? ?", "", "2", 2),
                composed("Hosszú Név " + "x" * 39, "", "", "3", 3), composed('Idéző "jel" ?', "", "", "1" * 20, 4)]
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE + b"".join(imported), "the records with their changes")

    folder = folder_with(work, "strict", BASE)
    refusals = ("line 3: Név: 1 character Windows-1250 cannot hold would be stored as ?\n"
                "line 3: Város: 3 characters Windows-1250 cannot hold would be stored as ?\n"
                "line 4: Név would be cut to 50 characters\n"
                "line 5: Telefon would be cut to 20 characters\n")
    run(folder, "import", "--strict", "-", stdin=CHANGED_ROWS.encode()).expect(1, out="", err=refusals)
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE, "the data file after a strict import")
    run(folder, "import", "--strict", "--skip-refused", "-", stdin=CHANGED_ROWS.encode()).expect(
        0, out="1\n", err=refusals + "3 refused rows left out\n")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE + imported[0], "the rows strict takes")

    # More warnings than are held in memory come back whole and in order.
    many = HEADER + "".join(f"{i:05} " + "x" * 50 + f",,,{i},{i}\r\n" for i in range(3000))
    warned = run(folder_with(work, "many"), "import", "-", stdin=many.encode()).expect(0, out="3000\n")
    check_equal(warned.err.decode(), "".join(f"line {i + 2:,}: Név cut to 50 characters\n" for i in range(3000)),
                "the warnings of 3000 rows")


def import_skip_refused_appends_exactly_the_good_rows(work):
    rows = (HEADER
            + "Első,Pécs,,1,1\r\n"          # line 2
            + ",Győr,,2,2\r\n"              # line 3: no name
            + "Harmadik,,,3,3\r\n"          # line 4
            + "Negyedik,,,4,4.0\r\n"        # line 5: a fraction
            + "Öt,,,5\r\n"                  # line 6: four fields
            + "Ñ hat,,,6,6\r\n")            # line 7: taken, with a warning
    folder = folder_with(work, "f", BASE)
    run(folder, "import", "--skip-refused", "-", stdin=rows.encode()).expect(0, out="3\n", err=(
        f"line 3: {NAME_AND_PHONE}\n"
        "line 5: '4.0' is not a valid integer value.\n"
        "line 6: expected 5 fields, found 4\n"
        "The salaries refused for a fraction may be whole numbers that a spreadsheet or pandas wrote "
        "as decimals (5475290.0 for 5475290).\n"
        "line 7: Név: 1 character Windows-1250 cannot hold stored as ?\n"
        "3 refused rows left out\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)),
                BASE + composed("Első", "Pécs", "", "1", 1) + composed("Harmadik", "", "", "3", 3)
                + composed("? hat", "", "", "6", 6), "the good rows appended, and only they")
    # Without it, the same rows change nothing.
    run(folder_with(work, "g", BASE), "import", "-", stdin=rows.encode()).expect(1, out="")


def an_import_that_adds_nothing_creates_no_file(work):
    """No rows, or only refused ones left out: the count says 0 and no data file appears, in any
    format; an existing file is left byte for byte. Every row refused exits 1, as nothing came in."""
    refused = HEADER + ",Pécs,,5,1\r\nKiss,,,1,egy\r\n"
    for name, args, rows, err in (
            ("no rows", ("import", "-"), HEADER, ""),
            ("every row refused, left out", ("import", "--skip-refused", "-"), refused,
             f"line 2: {NAME_AND_PHONE}\nline 3: 'egy' is not a valid integer value.\n2 refused rows left out\n"),
            ("a named file", ("import", "--skip-refused", "-", "other.dat"), refused,
             f"line 2: {NAME_AND_PHONE}\nline 3: 'egy' is not a valid integer value.\n2 refused rows left out\n")):
        folder = folder_with(work, name.replace(" ", "-").replace(",", ""))
        run(folder, *args, stdin=rows.encode()).expect(1 if "refused" in err else 0, out="0\n", err=err, what=name)
        check_equal(os.listdir(folder), [], f"the folder after {name}")
    folder = folder_with(work, "kept", BASE + b"xy")
    run(folder, "import", "--skip-refused", "-", stdin=refused.encode()).expect(1, out="0\n")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE + b"xy", "a file with a stray tail, untouched")
    check_equal(os.listdir(folder), [DATA_FILE], "the folder, no journal left")


def merging_two_files_with_skip_duplicates(work):
    """b.dat exported into a.dat: the records both hold, and a row given twice, are not doubled.
    Records are the same as the user sees them: bytes past a text make no difference, a salary
    does."""
    anna, bela, cecil = (composed("Kiss Anna", "Pécs", "Fő u. 1.", "1", 1), composed("Nagy Béla", "", "", "2", 2),
                         composed("Tóth Cecil", "Győr", "", "3", -3))
    other_salary = composed("Kiss Anna", "Pécs", "Fő u. 1.", "1", 2)
    folder = folder_with(work, "f")
    write(os.path.join(folder, "a.dat"), anna + bela + anna)  # a double already there stays
    write(os.path.join(folder, "b.dat"), bela + cecil + other_salary + cecil + anna)
    exported = run(folder, "export", "b.dat").expect(0, err="").out
    run(folder, "import", "--skip-duplicates", "-", "a.dat", stdin=exported).expect(
        0, out="2\n", err="3 duplicate rows left out\n")
    check_equal(read(os.path.join(folder, "a.dat")), anna + bela + anna + cecil + other_salary,
                "a.dat after the merge")
    # Again: everything is there, so nothing is added and the file stays as it was.
    run(folder, "import", "--skip-duplicates", "-", "a.dat", stdin=exported).expect(
        0, out="0\n", err="5 duplicate rows left out\n")
    check_equal(read(os.path.join(folder, "a.dat")), anna + bela + anna + cecil + other_salary,
                "a.dat after the second merge")
    # Without the option, every row is appended.
    run(folder, "import", "-", "b.dat", stdin=exported).expect(0, out="5\n", err="")
    # Stored records holding bytes the window does not show, each merged with its own export: a
    # byte past the name's length, a name whose length byte is 55 (shown as its 50 characters),
    # a zero byte within the name. Each is stored once.
    leftover = bytearray(anna)
    leftover[50] = ord("x")
    fifty = composed("N" * 50, "Pécs", "", "1", 1)
    over = bytearray(fifty)
    over[0] = 55
    zero = bytearray(composed("Kiss Anna\0yz", "Pécs", "", "1", 1))
    for what, record in (("a byte past the name", leftover), ("length byte 55", over), ("a zero byte", zero)):
        write(os.path.join(folder, "c.dat"), bytes(record))
        own = run(folder, "export", "c.dat").expect(0, err="").out
        run(folder, "import", "--skip-duplicates", "-", "c.dat", stdin=own).expect(
            0, out="0\n", err="1 duplicate row left out\n", what=f"its own export, {what}")
        check_equal(read(os.path.join(folder, "c.dat")), bytes(record), f"c.dat, {what}")

    # Into a file that does not exist yet: only the rows' own doubles go; with refused rows left
    # out and warnings, each is said once.
    rows = (HEADER + "Kiss Anna,Pécs,Fő u. 1.,1,1\r\n" + ",,,,\r\n" + "Ñ,,,5,5\r\n"
            + "Kiss Anna,Pécs,Fő u. 1.,1,1\r\n" + "?,,,5,5\r\n")
    run(folder, "import", "--skip-duplicates", "--skip-refused", "-", "new.dat", stdin=rows.encode()).expect(
        0, out="2\n", err=(f"line 3: the name and the telephone are both empty: {NAME_AND_PHONE}\n"
                           "line 4: Név: 1 character Windows-1250 cannot hold stored as ?\n"
                           "1 refused row left out\n2 duplicate rows left out\n"))
    check_equal(read(os.path.join(folder, "new.dat")), anna + composed("?", "", "", "5", 5), "new.dat")

    # Many records: each found again among thousands, the rows in another order.
    many = [composed(f"Név {i}", f"Város {i % 7}", "", str(i), i) for i in range(5000)]
    write(os.path.join(folder, "many.dat"), b"".join(many[:4000]))
    write(os.path.join(folder, "more.dat"), b"".join(reversed(many)))
    exported = run(folder, "export", "more.dat").expect(0, err="").out
    run(folder, "import", "--skip-duplicates", "-", "many.dat", stdin=exported).expect(
        0, out="1000\n", err="4,000 duplicate rows left out\n")
    check_equal(read(os.path.join(folder, "many.dat")), b"".join(many[:4000]) + b"".join(reversed(many[4000:])),
                "many.dat after the merge")


def the_record_the_window_writes_empty_is_found_and_refused_by_name(work):
    """Kiírás right after start on an empty file stores 212 zero bytes. check names it; its
    exported row is refused as an empty record; --skip-refused takes the others."""
    zero = bytes(rb.RECORD_SIZE)
    folder = folder_with(work, "f", BASE + zero)
    run(folder, "check").expect(1, err="", out=(
        "2 records\n"
        "record 2: name and telephone empty: the window requires both, so an export of this record does not"
        " import back\n"
        "1 finding\n"))
    exported = run(folder, "export").expect(0, err=not_coming_back("row 3"), out=csv_of([BASE, zero])).out
    check(exported.endswith(b"\r\n,,,,0\r\n"), "the empty record's row")
    # A replace with the export as it is keeps the record, whichever format carried it.
    run(folder, "replace", "-", stdin=exported).expect(0, out="kept 2, changed 0, added 0, removed 0\n", err="")
    for sheet in ("back.xlsx", "back.ods"):
        run(folder, "export", "--output", sheet).expect(0, out="", err=not_coming_back("row 3"))
        run(folder, "replace", sheet).expect(0, out="kept 2, changed 0, added 0, removed 0\n", err="")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE + zero, "the records after the replaces")
    target = folder_with(work, "target")
    run(target, "import", "-", stdin=exported).expect(
        1, out="", err=f"line 3: the name and the telephone are both empty: {NAME_AND_PHONE}\n")
    check_equal(os.listdir(target), [], "the folder after the refused import")
    run(target, "import", "--skip-refused", "-", stdin=exported).expect(0, out="1\n", err=(
        f"line 3: the name and the telephone are both empty: {NAME_AND_PHONE}\n1 refused row left out\n"))
    check_equal(read(os.path.join(target, DATA_FILE)), BASE, "the records imported")


def usage(work):
    folder = folder_with(work, "f", BASE)
    hint = "Try 'kovirda-data --help' for more information.\n"
    cases = [
        ((), "kovirda-data: no command given\n"),
        (("list",), "kovirda-data: unknown command 'list'\n"),
        (("export", "--format", "xml"), "kovirda-data: unknown format 'xml'; choose csv, jsonl, xlsx, ods or vcf\n"),
        (("export", "--delimiter", ";;"),
         "kovirda-data: the delimiter must be one ASCII character other than a quote, CR, LF, a digit, a space or one of + - $ x X, not ';;'\n"),
        (("check", "a", "b"), "kovirda-data: too many files given to check: 'b'\n"),
        (("import",), "kovirda-data: import needs the file to read the rows from (- for standard input)\n"),
        (("export", "--encoding", "latin2"), "kovirda-data: unknown encoding 'latin2'; choose utf-8 or windows-1250\n"),
        (("export", "--format", "jsonl", "--bom"), "kovirda-data: --bom and --encoding apply to CSV only\n"),
    ]
    for args, message in cases:
        run(folder, *args).expect(2, out="", err=message + hint, what=" ".join(args) or "no arguments")
    helped = run(folder, "--help").expect(0, err="")
    check(helped.out.startswith(b"Usage: kovirda-data COMMAND [OPTIONS] [FILE]\n"), "the help's first line")
    for command in (b"export [--output OUT] [--format csv|jsonl|xlsx|ods|vcf] [--delimiter C]",
                    b"import [--format csv|xlsx|ods|vcf] [--delimiter C] [--encoding E]\n"
                    b"         [--columns MAP] [--no-header] [--skip-lines N] [--strict]",
                    b"find [--file FILE] [WORD...]", b"--vcard-version V", b"check [FILE]"):
        check(command in helped.out, f"the help names {command!r}")
    run(folder, "import", "--help").expect(0, out=helped.out, err="")
    run(folder, "--version").expect(0, out="kovirda-data 1.0\n", err="")
    check_equal(read(os.path.join(folder, DATA_FILE)), BASE, "the data file after usage errors")


# -- spreadsheets ---------------------------------------------------------------------------------

CAPTIONS = ("Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés")
ODS_TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"


def tricky_records():
    """Texts a spreadsheet would change if it could: numbers with leading zeros, formulas, dates,
    escapes of the file format, spaces it might collapse, line ends, accents and quotes."""
    return [
        composed("Kiss Péter", "Pécs", "Fő u. 1\nII/3", "06301234567", 1500),
        composed("=SUM(1+1)", "3/4", "_x0041_ & <b>", "1-2", -2147483648),
        composed("  két  szóköz\tés", "Győr ", " ", "62100000000000000000", 2147483647),
        composed('Szűcs "Öcsi" Béla', "+36", "Két\r\nsor", "0036", 0),
        composed("'idéző", "TRUE", "1E5", "#N/A", -1),
    ]


def no_xml_controls(record):
    """True when no shown text holds a control character that XML cannot carry at all."""
    return not any(ord(c) < 0x20 and c not in "\t\n\r" for text in rb.shown(record)[:4] for c in text)


def spreadsheet_round_trip(work):
    """Export to .xlsx and .ods, import into an empty folder, export again: the same bytes, and
    the records "Új adat" makes of the texts the window shows. An .ods file cannot hold the
    control characters XML forbids, so its round trip leaves them out."""
    records = tricky_records() + damaged_records() + every_byte_records()
    source = folder_with(work, "source", b"".join(records) + b"stray")
    for extension, kept in (("xlsx", records), ("ods", [r for r in records if no_xml_controls(r)])):
        source = folder_with(work, f"source-{extension}", b"".join(kept))
        run(source, "export", "--output", f"list.{extension}").expect(0, out="", err="", what=f"the .{extension} export")
        first = read(os.path.join(source, f"list.{extension}"))
        target = folder_with(work, f"target-{extension}")
        run(target, "import", os.path.join(source, f"list.{extension}")).expect(
            0, out=f"{len(kept)}\n", err="", what=f"the .{extension} import")
        expected = b"".join(composed(*rb.shown(r)[:4], rb.salary_of(r)) for r in kept)
        check_equal(read(os.path.join(target, DATA_FILE)), expected, f"the records imported from .{extension}")
        run(target, "export", "--output", f"again.{extension}").expect(0, out="", err="")
        check_equal(read(os.path.join(target, f"again.{extension}")), first, f"the second .{extension} export")
        check_equal(sorted(os.listdir(source)), [DATA_FILE, f"list.{extension}"], "the folder written to")


SPREADSHEET_LIBRARIES = ("libzip", "libxlsxwriter", "libexpat")


def libraries_loaded(folder, *args):
    """The spreadsheet libraries the dynamic loader maps for the command, as LD_DEBUG tells."""
    result = run(folder, *args, env={"LD_DEBUG": "libs"})
    check_equal(result.status, 0, f"exit status of {args} (stderr {result.err[-2000:]!r})")
    return sorted(name for name in SPREADSHEET_LIBRARIES
                  if re.search(rb"calling init: \S*/" + name.encode() + rb"\.so", result.err))


def spreadsheet_libraries_load_only_for_workbooks(work):
    """libzip, libxlsxwriter and expat are mapped by the commands that read or write a
    workbook, and by no other: they come with the spreadsheet module, loaded on demand."""
    folder = folder_with(work, "f", b"".join(tricky_records()))
    run(folder, "export", "--output", "list.xlsx").expect(0, out="", err="")
    run(folder, "export", "--output", "list.ods").expect(0, out="", err="")
    run(folder, "export", "--output", "list.csv").expect(0, out="", err="")
    workbook = sorted(SPREADSHEET_LIBRARIES)
    for args, expected in (
            (("--version",), []),
            (("export",), []),
            (("export", "--format", "jsonl"), []),
            (("export", "--output", "again.csv"), []),
            (("check",), []),
            (("import", "list.csv", "imported.dat"), []),
            (("export", "--output", "again.xlsx"), workbook),
            (("export", "--output", "again.ods"), workbook),
            (("import", "list.xlsx", "imported.dat"), workbook),
            (("import", "list.ods", "imported.dat"), workbook)):
        check_equal(libraries_loaded(folder, *args), expected, f"the spreadsheet libraries {args} maps")


def a_missing_spreadsheet_module_is_named(work):
    """A copy of the program without its module: the commands that need it name the file it
    looks for, relative to the program, and change nothing; once the module is there, they
    work."""
    prefix = os.path.join(work, "prefix")
    os.makedirs(os.path.join(prefix, "bin"))
    program = os.path.join(prefix, "bin", "kovirda-data")
    shutil.copy(PROGRAM, program)
    records = b"".join(tricky_records())
    folder = folder_with(work, "f", records)
    run(folder, "export", "--output", "list.ods").expect(0, out="", err="")
    missing = re.compile(r"cannot read or write spreadsheets: the kovirda-cli package's file "
                         + re.escape(prefix) + r"/(lib/\S*kovirda/kovirda-data-sheets\.so) is missing; "
                         r"reinstall the package\.\n")
    for args in (("export", "--output", "new.xlsx"), ("import", "list.ods")):
        result = subprocess.run([program, *args], cwd=folder, capture_output=True, timeout=90)
        check_equal(result.returncode, 2, f"exit status of {args} (stderr {result.stderr!r})")
        named = missing.fullmatch(result.stderr.decode())
        check(named, f"{args} names the missing module: {result.stderr!r}")
        check_equal(sorted(os.listdir(folder)), [DATA_FILE, "list.ods"], f"the folder after {args}")
        check_equal(read(os.path.join(folder, DATA_FILE)), records, f"the data file after {args}")
    module = os.path.join(prefix, named.group(1))
    os.makedirs(os.path.dirname(module))
    shutil.copy(os.path.join(os.path.dirname(PROGRAM), "kovirda-data-sheets.so"), module)
    subprocess.run([program, "export", "--output", "new.xlsx"], cwd=folder, check=True, timeout=90)
    check(zipfile.is_zipfile(os.path.join(folder, "new.xlsx")), "the module found where it was named")


def a_spreadsheet_module_of_another_version_is_refused(work):
    """A module left beside a copy of the program by another version of it is not used: the
    commands that need it name the file and both versions, and change nothing."""
    prefix = os.path.join(work, "prefix")
    os.makedirs(os.path.join(prefix, "bin"))
    program = os.path.join(prefix, "bin", "kovirda-data")
    shutil.copy(PROGRAM, program)
    version = subprocess.run([program, "--version"], capture_output=True, check=True,
                             timeout=30).stdout.decode().split()[-1]
    built = read(os.path.join(os.path.dirname(PROGRAM), "kovirda-data-sheets.so"))
    stamp = f"kovirda-data-sheets version {version}\0".encode()
    check_equal(built.count(stamp), 1, "the version stamps in the module")
    other = "9" * len(version)
    module = os.path.join(prefix, "bin", "kovirda-data-sheets.so")
    with open(module, "wb") as f:
        f.write(built.replace(stamp, f"kovirda-data-sheets version {other}\0".encode()))
    records = b"".join(tricky_records())
    folder = folder_with(work, "f", records)
    run(folder, "export", "--output", "list.ods").expect(0, out="", err="")
    refused = (f"cannot read or write spreadsheets: the kovirda-cli package's file {module} "
               f"belongs to version {other}, and this program is version {version}; reinstall the package.\n")
    for args in (("export", "--output", "new.xlsx"), ("import", "list.ods")):
        result = subprocess.run([program, *args], cwd=folder, capture_output=True, timeout=90)
        check_equal(result.returncode, 2, f"exit status of {args} (stderr {result.stderr!r})")
        check_equal(result.stderr.decode(), refused, f"what {args} says")
        check_equal(sorted(os.listdir(folder)), [DATA_FILE, "list.ods"], f"the folder after {args}")
        check_equal(read(os.path.join(folder, DATA_FILE)), records, f"the data file after {args}")


def xlsx_cells_are_typed(work):
    import openpyxl
    records = tricky_records()
    folder = folder_with(work, "f", b"".join(records))
    run(folder, "export", "--output", "list.xlsx").expect(0, out="", err="")
    book = openpyxl.load_workbook(os.path.join(folder, "list.xlsx"))
    check_equal(book.sheetnames, ["Adatok"], "the worksheets")
    sheet = book["Adatok"]
    check_equal(sheet.freeze_panes, "A2", "the frozen header")
    check_equal([(c.value, c.font.b) for c in sheet[1]], [(t, True) for t in CAPTIONS], "the header row")
    check_equal(sheet.max_row, len(records) + 1, "the rows")
    for row, record in zip(sheet.iter_rows(min_row=2), records):
        shown = rb.shown(record)
        # openpyxl shows the "_xHHHH_" escapes of inline strings undecoded; Calc's reading of
        # them is checked in spreadsheet_apps_test.py.
        expected = [xlsx_escaped(t) for t in shown[:4]]
        check_equal([(c.data_type, c.value or "") for c in row[:4]], [("s", t) for t in expected],
                    f"the text cells of {shown[0]!r}")
        check_equal((row[4].data_type, row[4].value, type(row[4].value)), ("n", rb.salary_of(record), int),
                    f"the salary of {shown[0]!r}")
    for letter, texts in zip("ABCDE", zip(*(rb.shown(r)[:4] + (str(rb.salary_of(r)),) for r in records))):
        longest = max(len(line) for text in texts for line in text.splitlines() or [""])
        check(sheet.column_dimensions[letter].width >= longest, f"column {letter} fits its texts")


def xlsx_escaped(text):
    """A text as an .xlsx file stores it: control characters and look-alike escapes as "_xHHHH_"."""
    import re
    text = re.sub(r"_(?=x[0-9A-Fa-f]{4}_)", "_x005F_", text)
    return "".join(f"_x{ord(c):04X}_" if ord(c) < 0x20 and c not in "\t\n" else c for c in text)


def ods_cells_are_typed(work):
    from odf.opendocument import load
    from odf import table, text
    records = tricky_records()
    folder = folder_with(work, "f", b"".join(records))
    run(folder, "export", "--output", "list.ods").expect(0, out="", err="")
    document = load(os.path.join(folder, "list.ods"))
    sheets = document.spreadsheet.getElementsByType(table.Table)
    check_equal([s.getAttribute("name") for s in sheets], ["Adatok"], "the worksheets")
    rows = sheets[0].getElementsByType(table.TableRow)

    def cells(row):
        found = []
        for cell in row.getElementsByType(table.TableCell):
            lines = ["".join(odf_text(n) for n in p.childNodes) for p in cell.getElementsByType(text.P)]
            found.append((cell.getAttribute("valuetype"), cell.getAttribute("value"), "\n".join(lines)))
        return found

    check_equal(cells(rows[0]), [("string", None, t) for t in CAPTIONS], "the header row")
    for row, record in zip(rows[1:], records):
        shown, salary = rb.shown(record), rb.salary_of(record)
        check_equal(cells(row), [("string", None, t) if t else (None, None, "") for t in shown[:4]]
                    + [("float", str(salary), str(salary))], f"the cells of {shown[0]!r}")
    check_equal(len(rows), len(records) + 2, "the rows")
    # Below the records, the empty rows down to the sheet's last, text in the text columns, so
    # that Calc keeps those columns text as a whole.
    filler = rows[-1]
    check_equal(filler.getAttribute("numberrowsrepeated"), str(1_048_576 - len(records) - 1), "the empty rows below")
    check_equal([(c.getAttribute("stylename"), c.getAttribute("numbercolumnsrepeated"), c.getAttribute("valuetype"))
                 for c in filler.getElementsByType(table.TableCell)], [("text", "4", None), (None, None, None)],
                "the cells of the empty rows below")
    import zipfile
    with zipfile.ZipFile(os.path.join(folder, "list.ods")) as archive:
        check_equal(archive.namelist()[0], "mimetype", "the first entry")
        check(b'"VerticalSplitPosition" config:type="int">1<' in archive.read("settings.xml"),
              "the header row is frozen")


def odf_text(node):
    """A paragraph's text as a reader sees it: <text:s/> as spaces, <text:tab/> as a tab."""
    from odf.element import Text
    if isinstance(node, Text):
        return str(node.data)
    name = node.qname[1]
    if name == "s":
        return " " * int(node.getAttribute("c") or 1)
    if name == "tab":
        return "\t"
    if name == "line-break":
        return "\n"
    return "".join(odf_text(child) for child in node.childNodes)


def xlsx_made_by_openpyxl(path, sheets):
    """A workbook with `sheets`: (name, rows), each row a list of values (None for empty)."""
    import openpyxl
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, rows in sheets:
        sheet = book.create_sheet(name)
        for row in rows:
            sheet.append(row)
    book.save(path)


def import_takes_cells_as_the_user_sees_them(work):
    """A telephone a spreadsheet turned into a number comes in as the digits the sheet shows,
    with a warning; what cannot be taken unchanged is refused with the cell named."""
    import datetime
    folder = folder_with(work, "f")
    good = [["Kiss Péter", "Pécs", "Fő u. 1", 6301234567, 1500],
            [None, None, None, None, None],
            ["Nagy Éva", 7632, None, 6.21e19, "$1F"],
            ["Kovács", None, None, "1-2", 2.0e3]]
    xlsx_made_by_openpyxl(os.path.join(folder, "numbers.xlsx"), [("Munka1", [list(CAPTIONS)] + good)])
    run(folder, "import", "numbers.xlsx").expect(0, out="3\n", err=(
        "line 2: Telefon was a number in the sheet; a leading zero may have been lost\n"
        "line 4: Város was a number in the sheet; a leading zero may have been lost\n"
        "line 4: Telefon was a number in the sheet; a leading zero may have been lost\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)), b"".join([
        composed("Kiss Péter", "Pécs", "Fő u. 1", "6301234567", 1500),
        composed("Nagy Éva", "7632", "", "62100000000000000000", 31),
        composed("Kovács", "", "", "1-2", 2000)]), "the imported records")

    bad = [["A", "", "", "1", datetime.date(2024, 3, 4)],
           ["B", "", "", "2", 1500.5],
           ["C", "", "", "3", 3000000000],
           ["D", "", "", True, 1],
           ["E", "", "", "5", 1, None, "x"],
           ["F", "", "", "6", "=1/0"],
           ["", "", "", "", 5]]
    xlsx_made_by_openpyxl(os.path.join(folder, "bad.xlsx"),
                          [("Adatok", [list(CAPTIONS)] + bad), ("Notes", [["anything"]]),
                           ("Adatok 2", [list(CAPTIONS), ["G", "", "", "7", datetime.datetime(2024, 1, 1, 8, 0)]])])
    run(folder, "import", "bad.xlsx").expect(1, out="", err=(
        "Adatok: line 2: Fizetés holds a date\n"
        "Adatok: line 3: '1500.5' is not a valid integer value.\n"
        "Adatok: line 4: '3000000000' is not a valid integer value.\n"
        "Adatok: line 5: Telefon holds a boolean (TRUE or FALSE)\n"
        "Adatok: line 6: 7 columns, expected 5: G6 holds 'x'\n"
        "Adatok: line 7: Fizetés holds a formula with no computed value\n"
        f"Adatok: line 8: the name and the telephone are both empty: {NAME_AND_PHONE}\n"
        "Adatok 2: line 2: Fizetés holds a date\n"))
    check_equal(len(read(os.path.join(folder, DATA_FILE))), 3 * rb.RECORD_SIZE, "the data file after refusals")

    xlsx_made_by_openpyxl(os.path.join(folder, "noheader.xlsx"), [("Adatok", [["Név", "Város"], ["A", "", "", "1", 1]])])
    run(folder, "import", "noheader.xlsx").expect(1, out="", err=(
        "line 1: the first row must hold the five captions 'Név', 'Város', 'Utca,hsz,emelet,ajtó', "
        "'Telefon', 'Fizetés'; it holds 'Név', 'Város'; try --columns 'Név=Név,Város=Város'\n"))


def ods_made_by_odfpy(path, rows, more_sheets=(), stated_tables=None):
    """A table, "Adatok", of rows whose cells are (type, value, text) or None; then each of
    `more_sheets`, (name, rows). meta.xml states `stated_tables` as the count of tables, if given."""
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.meta import DocumentStatistic
    document = OpenDocumentSpreadsheet()
    for name, sheet_rows in (("Adatok", rows), *more_sheets):
        document.spreadsheet.addElement(ods_table(name, sheet_rows))
    if stated_tables is not None:
        document.meta.addElement(DocumentStatistic(tablecount=stated_tables))
    document.save(path)


def ods_table(name, rows):
    from odf import table, text
    sheet = table.Table(name=name)
    for row in rows:
        tr = table.TableRow()
        for cell in row:
            if cell is None:
                tr.addElement(table.TableCell())
                continue
            kind, value, shown = cell
            attributes = {"valuetype": kind}
            if kind in ("float", "percentage"):
                attributes["value"] = value
            elif kind == "date":
                attributes["datevalue"] = value
            elif kind == "boolean":
                attributes["booleanvalue"] = value
            tc = table.TableCell(**attributes)
            for line in shown.split("\n"):
                tc.addElement(text.P(text=line))
            tr.addElement(tc)
        sheet.addElement(tr)
    return sheet


def import_takes_ods_cells_as_the_user_sees_them(work):
    folder = folder_with(work, "f")
    header = [("string", None, c) for c in CAPTIONS]

    def texts(*values):
        return [("string", None, v) if v else None for v in values]

    ods_made_by_odfpy(os.path.join(folder, "good.ods"), [
        header,
        texts("Kiss Péter", "Pécs", "Fő u. 1\nII/3") + [("float", "6301234567", "6301234567"), ("float", "1500", "1500")],
        [],
        texts("Nagy", "", "", "0630") + [("string", None, "$1F")],
    ])
    run(folder, "import", "good.ods").expect(0, out="2\n", err=(
        "line 2: Telefon was a number in the sheet; a leading zero may have been lost\n"))
    check_equal(read(os.path.join(folder, DATA_FILE)), composed("Kiss Péter", "Pécs", "Fő u. 1\nII/3", "6301234567", 1500)
                + composed("Nagy", "", "", "0630", 31), "the imported records")
    ods_made_by_odfpy(os.path.join(folder, "bad.ods"), [
        header,
        texts("A", "", "", "1") + [("date", "2024-03-04", "2024-03-04")],
        texts("B", "", "", "2") + [("float", "1500.5", "1500.5")],
        texts("C", "", "") + [("boolean", "true", "TRUE"), ("float", "1", "1")],
        texts("D", "", "", "4", "1", "", "x"),
        texts("E", "", "", "5") + [("percentage", "0.5", "50%")],
    ])
    run(folder, "import", "bad.ods").expect(1, out="", err=(
        "line 2: Fizetés holds a date\n"
        "line 3: '1500.5' is not a valid integer value.\n"
        "line 4: Telefon holds a boolean (TRUE or FALSE)\n"
        "line 5: 7 columns, expected 5: G5 holds 'x'\n"
        "line 6: '0.5' is not a valid integer value.\n"))
    check_equal(len(read(os.path.join(folder, DATA_FILE))), 2 * rb.RECORD_SIZE, "the data file after refusals")


def import_refuses_files_that_are_no_workbook(work):
    folder = folder_with(work, "f")
    write(os.path.join(folder, "renamed.xlsx"), HEADER + "Név,,,1,\r\n")
    run(folder_with(work, "src", BASE), "export", "--output", os.path.join(folder, "good.xlsx")).expect(0)
    whole = read(os.path.join(folder, "good.xlsx"))
    write(os.path.join(folder, "cut.xlsx"), whole[:len(whole) // 2])
    write(os.path.join(folder, "encrypted.xlsx"), bytes.fromhex("D0CF11E0A1B11AE1") + bytes(504))
    write(os.path.join(folder, "empty.ods"), b"")
    cases = [
        ("renamed.xlsx", "renamed.xlsx: not a valid .xlsx file: it is not a zip archive, or a damaged one.\n"),
        ("cut.xlsx", "cut.xlsx: not a valid .xlsx file: it is not a zip archive, or a damaged one.\n"),
        ("encrypted.xlsx", "encrypted.xlsx: the workbook is encrypted or in an older format; save it as .xlsx "
                           "without a password and import that.\n"),
        ("empty.ods", "empty.ods: not a valid .ods file: it is not a zip archive, or a damaged one.\n"),
        ("missing.ods", "missing.ods: File not found.\n"),
    ]
    for name, message in cases:
        run(folder, "import", name).expect(2, out="", err=message, what=f"the import of {name}")
    run(folder, "import", "--format", "ods", "good.xlsx").expect(
        2, out="", err="good.xlsx: not a valid .ods file: it holds no content.xml.\n")
    check(not os.path.exists(os.path.join(folder, DATA_FILE)), "no data file is made")


def rows_in(folder, name, rows):
    """`rows` of texts (the header first) as the file `name`: CSV, or an .xlsx or .ods workbook
    whose cells are all text."""
    path = os.path.join(folder, name)
    if name.endswith(".csv"):
        write(path, "".join(",".join(csv_field(t) for t in row) + "\r\n" for row in rows))
    elif name.endswith(".xlsx"):
        xlsx_made_by_openpyxl(path, [("Adatok", [[t or None for t in row] for row in rows])])
    else:
        ods_made_by_odfpy(path, [[("string", None, t) if t else None for t in row] for row in rows])
    return name


def import_takes_every_format_alike(work):
    """The same rows as CSV, .xlsx and .ods: the same refusals, count, warnings and exit status,
    in the same order where both streams go to one place, and the same records."""
    changed = [["Kovács Ödön", "Győr", "", "1", "1"], ["Ñandú", "日本 👍🏽", "", "2", "2"],
               ["Hosszú Név " + "x" * 45, "", "", "3", "3"]]
    many_refused = [[f"N{i}", "", "", "", "1"] for i in range(150)] + [["Jó " + "x" * 60, "", "", "1", "1"]]
    warnings = ("line 3: Név: 1 character Windows-1250 cannot hold stored as ?\n"
                "line 3: Város: 3 characters Windows-1250 cannot hold stored as ?\n"
                "line 4: Név cut to 50 characters\n")
    would = ("line 3: Név: 1 character Windows-1250 cannot hold would be stored as ?\n"
             "line 3: Város: 3 characters Windows-1250 cannot hold would be stored as ?\n"
             "line 4: Név would be cut to 50 characters\n")
    cases = [  # rows, options, exit status, standard output and error together, records appended
        (changed, (), 0, "3\n" + warnings,
         [composed("Kovács Ödön", "Győr", "", "1", 1), composed("?andú", "?? ?", "", "2", 2),
          composed("Hosszú Név " + "x" * 39, "", "", "3", 3)]),
        (changed, ("--strict",), 1, would, []),
        (changed, ("--strict", "--skip-refused"), 0, would + "1\n2 refused rows left out\n",
         [composed("Kovács Ödön", "Győr", "", "1", 1)]),
        (many_refused, (), 1, "".join(f"line {i + 2}: {NAME_AND_PHONE}\n" for i in range(100))
         + "… and 50 more rows refused\n", []),
        (many_refused, ("--skip-refused",), 0, "".join(f"line {i + 2}: {NAME_AND_PHONE}\n" for i in range(100))
         + "… and 50 more rows refused\n1\nline 152: Név cut to 50 characters\n150 refused rows left out\n",
         [composed("Jó " + "x" * 47, "", "", "1", 1)]),
    ]
    header = list(CAPTIONS)
    for number, (rows, options, status, said, records) in enumerate(cases):
        for extension in ("csv", "xlsx", "ods"):
            folder = folder_with(work, f"{number}-{extension}", BASE)
            name = rows_in(folder, f"rows.{extension}", [header] + rows)
            what = f"the import of {' '.join(options + (name,))}"
            completed = subprocess.run([PROGRAM, "import", *options, name], cwd=folder, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, timeout=90)
            check_equal((completed.returncode, completed.stdout.decode()), (status, said), what)
            check_equal(read(os.path.join(folder, DATA_FILE)), BASE + b"".join(records), f"the records of {what}")
    # The input is opened first: a missing one is named whatever the data file.
    for name in ("nosuch.csv", "nosuch.xlsx", "nosuch.ods"):
        run(work, "import", name, "/nonexistent/a.dat").expect(2, out="", err=f"{name}: File not found.\n")


def a_refusal_names_its_sheet_wherever_there_are_several(work):
    """A workbook of several sheets names the sheet of each refusal and warning, also when its
    meta.xml states a count of sheets that another program left out of date; one of a single
    sheet names none."""
    folder = folder_with(work, "f", BASE)
    header = [("string", None, c) for c in CAPTIONS]
    good = [("string", None, t) for t in ("Kiss Anna", "Pécs", "Fő u. 1")] + [("float", "301234", "301234"),
                                                                              ("float", "5", "5")]
    bad = [("string", None, "Nagy Béla"), None, None, ("string", None, "2"), ("float", "1.5", "1.5")]
    for stated in (None, 1, 2):
        ods_made_by_odfpy(os.path.join(folder, "two.ods"), [header, good],
                          more_sheets=[("Második", [header, good, bad])], stated_tables=stated)
        run(folder, "import", "two.ods").expect(1, out="", err="Második: line 3: '1.5' is not a valid integer value.\n",
                                                what=f"the import of two sheets, meta.xml stating {stated}")
        run(folder, "import", "--skip-refused", "two.ods").expect(0, out="2\n", err=(
            "Második: line 3: '1.5' is not a valid integer value.\n"
            "Adatok: line 2: Telefon was a number in the sheet; a leading zero may have been lost\n"
            "Második: line 2: Telefon was a number in the sheet; a leading zero may have been lost\n"
            "1 refused row left out\n"), what=f"the import of two sheets, meta.xml stating {stated}")
    ods_made_by_odfpy(os.path.join(folder, "one.ods"), [header, bad], stated_tables=2)
    run(folder, "import", "one.ods").expect(1, out="", err="line 2: '1.5' is not a valid integer value.\n")
    # An empty first sheet is left out where a later one holds the header, and refused where none does.
    xlsx_made_by_openpyxl(os.path.join(folder, "empty.xlsx"), [("Üres", []), ("Adatok", [list(CAPTIONS)])])
    run(folder, "import", "empty.xlsx").expect(0, out="0\n", err=(
        "sheet 'Üres' left out: its first row is not the header: row 1 is empty\n"))
    xlsx_made_by_openpyxl(os.path.join(folder, "empty.xlsx"), [("Üres", []), ("Más", [["Jegyzet"]])])
    run(folder, "import", "empty.xlsx").expect(1, out="", err=(
        "Üres: line 1: the first row must hold the five captions 'Név', 'Város', 'Utca,hsz,emelet,ajtó', "
        "'Telefon', 'Fizetés'\n"))


def export_to_a_file_replaces_it_only_when_complete(work):
    import resource
    records = tricky_records() * 400
    folder = folder_with(work, "f", b"".join(records))
    for name, args in (("a.csv", ()), ("a.jsonl", ()), ("semi.txt", ("--format", "csv", "--delimiter", ";"))):
        on_stdout = run(folder, "export", *args, *(("--format", "jsonl") if name.endswith("jsonl") else ())).out
        run(folder, "export", *args, "--output", name).expect(0, out="", err="")
        check_equal(read(os.path.join(folder, name)), on_stdout, f"{name} against standard output")
    for name in ("old.xlsx", "old.ods", "old.csv"):
        write(os.path.join(folder, name), b"the old file")
        completed = subprocess.run([PROGRAM, "export", "--output", name], cwd=folder, capture_output=True,
                                   preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096)))
        check_equal((completed.returncode, completed.stdout), (2, b""), f"a failed export to {name}")
        check(completed.stderr.endswith(b"Disk full.\n"), f"the error of {name}: {completed.stderr!r}")
        check_equal(read(os.path.join(folder, name)), b"the old file", f"{name} after a failed export")
    check_equal(sorted(os.listdir(folder)), sorted([DATA_FILE, "a.csv", "a.jsonl", "semi.txt", "old.xlsx",
                                                    "old.ods", "old.csv"]), "the folder: no temporary file left")
    os.umask(0o022)
    run(folder, "export", "--output", "new.ods").expect(0)
    check_equal(stat.S_IMODE(os.stat(os.path.join(folder, "new.ods")).st_mode), 0o644, "a new file's mode")
    run(folder, "export", "--output", "no/such/folder/x.xlsx").expect(2, out="", err="no/such/folder/x.xlsx: File not found.\n")


def records_past_a_sheets_room_continue_on_the_next(work):
    """A worksheet holds 1,048,576 rows, the header's among them: the 1,048,576th record starts
    "Adatok 2", with a header row of its own, and the import reads every sheet back in order."""
    import hashlib
    import re
    import zipfile
    per_sheet = 1_048_575
    marked = {0: "first", per_sheet - 1: "last of one", per_sheet: "first of two", per_sheet + 1: "last"}
    filler = composed("Kovács Béla", "Budapest", "Fő u. 1.", "06301234567", 1500)
    data = bytearray(filler * (per_sheet + 2))
    for index, name in marked.items():
        data[index * rb.RECORD_SIZE:(index + 1) * rb.RECORD_SIZE] = composed(name, "", "", str(index), index)
    folder = folder_with(work, "f", bytes(data))
    digest = hashlib.sha256(data).digest()
    del data
    for extension in ("xlsx", "ods"):
        run(folder, "export", "--output", f"big.{extension}").expect(0, out="", err="")
        with zipfile.ZipFile(os.path.join(folder, f"big.{extension}")) as archive:
            if extension == "xlsx":
                names = re.findall(rb'<sheet name="([^"]*)"', archive.read("xl/workbook.xml"))
            else:
                names, tail = [], b""
                with archive.open("content.xml") as content:
                    while piece := content.read(1 << 20):
                        names += re.findall(rb'<\w+:table \w+:name="([^"]*)"', tail + piece)
                        tail = piece[-100:]
                names = list(dict.fromkeys(names))
        check_equal(names, [b"Adatok", b"Adatok 2"], f"the worksheets of the .{extension} file")
        target = folder_with(work, f"back-{extension}")
        run(target, "import", os.path.join(folder, f"big.{extension}")).expect(0, out=f"{per_sheet + 2}\n", err="")
        check_equal(hashlib.sha256(read(os.path.join(target, DATA_FILE))).digest(), digest,
                    f"the records imported from the .{extension} file")
        os.remove(os.path.join(target, DATA_FILE))
        os.remove(os.path.join(folder, f"big.{extension}"))


SCENARIOS = {f.__name__: f for f in (
    round_trip_over_damaged_files, export_quotes_as_rfc_4180, export_json_lines,
    io_errors_read_as_the_window_shows_them, import_refuses_every_bad_row_and_writes_nothing,
    import_reports_refusals_in_line_order_however_many_rows,
    round_trip_of_many_records_with_line_ends_in_their_texts,
    import_requires_the_header_row, import_appends_over_a_stray_tail,
    import_composes_as_new_data_does, import_from_standard_input,
    import_that_runs_out_of_room_leaves_the_records_as_they_were,
    import_past_the_last_reachable_record, check_reports_each_kind_of_damage,
    concurrent_imports_never_land_on_the_same_place,
    windows_1250_and_a_byte_order_mark, import_hints_at_the_cause_behind_many_refusals,
    import_hints_at_salaries_with_filler,
    import_warns_of_the_texts_it_changed_and_strict_refuses_them,
    import_skip_refused_appends_exactly_the_good_rows, an_import_that_adds_nothing_creates_no_file,
    merging_two_files_with_skip_duplicates,
    the_record_the_window_writes_empty_is_found_and_refused_by_name,
    usage, spreadsheet_round_trip, xlsx_cells_are_typed, ods_cells_are_typed,
    import_takes_cells_as_the_user_sees_them, import_takes_ods_cells_as_the_user_sees_them,
    import_refuses_files_that_are_no_workbook, import_takes_every_format_alike,
    a_refusal_names_its_sheet_wherever_there_are_several, export_to_a_file_replaces_it_only_when_complete,
    records_past_a_sheets_room_continue_on_the_next, spreadsheet_libraries_load_only_for_workbooks,
    a_missing_spreadsheet_module_is_named, a_spreadsheet_module_of_another_version_is_refused)}



def run_scenarios(scenarios, prefix):
    """A scenario script's command line on the data tool: the scenario --program runs, in a fresh
    folder named from `prefix`."""
    def configure(args):
        global PROGRAM
        PROGRAM = args.program
    scenario_runner.run_in_fresh_folders(scenarios, prefix, configure)


def main():
    run_scenarios(SCENARIOS, "kovirda-data-test-")


if __name__ == "__main__":
    main()
