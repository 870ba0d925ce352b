#!/usr/bin/python3
"""kovirda-data in the user's language: installed from the build into a fresh prefix, run under
a Hungarian and an English locale, its words compared to the byte; and the build's check that
po/hu.po translates every message of the sources.

SCRIPT --build BUILD --source SOURCE SCENARIO
"""

import argparse
import os
import shutil
import re
import subprocess
import sys
import tempfile

HEADER = "Név,Város,\"Utca,hsz,emelet,ajtó\",Telefon,Fizetés\r\n"
RECORD_SIZE = 212
HU = "hu_HU.UTF-8"
EN = "C.UTF-8"


class Failure(AssertionError):
    pass


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r}\n  got      {actual!r}")


def locale_environment(work):
    """The environment with no language of its own, and LOCPATH where the system lacks the
    Hungarian locale: then it and C.UTF-8 are made into a folder of the test's own."""
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE", "LOCPATH"))}
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if "hu_HU.utf8" in have:
        return env
    folder = os.path.join(work, "locales")
    os.mkdir(folder)
    for source, name in (("hu_HU", HU), ("C", EN)):
        made = subprocess.run(["localedef", "-i", source, "-f", "UTF-8", os.path.join(folder, name)],
                              capture_output=True, text=True)
        # localedef warns (status 1) about some locales and still writes them whole
        if not os.path.isdir(os.path.join(folder, name)):
            raise Failure(f"localedef could not make {name} (package locales): {made.stderr}")
    return {**env, "LOCPATH": folder}


def installed_program(build, work):
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(prefix, "bin", "kovirda-data")


def write(path, data):
    with open(path, "wb") as out:
        out.write(data.encode() if isinstance(data, str) else data)


