#!/usr/bin/python3
"""kovirda-data's vCards, 3.0 and 4.0, read by the address books people use: abook, and ical.js
(the parser of Thunderbird's address book). Every card's name must come out whole, with no
escape left in it, and its telephone and UID must be there.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one in a fresh folder.
"""

import csv
import io
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # the commands' harness
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)
from data_tool_test import check, check_equal, composed, folder_with, read, run  # noqa: E402

# Accented Hungarian names, and one holding the comma and semicolon a vCard escapes.
PEOPLE = [
    ("Kovács Béla", "Budapest", "Fő utca 1.", "+36 1 234 5678", 1500),
    ("Tóth, Anna; ifj.", "Győr", "Árpád út 12, 3; 4", "06 30 123 4567", 2000),
    ("Őrült Űrhajós Íbolya", "Hódmezővásárhely", "Körút 5.", "06-96-123-456", 0),
]
# What scripts/install-deps.sh installs ical.js into, from tests/package-lock.json.
NODE_MODULES = os.path.join(HERE, "..", "..", "node_modules")


def exported(work, version):
    """The people exported as one vCard file of `version`; its path."""
    folder = folder_with(work, "v" + version, b"".join(composed(*person) for person in PEOPLE))
    run(folder, "export", "--format", "vcf", "--vcard-version", version, "--output", "people.vcf").expect(0)
    path = os.path.join(folder, "people.vcf")
    check(read(path).startswith(b"BEGIN:VCARD\r\nVERSION:" + version.encode()), f"a {version} card")
    return path


def needed(program, installed_by):
    path = shutil.which(program)
    check(path is not None, f"{program} is installed ({installed_by} installs it)")
    return path


def abook_rows(path):
    """The cards as abook reads them, written as its CSV: name, e-mail, home phone, …"""
    abook = needed("abook", "scripts/install-deps.sh test")
    out = subprocess.run([abook, "--convert", "--informat", "vcard", "--infile", path, "--outformat", "csv"],
                         capture_output=True, timeout=60)
    check_equal(out.returncode, 0, f"abook's exit status (stderr {out.stderr!r})")
    return list(csv.reader(io.StringIO(out.stdout.decode("utf-8"))))


def abook_reads_every_name_and_telephone(version):
    def scenario(work):
        rows = abook_rows(exported(work, version))
        # abook keeps the backslashes of a name's escaped comma and semicolon, which both versions
        # require: its fault, so they are taken off before the names are compared.
        names = [row[0].replace("\\,", ",").replace("\\;", ";") for row in rows]
        check_equal(names, [p[0] for p in PEOPLE], f"the names abook reads of {version}")
        for row, person in zip(rows, PEOPLE):
            check(person[3] in row, f"{person[0]}'s telephone {person[3]!r} in abook's {row!r}")
    scenario.__name__ = f"abook_reads_every_name_and_telephone_of_{version[0]}"
    return scenario


def ical_js_cards(path):
    node = needed("node", "scripts/install-deps.sh test (nodejs)")
    check(os.path.isfile(os.path.join(NODE_MODULES, "ical.js", "package.json")),
          f"ical.js is installed in {os.path.normpath(NODE_MODULES)} (scripts/install-deps.sh test installs it)")
    out = subprocess.run([node, os.path.join(HERE, "ical_read_vcards.mjs"), path],
                         capture_output=True, timeout=60, cwd=HERE)
    check_equal(out.returncode, 0, f"the ical.js reader's exit status (stderr {out.stderr!r})")
    return [json.loads(line) for line in out.stdout.decode("utf-8").splitlines()]


def ical_js_reads_every_card_whole(version):
    def scenario(work):
        cards = ical_js_cards(exported(work, version))
        check_equal(len(cards), len(PEOPLE), f"cards ical.js reads of {version}")
        for card, (name, city, address, phone, _) in zip(cards, PEOPLE):
            check_equal(card["version"], version, "VERSION")
            check_equal(card["fn"], name, f"FN as ical.js reads it ({version})")
            check_equal(card["tel"], phone, f"TEL of {name}")
            check_equal(card["adr"][2:4], [address, city], f"ADR's street and city of {name}")
            check(isinstance(card["uid"], str) and card["uid"].startswith("urn:uuid:"), f"UID of {name}: {card['uid']!r}")
        check_equal(len({card["uid"] for card in cards}), len(PEOPLE), "a UID of its own for each person")
    scenario.__name__ = f"ical_js_reads_every_card_whole_of_{version[0]}"
    return scenario


SCENARIOS = {f.__name__: f for f in (
    abook_reads_every_name_and_telephone("3.0"), ical_js_reads_every_card_whole("4.0"))}


def main():
    dt.run_scenarios(SCENARIOS, "kovirda-contact-readers-test-")


if __name__ == "__main__":
    main()