# Each case: arguments, files the folder holds, the exit status, then standard output and error
# under Hungarian and under English. None: that stream is not compared. "{folder}" stands for the
# folder the program runs in.
CASES = [
    ("the help's first line", ["--help"], {}, 0,
     ("Használat: kovirda-data PARANCS [KAPCSOLÓK] [FÁJL]\n", ""),
     ("Usage: kovirda-data COMMAND [OPTIONS] [FILE]\n", "")),
    ("an unknown command", ["frob"], {}, 2,
     ("", "kovirda-data: ismeretlen parancs: „frob”\nTovábbi információ: „kovirda-data --help”.\n"),
     ("", "kovirda-data: unknown command 'frob'\nTry 'kovirda-data --help' for more information.\n")),
    ("an option of another command", ["check", "--bom"], {}, 2,
     ("", "kovirda-data: check: nincs ilyen kapcsolója: „--bom”\n"
          "További információ: „kovirda-data --help”.\n"),
     ("", "kovirda-data: '--bom' is not an option of check\n"
          "Try 'kovirda-data --help' for more information.\n")),
    ("rows refused, the window's own texts kept",
     ["import", "rows.csv"],
     {"rows.csv": HEADER + "Anna,Pécs,Fő u. 1.,123,1000\r\nBéla,Győr,,456\r\nDóra,Eger,,,5\r\n"
                           "Cili,Vác,,789,sok\r\n"},
     1,
     ("", "3. sor: 5 mezőnek kellene lennie, de 4 van\n"
          "4. sor: A név és a telefonszám mezőket megkell adni\n"
          "5. sor: 'sok' is not a valid integer value.\n"),
     ("", "line 3: expected 5 fields, found 4\n"
          "line 4: A név és a telefonszám mezőket megkell adni\n"
          "line 5: 'sok' is not a valid integer value.\n")),
    ("a header written with semicolons",
     ["import", "rows.csv"], {"rows.csv": "Név;Város;\"Utca,hsz,emelet,ajtó\";Telefon;Fizetés\r\n"},
     1,
     ("", "1. sor: az első sornak ennek a fejlécnek kell lennie: " + HEADER.rstrip("\r\n") +
          " (a mezőit láthatóan „;” választja el; javaslat: --delimiter ';')\n"),
     ("", "line 1: the first row must be the header " + HEADER.rstrip("\r\n") +
          " (its fields seem separated by ';': try --delimiter ';')\n")),
    ("another program's header, with the --columns that reads it",
     ["import", "rows.csv"], {"rows.csv": "Teljes név,MOBIL\r\nAnna,1\r\n"},
     1,
     ("", "1. sor: az első sornak ennek a fejlécnek kell lennie: " + HEADER.rstrip("\r\n") +
          "; oszlopai: „Teljes név”, „MOBIL”; javaslat: --columns 'Név=Teljes név,Telefon=MOBIL'\n"),
     ("", "line 1: the first row must be the header " + HEADER.rstrip("\r\n") +
          "; it holds 'Teljes név', 'MOBIL'; try --columns 'Név=Teljes név,Telefon=MOBIL'\n")),
    ("a field --columns does not know",
     ["import", "--columns", "Kor=Életkor", "rows.csv"], {}, 2,
     ("", "kovirda-data: --columns: „Kor” nem mező; a mezők: Név, Város, Utca,hsz,emelet,ajtó, Telefon és "
          "Fizetés (vagy „Name”, „City”, „Address”, „Phone”, „Salary”)\n"
          "További információ: „kovirda-data --help”.\n"),
     ("", "kovirda-data: --columns: 'Kor' is not a field; the fields are Név, Város, Utca,hsz,emelet,ajtó, "
          "Telefon and Fizetés (or Name, City, Address, Phone, Salary)\n"
          "Try 'kovirda-data --help' for more information.\n")),
    ("an import's count, then a warning",
     ["import", "rows.csv"], {"rows.csv": HEADER + "Anna,Pécs,Fő u. 1.,123,1000\r\nBéla,東京,,456,-5\r\n"},
     0, ("2\n", "3. sor: Város: 2 karakter Windows-1250-ben nem ábrázolható, helyükre ? került\n"),
     ("2\n", "line 3: Város: 2 characters Windows-1250 cannot hold stored as ?\n")),
    ("what a replace changed",
     ["replace", "--allow-removal", "rows.csv"],
     {"adatok.dat": bytes(RECORD_SIZE), "rows.csv": HEADER + "Anna,Pécs,,123,1000\r\n" * 2},
     0, ("változatlan: 0, módosult: 0, új: 2, törölt: 1\n", ""), ("kept 0, changed 0, added 2, removed 1\n", "")),
    ("what a replace would change, record by record",
     ["replace", "--dry-run", "--with-salary", "rows.csv"],
     {"adatok.dat": bytes(RECORD_SIZE), "rows.csv": HEADER + "Anna,Pécs,,123,1000\r\n"},
     0, ("1. rekord törölve: „”; „”; „”; „”; 0\n1. rekord (új): „Anna”; „Pécs”; „”; „123”; 1000\n"
         "változatlan: 0, módosult: 0, új: 1, törölt: 1\n", ""),
     ("record 1 removed: ''; ''; ''; ''; 0\nrecord 1 added: 'Anna'; 'Pécs'; ''; '123'; 1000\n"
      "kept 0, changed 0, added 1, removed 1\n", "")),
    ("a replace refused for what it would remove",
     ["replace", "rows.csv"], {"adatok.dat": bytes(RECORD_SIZE), "rows.csv": HEADER + "Anna,Pécs,,123,1000\r\n"},
     1, ("", "kovirda-data: a csere 1 rekordot törölne, mert egyik sor sem tartalmazza (tárolt rekordok: 1); semmi "
             "sem változott. Ha ez a szándék, az --allow-removal kapcsolót kell megadni\n"),
     ("", "kovirda-data: the replace would remove 1 of the 1 records stored, which no row holds any more; nothing "
          "was changed. Give --allow-removal if that is meant\n")),
    ("an office's CSV: a title line, a column of its own and a totals row left out",
     ["import", "rows.csv"],
     {"rows.csv": "Kimutatás\r\nAzonosító," + HEADER + "1,Anna,Pécs,,123,350 000\r\nÖsszesen,,,,,350 000\r\n"},
     0, ("1\n", "az 1. sor a fejléc fölött van, kimarad: „Kimutatás”\n"
                "a(z) „Azonosító” oszlop nem tartozik az öt mező közé, ezért kimarad\n"
                "4. sor: az összesítő sor („Összesen”) kimarad\n"),
     ("1\n", "line 1, above the header, is left out: 'Kimutatás'\n"
             "the column 'Azonosító' is none of the five fields and is left out\n"
             "line 4: the totals row ('Összesen') is left out\n")),
    ("a salary with fillér",
     ["import", "rows.csv"], {"rows.csv": HEADER + "Anna,Pécs,,123,\"350 000,50 Ft\"\r\n"}, 1,
     ("", "2. sor: '350 000,50 Ft' is not a valid integer value.\n"
          "A fizetés egész forint: „350 000,50 Ft” fillért is tartalmaz; egész forintot írjon, például 350000.\n"),
     ("", "line 2: '350 000,50 Ft' is not a valid integer value.\n"
          "A salary is a whole number of forints: '350 000,50 Ft' holds fillér; write whole forints, such as "
          "350000.\n")),
    ("an export naming the rows an import refuses",
     ["export"], {"adatok.dat": bytes(RECORD_SIZE)}, 0,
     (HEADER + ",,,,0\r\n", "kovirda-data: figyelmeztetés: a(z) 2. sorból hiányzik a név vagy a telefonszám: az "
                             "import elutasítja, a változatlanul visszaadott fájllal végzett csere megtartja a "
                             "rekordját\n"),
     (HEADER + ",,,,0\r\n", "kovirda-data: warning: row 2 has no name or no telephone: an import refuses it, a "
                             "replace with the file as exported keeps its record\n")),
    ("the findings of check",
     ["check"], {"adatok.dat": bytes(RECORD_SIZE + 3)}, 1,
     ("1 rekord\n"
      "1. rekord: a név és a telefonszám is üres: az ablak mindkettőt megköveteli, ezért e rekord "
      "exportja nem importálható vissza\n"
      "3 fölös bájt az utolsó teljes rekord után; a következő hozzáfűzés felülírja őket\n"
      "2 hiba\n", ""),
     ("1 record\n"
      "record 1: name and telephone empty: the window requires both, so an export of this record "
      "does not import back\n"
      "3 stray bytes after the last whole record; the next append overwrites them\n"
      "2 findings\n", "")),
    ("a missing data file: its folder named, the error as the window says it",
     ["export"], {}, 2,
     ("", "adatok.dat (mappa: {folder}): File not found.\n"),
     ("", "adatok.dat (in {folder}): File not found.\n")),
    ("the export, machine-readable in every language",
     ["export", "--format", "jsonl"], {"adatok.dat": bytes(RECORD_SIZE)}, 0,
     ('{"index":0,"name":"","city":"","address":"","phone":"","salary":0}\n', ""),
     ('{"index":0,"name":"","city":"","address":"","phone":"","salary":0}\n', "")),
]


def run(program, folder, args, env):
    return subprocess.run([program, *args], cwd=folder, env=env, capture_output=True, timeout=60)


def messages_follow_the_locale(args):
    with tempfile.TemporaryDirectory() as work:
        program = installed_program(args.build, work)
        env = locale_environment(work)
        for number, (what, argv, files, status, hungarian, english) in enumerate(CASES):
            for language, expected in ((HU, hungarian), (EN, english)):
                folder = os.path.join(work, f"case{number}-{language}")
                os.mkdir(folder)
                for name, data in files.items():
                    write(os.path.join(folder, name), data)
                got = run(program, folder, argv, {**env, "LANG": language})
                label = f"{what} under {language}"
                check_equal(got.returncode, status, f"exit status of {label} (stderr {got.stderr!r})")
                out, err = (text.replace("{folder}", folder) for text in expected)
                if argv == ["--help"]:
                    got_out = got.stdout.split(b"\n", 1)[0] + b"\n"
                else:
                    got_out = got.stdout
                check_equal(got_out, out.encode(), f"standard output of {label}")
                check_equal(got.stderr, err.encode(), f"standard error of {label}")

        # Counts grouped as each language writes them: a no-break space in Hungarian, where the
        # comma is the decimal mark, and never a comma between digits there; Hungarian writes
        # four digits whole, and groups five or more.
        folder = os.path.join(work, "grouping")
        os.mkdir(folder)
        write(os.path.join(folder, "rows.csv"), HEADER + "Anna,,,,\r\n" * 12001)
        for language, grouped in ((HU, "és még 11\u00a0901 elutasított sor"), (EN, "and 11,901 more rows refused")):
            got = run(program, folder, ["import", "rows.csv"], {**env, "LANG": language})
            err = got.stderr.decode()
            check_equal(got.returncode, 1, f"exit status of 12,001 refused rows under {language}")
            if grouped not in err:
                raise Failure(f"under {language}: expected {grouped!r} in {err[-300:]!r}")
            if language == HU and re.search(r"\d,\d", err):
                raise Failure(f"a comma between digits under {language}: {err[-300:]!r}")
        write(os.path.join(folder, "rows.csv"), HEADER + "Anna,,,1,\r\n" * 1201)
        for language, line in ((HU, "változatlan: 0, módosult: 0, új: 1201, törölt: 0\n"),
                               (EN, "kept 0, changed 0, added 1,201, removed 0\n")):
            got = run(program, folder, ["replace", "--dry-run", "rows.csv"], {**env, "LANG": language})
            last = got.stdout.decode().splitlines(keepends=True)[-1:]  # after the records listed
            check_equal((got.returncode, last), (0, [line]), f"a replace's count under {language}")

        # Which variable decides, as with every program: LC_ALL over LC_MESSAGES over LANG.
        folder = os.path.join(work, "variables")
        os.mkdir(folder)
        for variables, hungarian in (({"LANG": HU}, True),
                                     ({"LANG": EN, "LC_MESSAGES": HU}, True),
                                     ({"LANG": HU, "LC_MESSAGES": EN}, False),
                                     ({"LANG": HU, "LC_ALL": EN}, False),
                                     ({"LC_ALL": HU}, True),
                                     ({}, False)):
            got = run(program, folder, ["frob"], {**env, **variables})
            expected = "ismeretlen parancs" if hungarian else "unknown command"
            if expected.encode() not in got.stderr or got.returncode != 2:
                raise Failure(f"under {variables}: expected {expected!r} and status 2, got "
                              f"{got.returncode} {got.stderr!r}")


# English words that a Hungarian message must not hold. The commands' own names (export, import,
# check, find) stay as they are, as do option names, placeholders, file extensions, names in
# capitals (END:VCARD, KIMENET) and whatever is quoted: the texts the window shares in every
# language, the captions and the values the user gave.
ENGLISH_WORDS = {
    "the", "and", "of", "not", "record", "records", "warning", "error", "line", "file", "files", "column",
    "columns", "sheet", "sheets", "row", "rows", "field", "fields", "found", "finding", "findings", "cell",
    "cells", "empty", "stored", "refused", "expected", "missing", "value", "cut", "character", "characters",
    "workbook", "worksheet", "card", "cards", "telephone", "name", "output", "input", "standard", "header",
    "cannot", "read", "written", "stopped", "undone", "journal", "appended", "duplicate",
}
QUOTED = re.compile(r"„[^”]*”|'[^']*'|\"[^\"]*\"|`[^`]*`")
NOT_WORDS = re.compile(r"%(\d+\$)?[-+ #0]*\d*(\.\d+)?(ll|l|z)?[a-z]|--?[a-z][a-z-]*|\S*\.[a-z]{2,5}\b")


def english_left(text):
    """The faults of a Hungarian message: each comma between digits and each English word."""
    faults = [f"a comma between digits in {m.group(0)!r}" for m in re.finditer(r"\d+(,\d+)+", text)]
    words = NOT_WORDS.sub(" ", QUOTED.sub(" ", text))
    faults += [f"the English word {word!r}" for word in re.findall(r"[^\W\d_]+", words)
               if not word.isupper() and word.lower() in ENGLISH_WORDS]
    return faults


def po_translations(path):
    """Every msgstr of a catalogue, its pieces joined and its escapes read."""
    texts, current = [], None
    with open(path, encoding="utf-8") as inp:
        for line in inp:
            line = line.strip()
            if line.startswith("msgstr"):
                current = []
                texts.append(current)
                line = line.split(" ", 1)[1]
            elif not line.startswith('"'):
                current = None
                continue
            if current is not None:
                current.append(re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)),
                                      line[1:-1]))
    return ["".join(pieces) for pieces in texts][1:]  # not the catalogue's header


def hungarian_reads_as_hungarian(args):
    """Every translation in po/hu.po, and what a few runs print under the Hungarian locale, holds
    no comma between digits and no English word; the check itself finds both where they are."""
    for spoilt, fault in (("figyelmeztetés: 3 record kimaradt", "the English word 'record'"),
                          ("… és még 1,134 elutasított sor", "a comma between digits in '1,134'"),
                          ("%lld. sor: a mező üres, line %lld", "the English word 'line'")):
        if fault not in english_left(spoilt):
            raise Failure(f"the check misses {fault} in {spoilt!r}: {english_left(spoilt)}")
    for fine in ("a --skip-refused kapcsoló", "az „export” parancs", "a people.xlsx fájl",
                 "a %s mező", "hiányzik az END:VCARD", "export: 412 000 / 1 000 000 rekord"):
        if english_left(fine):
            raise Failure(f"the check finds faults in good Hungarian {fine!r}: {english_left(fine)}")

    faults = [f"{text[:80]!r}: {fault}" for text in po_translations(os.path.join(args.source, "po", "hu.po"))
              for fault in english_left(text)]
    with tempfile.TemporaryDirectory() as work:
        program = installed_program(args.build, work)
        env = {**locale_environment(work), "LANG": HU}
        folder = os.path.join(work, "runs")
        os.mkdir(folder)
        write(os.path.join(folder, "rows.csv"), HEADER + "Anna,,,,\r\n" * 1201 + "Béla,東京,,456,-5\r\n")
        write(os.path.join(folder, "adatok.dat"), bytes(RECORD_SIZE * 1500 + 3))
        for argv in (["--help"], ["check", "--bom"], ["import", "--skip-refused", "rows.csv", "new.dat"],
                     ["check"], ["export", "--with-salary"], ["import", "rows.csv", "--format", "xlsx"]):
            got = run(program, folder, argv, env)
            for stream in (got.stdout, got.stderr):
                faults += [f"kovirda-data {' '.join(argv)}: {fault}" for fault in english_left(stream.decode())]
    if faults:
        raise Failure("English left in Hungarian:\n  " + "\n  ".join(faults))


# A number as a message shows it: digits, possibly in groups of three joined by a comma or a
# (no-break, thin or plain) space.
NUMBER = re.compile(r"\d{1,3}(?:(?:,|\u00a0|\u202f| )\d{3})+(?!\d)|\d+")
# An ASCII-quoted text, and where one is right in a Hungarian message: a word for the shell
# after an option, and the window's own text for a salary that is no number.
ASCII_QUOTED = re.compile(r"'[^'\n]*'|\"[^\"\n]*\"")
SHELL_WORD = re.compile(r"(--[a-z-]+ )$")
WINDOW_SALARY_TEXT = " is not a valid integer value."


def number_faults(text, language):
    """Each number a message of `language` writes against its grouping rule: never five digits
    or more ungrouped; in Hungarian, never a four-digit number grouped."""
    faults = []
    # Quoted values (a telephone number, a name) are the user's, written as the user wrote them.
    for match in NUMBER.finditer(re.sub(r"„[^”]*”|'[^'\n]*'", " ", text)):
        number = match.group(0)
        digits = re.sub(r"\D", "", number)
        if number == digits and len(digits) >= 5:
            faults.append(f"{number!r} ungrouped")
        elif number != digits and language == HU and len(digits) < 5:
            faults.append(f"{number!r} grouped, with four digits")
    return faults


def quote_faults(text):
    """Each value a Hungarian message puts in ASCII quotes."""
    faults = []
    for match in ASCII_QUOTED.finditer(text):
        before, after = text[:match.start()], text[match.end():]
        if SHELL_WORD.search(before) or after.startswith(WINDOW_SALARY_TEXT):
            continue
        faults.append(f"{match.group(0)} in ASCII quotes")
    return faults


def numbers_and_quotes_follow_the_language(args):
    """Real commands whose messages quote values and count past a thousand and past ten
    thousand: every number grouped by the language's rule, and every quote in Hungarian „”."""
    for spoilt, language, fault in (("20611 elutasított sor kimaradt", HU, "ungrouped"),
                                    ("and 19900 more rows refused", EN, "ungrouped"),
                                    ("1\u00a0552 elutasított sor kimaradt", HU, "four digits"),
                                    ("kimaradt: 'Második'", HU, "ASCII quotes")):
        found = number_faults(spoilt, language) + (quote_faults(spoilt) if language == HU else [])
        if not any(fault in f for f in found):
            raise Failure(f"the check misses {fault!r} in {spoilt!r}: {found}")
    for fine, language in (("1552 elutasított sor; 20\u00a0611 rekord; 10\u00a0129\u00a0640.", HU),
                           ("1,552 refused rows; 20,611 records", EN),
                           ("javaslat: --delimiter ';' és --columns 'Név=Teljes név'", HU),
                           ("5. sor: 'sok' is not a valid integer value.", HU)):
        found = number_faults(fine, language) + (quote_faults(fine) if language == HU else [])
        if found:
            raise Failure(f"the check finds faults in {fine!r}: {found}")

    card = ("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kovács Anna\r\nTEL:06 1 111 1111\r\n"
            "TEL:06 1 222 2222\r\nEND:VCARD\r\n")
    runs = [  # arguments, files, what the Hungarian and the English stderr must hold
        (["import", "--skip-refused", "rows.csv", "a.dat"], {"rows.csv": HEADER + "Anna,,,,\r\n" * 20000},
         ["… és még 19\u00a0900 elutasított sor", "20\u00a0000 elutasított sor kimaradt"],
         ["… and 19,900 more rows refused", "20,000 refused rows left out"]),
        (["import", "--skip-refused", "rows.csv", "b.dat"], {"rows.csv": HEADER + "Anna,,,,\r\n" * 1552},
         ["… és még 1452 elutasított sor", "1552 elutasított sor kimaradt"],
         ["… and 1,452 more rows refused", "1,552 refused rows left out"]),
        (["export", "--output", "out.vcf", "zero.dat"], {"zero.dat": bytes(RECORD_SIZE * 20611)},
         ["20\u00a0611 csupa nullbájtból álló rekord kimaradt"],
         ["20,611 records of zero bytes only"]),
        (["export", "--output", "out.vcf", "some.dat"], {"some.dat": bytes(RECORD_SIZE * 1552)},
         ["1552 csupa nullbájtból álló rekord kimaradt"], ["1,552 records of zero bytes only"]),
        (["import", "contacts.vcf", "c.dat"], {"contacts.vcf": card},
         ["az első telefonszám került be: „06 1 111 1111”; kimaradt: „06 1 222 2222”"],
         ["the first telephone '06 1 111 1111' taken, left out '06 1 222 2222'"]),
        (["import", "--columns", "Név=Teljes név", "rows.csv", "d.dat"],
         {"rows.csv": "Név,Mobil\r\nAnna,1\r\n"}, ["„Teljes név”", "„Név”, „Mobil”"], ["'Teljes név'", "'Név', 'Mobil'"]),
        (["frob"], {}, ["„frob”"], ["'frob'"]),
        (["replace", "--skip-refused", "rows.csv"], {}, ["„--skip-refused”"], ["'--skip-refused'"]),
    ]
    with tempfile.TemporaryDirectory() as work:
        program = installed_program(args.build, work)
        env = locale_environment(work)
        faults = []
        for number, (argv, files, hungarian, english) in enumerate(runs):
            for language, expected in ((HU, hungarian), (EN, english)):
                folder = os.path.join(work, f"run{number}-{language}")
                os.mkdir(folder)
                for name, data in files.items():
                    write(os.path.join(folder, name), data)
                got = run(program, folder, argv, {**env, "LANG": language})
                # The rows' own line numbers, below a hundred, are left to the count they follow.
                text = (got.stdout + got.stderr).decode()
                label = f"kovirda-data {' '.join(argv)} under {language}"
                for part in expected:
                    if part not in text:
                        faults.append(f"{label}: no {part!r} in {text[-400:]!r}")
                faults += [f"{label}: {fault}" for fault in number_faults(text, language)]
                if language == HU:
                    faults += [f"{label}: {fault}" for fault in quote_faults(text)]
        if faults:
            raise Failure("numbers and quotes against the language:\n  " + "\n  ".join(faults))


def incomplete_translation_fails_the_check(args):
    """The build's check, on po/hu.po as it is and spoilt in each way a developer might leave it."""
    po = os.path.join(args.source, "po", "hu.po")
    pot = os.path.join(args.build, "po", "kovirda-data.pot")
    script = os.path.join(args.source, "po", "check_translation.cmake")
    with open(po, encoding="utf-8") as inp:
        original = inp.read()
    entry = ('msgid "no findings"\nmsgstr "nincs hiba"\n')
    if entry not in original:
        raise Failure(f"{po} no longer holds the entry this test spoils: {entry!r}")
    spoilt = [
        ("as it is", original, None),
        ("a message untranslated", original.replace(entry, 'msgid "no findings"\nmsgstr ""\n'),
         "untranslated"),
        ("a message fuzzy", original.replace(entry, "#, fuzzy\n" + entry), "fuzzy"),
        ("a message missing", original.replace(entry, ""), "lacks messages"),
    ]
    with tempfile.TemporaryDirectory() as work:
        for what, text, failure in spoilt:
            path = os.path.join(work, "hu.po")
            write(path, text)
            got = subprocess.run(
                ["cmake", f"-DMSGFMT={shutil.which('msgfmt')}", f"-DMSGCMP={shutil.which('msgcmp')}",
                 f"-DPO={path}", f"-DPOT={pot}", "-P", script],
                capture_output=True, text=True)
            if failure is None:
                check_equal(got.returncode, 0, f"the check of po/hu.po {what} ({got.stderr})")
            elif got.returncode == 0 or failure not in got.stderr:
                raise Failure(f"the check of po/hu.po with {what}: expected a failure saying "
                              f"{failure!r}, got status {got.returncode}: {got.stderr!r}")


SCENARIOS = {f.__name__: f for f in (messages_follow_the_locale, hungarian_reads_as_hungarian,
                                     numbers_and_quotes_follow_the_language,
                                     incomplete_translation_fails_the_check)}


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(SCENARIOS))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    try:
        SCENARIOS[args.scenario](args)
    except Failure as failure:
        print(f"FAIL {args.scenario}: {failure}", file=sys.stderr)
        sys.exit(1)
    print(f"ok {args.scenario}")


if __name__ == "__main__":
    main()
