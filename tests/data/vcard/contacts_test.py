#!/usr/bin/python3
"""kovirda-data and contacts: its vCards read back by real vCard readers (python3-vobject, khard),
vCards written by vobject and shaped as phones and mail programs export them imported, the round
trips, and `find` through a pipe and on a pseudo-terminal.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one in a fresh folder.
"""

import fcntl
import os
import base64
import pty
import re
import socket
import urllib.error
import urllib.request
import struct
import subprocess
import sys
import termios
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the commands' harness
import data_tool_test as dt  # noqa: E402  (the data tool's harness and fixtures)
from data_tool_test import check, check_equal, composed, folder_with, read, rb, run, write  # noqa: E402

import vobject  # noqa: E402  (Debian's python3-vobject)

LEFT_OUT_ZERO = "kovirda-data: warning: 1 record of zero bytes only, record {}, left out\n"

# Names with what a vCard escapes, every accented letter of Hungarian, long addresses that fold.
PEOPLE = [
    ("Kovács Béla", "Budapest", "Fő utca 1.", "+36 1 234 5678", 1500),
    ("Szabó, Ödön; ifj.", "Győr", "Árpád út 12, 3; 4\\5", "96-123", -2147483648),
    ("Őrült Űrhajós Íbolya", "Hódmezővásárhely", "ÁÉÍÓÖŐÚÜŰ áéíóöőúüű körút 123456789 0123",
     "06301234567", 2147483647),
    ("Cher", "Pécs" + " Nagy-Ütközőállomás" * 3, "x" * 50, "1", 0),
    ("Tóth\r\nAnna", "", "", "2", 7),
]


def records_of(people):
    return [composed(*person) for person in people]


def cards_of(text):
    return list(vobject.readComponents(text.decode("utf-8")))


# The namespace of the contacts' UIDs, and what names a person in it: the name with its spaces
# evened out, and the telephone's digits as dialled within Hungary.
UID_NAMESPACE = uuid.UUID("6b3e21d0-945c-4f8a-b107-2ec95d7013f4")


def national_digits(phone):
    digits = "".join(c for c in phone if c in "0123456789")
    international = "+" in re.split("[0-9]", phone, maxsplit=1)[0]
    for prefix in ("36" if international else None, "0036", "06"):
        if prefix and digits.startswith(prefix):
            return digits[len(prefix):]
    return digits


def uid_of(name, phone):
    return "urn:uuid:" + str(uuid.uuid5(UID_NAMESPACE, " ".join(name.split()) + "\n" + national_digits(phone)))


def vcf_export_is_read_back_by_vobject(work):
    """Every card as vobject reads it, field by field, as 3.0 and as 4.0; the lines folded at 75
    octets, CRLF; the UID a version 5 UUID of the name and telephone; the salary only with
    --with-salary; the record of zero bytes left out with a warning."""
    records = records_of(PEOPLE)
    folder = folder_with(work, "f", b"".join(records[:2]) + bytes(rb.RECORD_SIZE) + b"".join(records[2:]))
    plain = run(folder, "export", "--format", "vcf").expect(0, err=LEFT_OUT_ZERO.format(3)).out
    salaried = run(folder, "export", "--output", "people.vcf", "--with-salary", "--vcard-version", "4.0").expect(
        0, out="", err=LEFT_OUT_ZERO.format(3))
    salaried = read(os.path.join(folder, "people.vcf"))
    for data, with_salary, version in ((plain, False, "3.0"), (salaried, True, "4.0")):
        for line in data.split(b"\r\n")[:-1]:
            check(len(line) <= 75 and b"\n" not in line, f"a line of 75 octets at most: {line!r}")
        check(b"\r\nTEL:" in data if version == "3.0" else b"TEL;VALUE=text;TYPE=voice:" in data,
              f"the telephones typed in {version}")
        check_equal(data.count(b"ADR;TYPE=home:"), len(PEOPLE), "the addresses typed home")
        check(b"FN:Szab\xc3\xb3\\, \xc3\x96d\xc3\xb6n; ifj." in data if version == "4.0" else
              b"FN:Szab\xc3\xb3\\, \xc3\x96d\xc3\xb6n\\; ifj." in data, f"FN escaped as {version} has it")
        cards = cards_of(data)
        check_equal(len(cards), len(PEOPLE), "the cards")
        for card, (name, city, address, phone, salary) in zip(cards, PEOPLE):
            uid = uid_of(name, phone)
            name = name.replace("\r\n", "\n")
            check_equal(card.version.value, version, "VERSION")
            check_equal(card.uid.value, uid, "UID")
            check_equal(card.fn.value, name, "FN")
            family, given = (name.split(" ") if name.count(" ") == 1 else (name, ""))
            check_equal((card.n.value.family, card.n.value.given), (family, given), "N")
            check_equal((card.adr.value.street, card.adr.value.city), (address, city), "ADR")
            check_equal(card.tel.value, phone, "TEL")
            salaries = [c.value for c in card.getChildren() if c.name == "X-KOVIRDA-SALARY"]
            check_equal(salaries, [str(salary)] if with_salary else [], "X-KOVIRDA-SALARY")


def vobject_card(version, name, phones=(), address=None, extra=()):
    card = vobject.vCard()
    card.add("version").value = version
    card.add("fn").value = name
    card.add("n").value = vobject.vcard.Name(family=name.split(" ")[0], given=" ".join(name.split(" ")[1:]))
    for number, kind in phones:
        tel = card.add("tel")
        tel.value = number
        tel.type_param = kind
    if address:
        card.add("adr").value = vobject.vcard.Address(street=address[0], city=address[1], code="1011",
                                                      country="Magyarország")
    for name_, value in extra:
        card.add(name_).value = value
    return card.serialize().encode()


def vcards_written_by_vobject_are_imported(work):
    """vCard 3.0 and 4.0 as vobject writes them: the name, the telephone (the cell one of several,
    the others named), the street and locality; an emoji stored as "?" with the warning; what was
    not taken in one line."""
    long_street = "Nagyon hosszú nevű utca, amely több sorra tördelődik 12; 3. emelet"
    for version in ("3.0", "4.0"):
        text = (vobject_card(version, "Kovács Béla", [("06 1 234", "work"), ("+36 30 123 4567", "cell")],
                             ("Fő utca 1., 2; 3", "Budapest"), [("email", "bela@example.org")]) +
                vobject_card(version, "Nagy Emma 😀", [("+36 1 555", "home")], (long_street, "Szeged"),
                             [("note", "jegyzet, sok\nsorban")]))
        target = folder_with(work, f"v{version}")
        write(os.path.join(target, "people.vcf"), text)
        run(target, "import", "people.vcf").expect(0, out="2\n", err=(
            "line 1: left out of the address: country 'Magyarország'\n"
            "line 1: the mobile telephone '+36 30 123 4567' taken, left out '06 1 234'\n"
            "line 10: left out of the address: country 'Magyarország'\n"
            "line 10: Név: 1 character Windows-1250 cannot hold stored as ?\n"
            "line 10: Utca,hsz,emelet,ajtó cut to 50 characters\n"
            "left out of the cards: EMAIL, NOTE\n"), what=f"the import of vCard {version}")
        check_equal(read(os.path.join(target, dt.DATA_FILE)),
                    composed("Kovács Béla", "1011 Budapest", "Fő utca 1., 2; 3", "+36 30 123 4567", 0) +
                    composed("Nagy Emma ?", "1011 Szeged", long_street, "+36 1 555", 0), f"the records of vCard {version}")


# Shaped as exported by an iPhone (3.0, item groups, a folded base64 PHOTO), Thunderbird (4.0,
# VALUE=TEXT, TYPE=cell, a tel: URI), GNOME Contacts (3.0, lower-case types, LF line ends),
# Google Contacts (3.0, several TEL with TYPE lists, an unfolded long NOTE).
PHONE_AND_MAIL_CARDS = (
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.1//EN\r\nN:Kiss;Péter;;;\r\n"
    "FN:Kiss Péter\r\nitem1.TEL;type=pref:+36 20 111 2222\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
    "item2.ADR;type=HOME;type=pref:;;Rákóczi út 5.;Eger;;3300;Magyarország\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAASABIAAD/4QBMRXhpZgAATU0AKgAAAAgAAYdpAAQAAAAB\r\n"
    " AAAAGgAAAAAAA6ABAAMAAAABAAEAAKACAAQAAAABAAAAAaADAAQAAAABAAAAAQAAAAD/7QA4UGhv\r\n"
    " dG9zaG9wIDMuMAA4QklNBAQAAAAAAAA4QklNBCUAAAAAABDUHYzZjwCyBOmACZjs+EJ+\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//Thunderbird//NONSGML//EN\r\nFN:Fekete Zsófia\r\n"
    "N:Fekete;Zsófia;;;\r\nEMAIL;PREF=1:zsofi@example.org\r\nTEL;VALUE=TEXT;TYPE=work:+36 1 222 3333\r\n"
    "TEL;VALUE=TEXT;TYPE=cell:+36 70 444 5555\r\nTEL;VALUE=uri;TYPE=home:tel:+36-1-666-7777\r\n"
    "ADR:;;Váci u\r\n tca 9.;Vác;;2600;\r\nUID:1b2c3d\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\nVERSION:3.0\nFN:Horváth Gábor\nN:Horváth;Gábor;;;\nTEL;TYPE=home:06 30 999 8888\n"
    "NOTE:Egy\\, két\\; három\\nnégy\nEND:VCARD\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Szűcs;Réka;;;\r\nTEL;TYPE=HOME,VOICE:+36 1 123\r\n"
    "TEL;TYPE=CELL,VOICE:+36 20 321\r\nTEL;TYPE=WORK,FAX:+36 1 999\r\nNOTE:" + "hosszú jegyzet " * 300 + "\r\n"
    "CATEGORIES:myContacts\r\nEND:VCARD\r\n")


def cards_as_phones_and_mail_programs_export_them(work):
    folder = folder_with(work, "f")
    write(os.path.join(folder, "contacts.vcf"), PHONE_AND_MAIL_CARDS)
    run(folder, "import", "contacts.vcf").expect(0, out="4\n", err=(
        "line 1: left out of the address: country 'Magyarország'\n"
        "line 13: the mobile telephone '+36 70 444 5555' taken, left out '+36 1 222 3333', '+36-1-666-7777'\n"
        "line 33: the mobile telephone '+36 20 321' taken, left out '+36 1 123', '+36 1 999'\n"
        "left out of the cards: PHOTO, EMAIL, NOTE, CATEGORIES\n"))
    check_equal(read(os.path.join(folder, dt.DATA_FILE)),
                composed("Kiss Péter", "3300 Eger", "Rákóczi út 5.", "+36 20 111 2222", 0) +
                composed("Fekete Zsófia", "2600 Vác", "Váci utca 9.", "+36 70 444 5555", 0) +
                composed("Horváth Gábor", "", "", "06 30 999 8888", 0) +
                composed("Szűcs Réka", "", "", "+36 20 321", 0), "the records imported")


def vcf_round_trip_gives_the_same_records(work):
    """export --format vcf, then import: the records "Új adat" makes of the texts shown, the
    salary with --with-salary and 0 without; the damaged files' records among them."""
    records = records_of(PEOPLE[:4]) + [r for r in dt.damaged_records() + dt.every_byte_records()
                                        if rb.shown(r)[0].strip() and rb.shown(r)[3].strip()]
    source = folder_with(work, "source", b"".join(records))
    for options, salaried in (([], False), (["--with-salary"], True)):
        out = run(source, "export", "--format", "vcf", *options).expect(0, err="").out
        target = folder_with(work, f"target{len(options)}")
        write(os.path.join(target, "back.vcf"), out)
        back = run(target, "import", "--skip-refused", "back.vcf")
        imported = read(os.path.join(target, dt.DATA_FILE))
        # A CR alone and CRLF within a text come back as LF; the rest as shown.
        expected = b""
        for r in records:
            texts = [t.replace("\r\n", "\n").replace("\r", "\n") for t in rb.shown(r)[:4]]
            expected += composed(*texts, rb.salary_of(r) if salaried else 0)
        check_equal(back.status, 0, f"the import's status ({back.err!r})")
        check_equal(back.out, f"{len(records)}\n".encode(), "the count imported")
        check_equal(imported, expected, "the records imported back")


def khard_lists_every_exported_card_and_its_cards_import_back(work):
    """khard, which leaves out a card without a UID, lists every card of an export, 3.0 and 4.0;
    each card as khard writes it out imports back as the record it was."""
    people = PEOPLE[:4] + [("Kiss Anna", "Pécs", "Fő u. 1.", "06 30 123 4567", 0)]
    folder = folder_with(work, "f", b"".join(records_of(people)))
    expected = sorted(composed(*person[:4], 0) for person in people)
    for version in ("3.0", "4.0"):
        data = run(folder, "export", "--format", "vcf", "--vcard-version", version).expect(0, err="").out
        book = os.path.join(work, f"book{version}")
        os.makedirs(book)
        for i, card in enumerate(data.split(b"END:VCARD\r\n")[:-1]):
            write(os.path.join(book, f"{i}.vcf"), card + b"END:VCARD\r\n")
        config = os.path.join(work, f"khard{version}.conf")
        write(config, f"[addressbooks]\n[[people]]\npath = {book}\n")
        khard = ["khard", "-c", config]
        listed = subprocess.run(khard + ["list", "--parsable"], capture_output=True, check=False, timeout=120)
        check_equal((listed.returncode, listed.stderr), (0, b""), f"khard's list of {version}")
        uids = [line.split("\t")[0] for line in listed.stdout.decode().splitlines()]
        check_equal(len(set(uids)), len(people), f"the contacts khard lists of {version}")
        shown = b""
        for uid in uids:
            card = subprocess.run(khard + ["show", "--format", "vcard", "uid:" + uid], capture_output=True,
                                  check=True, timeout=120).stdout
            check_equal(card.count(b"BEGIN:VCARD"), 1, f"khard's card {uid}")
            shown += card
        target = folder_with(work, f"back{version}")
        write(os.path.join(target, "back.vcf"), shown)
        run(target, "import", "back.vcf").expect(0, out=f"{len(people)}\n", what=f"the import of khard's {version}")
        imported = read(os.path.join(target, dt.DATA_FILE))
        check_equal(sorted(imported[i:i + rb.RECORD_SIZE] for i in range(0, len(imported), rb.RECORD_SIZE)),
                    expected, f"the records back from khard's {version}")


def radicale_takes_every_card_and_a_re_export_updates_them(work):
    """A CardDAV server (Radicale), which refuses a card without a UID, takes each card of an
    export (201 Created); the cards of an export again, as 4.0 this time, replace the same
    contacts, and one put beside them under another name is refused as the same UID (409)."""
    folder = folder_with(work, "f", b"".join(records_of(PEOPLE[:4])))
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    server = subprocess.Popen(["/usr/bin/python3", "-m", "radicale", "--server-hosts", f"127.0.0.1:{port}",
                               "--auth-type", "none", "--storage-filesystem-folder", os.path.join(work, "dav"),
                               "--logging-level", "warning"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        base = f"http://127.0.0.1:{port}/user/contacts/"
        login = "Basic " + base64.b64encode(b"user:x").decode()

        def request(method, url, body, content_type):
            sent = urllib.request.Request(url, data=body, method=method,
                                          headers={"Authorization": login, "Content-Type": content_type})
            try:
                with urllib.request.urlopen(sent, timeout=60) as answer:
                    return answer.status
            except urllib.error.HTTPError as error:
                return error.code

        for _ in range(300):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        check_equal(request("MKCOL", base, b'<?xml version="1.0" encoding="utf-8"?><D:mkcol xmlns:D="DAV:" '
                            b'xmlns:C="urn:ietf:params:xml:ns:carddav"><D:set><D:prop><D:resourcetype>'
                            b'<D:collection/><C:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>',
                            "application/xml"), 201, "the address book made")
        for version in ("3.0", "4.0"):
            data = run(folder, "export", "--format", "vcf", "--vcard-version", version).expect(0, err="").out
            for card in data.split(b"END:VCARD\r\n")[:-1]:
                card += b"END:VCARD\r\n"
                uid = re.search(rb"\r\nUID:urn:uuid:([0-9a-f-]{36})\r\n", card).group(1).decode()
                check_equal(request("PUT", f"{base}{uid}.vcf", card, "text/vcard"), 201,
                            f"the answer to the PUT of {version} card {uid}")
        check_equal(request("PUT", f"{base}another.vcf", card, "text/vcard"), 409, "a card of a UID already there")
        stored = os.listdir(os.path.join(work, "dav", "collection-root", "user", "contacts"))
        check_equal(sorted(name for name in stored if name.endswith(".vcf")),
                    sorted(uid_of(p[0], p[3])[len("urn:uuid:"):] + ".vcf" for p in PEOPLE[:4]), "the contacts stored")
    finally:
        server.terminate()
        server.wait(timeout=60)


def quoted_printable(text):
    """UTF-8 in quoted-printable as Android writes it: every byte =XX, soft line breaks at 76."""
    encoded = "".join(f"={byte:02X}" for byte in text.encode())
    lines = [encoded[i:i + 72] for i in range(0, len(encoded), 72)]
    return "=\r\n".join(lines)


ANDROID_PEOPLE = [
    ("Kovács Béla", "+36 30 123 4567"), ("Nagy Éva", "06 20 111 2222"), ("Tóth Ödön", "06 70 333 4444"),
    ("Szabó Ágnes", "+36 1 555 6666"), ("Horváth Győző", "06 30 777 8888"), ("Varga Ildikó", "06 20 999 0000"),
    ("Kiss Úrsula", "+36 30 246 8024"), ("Molnár Ünige", "06 70 135 7913"), ("Németh Őze", "06 1 864 2086"),
    ("Farkas Íván", "06 30 975 3197"), ("Balogh Zsófia Hajnalka Erzsébet", "06 20 102 0304"),
    ("Papp Ferenc", "+36 70 506 0708"),
]


def android_export_imports_whole_from_standard_input(work):
    """Android's contacts export: vCard 2.1, accented text as quoted-printable UTF-8 with soft line
    breaks, a note and Android's own lines left out; all 12 come in, read as vCard from standard
    input by its first line, without --format."""
    text = ""
    for name, phone in ANDROID_PEOPLE:
        family, given = name.split(" ", 1)
        text += "BEGIN:VCARD\r\nVERSION:2.1\r\n"
        if name.isascii():
            text += f"N:{family};{given};;;\r\nFN:{name}\r\n"
        else:
            text += (f"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:{quoted_printable(family)};{quoted_printable(given)};;;"
                     f"\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:{quoted_printable(name)}\r\n")
        text += (f"TEL;CELL:{phone}\r\nTEL;HOME:06 1 000 0000\r\n"
                 f"NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:{quoted_printable('Jegyzet: ' + name)}\r\n"
                 "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;=C3=A9;1;;;;;;;;;;;;;\r\nEND:VCARD\r\n")
    folder = folder_with(work, "f")
    lines = [i + 1 for i, line in enumerate(text.split("\r\n")) if line == "BEGIN:VCARD"]
    run(folder, "import", "-", stdin=text.encode()).expect(0, out="12\n", err="".join(
        f"line {line}: the mobile telephone '{phone}' taken, left out '06 1 000 0000'\n"
        for line, (_, phone) in zip(lines, ANDROID_PEOPLE)) + "left out of the cards: NOTE, X-ANDROID-CUSTOM\n")
    check_equal(read(os.path.join(folder, dt.DATA_FILE)),
                b"".join(composed(name, "", "", phone, 0) for name, phone in ANDROID_PEOPLE), "the records")
    # A byte order mark first, and a company's card: its name is its ORG.
    write(os.path.join(folder, "company.vcf"), "\ufeffBEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\n"
          "ORG:Példa Nyomda Kft.\r\nTEL:+36 1 234 5678\r\nEND:VCARD\r\n".encode())
    run(folder, "import", "company.vcf").expect(0, out="1\n", err="")


def what_is_no_vcard_is_refused(work):
    folder = folder_with(work, "f", dt.BASE)
    cases = [
        ("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=X-NONE:Kov\xe1cs\r\nTEL:1\r\nEND:VCARD\r\n",
         "line 1: FN is not text in the character set 'X-NONE', or that set is not known\n"),
        # Windows-1250 that says no CHARSET: the hint names what a vCard can say, not --encoding.
        ("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Kov\xe1cs\r\nTEL:1\r\nEND:VCARD\r\n",
         "line 1: the Név field is not valid UTF-8\nThe cards that are not valid UTF-8 read as Windows-1250: "
         "export them again as UTF-8, or say CHARSET=windows-1250 on their lines, as Outlook does.\n"),
        (dt.HEADER + "a,b,c,1,0\r\n", "line 1: not a vCard: BEGIN:VCARD expected\n"),
        ("", "line 1: no vCard in the input: BEGIN:VCARD expected\n"),
        ("BEGIN:VCARD\r\nFN:A\r\nTEL:1\r\n", "line 1: the card does not end: END:VCARD missing at the end of the input\n"),
        ("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", f"line 1: {dt.NAME_AND_PHONE}\n"),
    ]
    for text, message in cases:
        write(os.path.join(folder, "in.vcf"), text.encode("latin-1") if "\xe1" in text else text)
        run(folder, "import", "in.vcf").expect(1, out="", err=message, what=f"the import of {text[:40]!r}")
    # A line of 50 MB with no end, and a card of many megabytes of one property: seconds, not more.
    write(os.path.join(folder, "in.vcf"), b"A" * 50_000_000)
    started = time.monotonic()
    run(folder, "import", "in.vcf").expect(1, out="", err="line 1: not a vCard: BEGIN:VCARD expected\n")
    write(os.path.join(folder, "in.vcf"), b"BEGIN:VCARD\r\nFN:A\r\nTEL:1\r\nNOTE:" + b"n" * 50_000_000 +
          b"\r\nEND:VCARD\r\n")
    run(folder, "import", "in.vcf").expect(0, out="1\n", err="left out of the cards: NOTE\n")
    check(time.monotonic() - started < 60, "hostile input is read within seconds")
    check_equal(read(os.path.join(folder, dt.DATA_FILE)), dt.BASE + composed("A", "", "", "1", 0), "the records")


FIND_PEOPLE = [
    ("Kovács Béla", "Budapest", "Fő utca 1.", "06301234567", 1500),
    ("KOVACS ÁRPÁD", "Győr", "Kossuth tér 2", "96-123", -5),
    ("Nagy Ödön", "Szőny", "Kovácsműhely köz 3", "1", 0),
    ("Tóth Éva", "Érd", "Őz utca 4", "+36 20 555", 7),
]


def find_through_a_pipe(work):
    """Tab-separated under a header, numbers from 1; case and accents do not matter, either side;
    exit 1 when nothing is found; no text lists every record."""
    folder = folder_with(work, "f", b"".join(records_of(FIND_PEOPLE)) + bytes(rb.RECORD_SIZE))
    header = "#\tNév\tVáros\tUtca,hsz,emelet,ajtó\tTelefon\tFizetés\n"
    rows = {i + 1: "\t".join([str(i + 1), *p[:4], str(p[4])]) + "\n" for i, p in enumerate(FIND_PEOPLE)}
    rows[5] = "5\t\t\t\t\t0\n"
    cases = [
        ("kovacs", [1, 2, 3]), ("KOVÁCS", [1, 2, 3]), ("kovács béla", [1]), ("ÁRPÁD", [2]), ("arpad", [2]),
        ("ödön", [3]), ("odon", [3]), ("OZ UTCA", [4]), ("szony", [3]), ("gyor", [2]), ("érd", [4]),
        ("555", [4]), ("-123", [2]), ("+36", [4]), ("e\u0301va", [4]), ("", [1, 2, 3, 4, 5]),
        ("1500", []), ("zzz", []), ("ß", [2]),  # ß is ss folded
        # Words in any order and field; a telephone however written.
        (["Kovács", "Béla"], [1]), (["béla", "budapest"], [1]), ("Budapest\tFő", [1]), (["győr", "kovacs"], [2]),
        (["kovacs", "erd"], []), (["06", "30", "123", "4567"], [1]), ("+36 30 123 4567", [1]),
        ("(06 30) 123-45-67", [1]), ("0036301234567", [1]), ("06 20 555", [4]), ("+36 20 555", [4]), ("06 20 556", []),
    ]
    for text, found in cases:
        expected = header + "".join(rows[n] for n in found) if found else ""
        words = text if isinstance(text, list) else [text]
        run(folder, "find", "--", *words).expect(0 if found else 1, out=expected, err="", what=f"find {text!r}")
        run(folder, "find", "--file", dt.DATA_FILE, "--", *words).expect(0 if found else 1, out=expected, err="")
    run(folder, "find").expect(0, out=header + "".join(rows.values()), err="")
    run(folder, "find", b"Kov\xe1cs").expect(2, out="", err="the text to find is not valid UTF-8.\n")
    other = folder_with(work, "g")
    run(other, "find", "eva", os.path.join(folder, dt.DATA_FILE)).expect(0, out=header + rows[4], err="")
    run(other, "find", "x").expect(2, out="", err=f"adatok.dat (in {other}): File not found.\n")


def on_a_terminal(folder, columns, *args):
    """kovirda-data's standard output on a pseudo-terminal `columns` wide: its text and status."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    attributes = termios.tcgetattr(follower)
    attributes[1] &= ~termios.ONLCR  # the line ends as written
    termios.tcsetattr(follower, termios.TCSANOW, attributes)
    process = subprocess.Popen([dt.PROGRAM, *args], cwd=folder, stdout=follower, stderr=subprocess.PIPE)
    os.close(follower)
    text = b""
    while True:
        try:
            piece = os.read(leader, 65536)
        except OSError:  # the terminal closed: everything is read
            break
        if not piece:
            break
        text += piece
    os.close(leader)
    process.wait(timeout=60)
    return process.returncode, text.decode("utf-8")


def find_on_a_terminal(work):
    """Aligned columns under a header, no wider than the terminal: the widest of the name, city
    and address give way, cut with an ellipsis, the telephone never; numbers and salaries
    aligned right."""
    folder = folder_with(work, "f", b"".join(records_of(FIND_PEOPLE)))
    status, text = on_a_terminal(folder, 120, "find", "kovacs")
    check_equal(status, 0, "the status of find on a terminal")
    check_equal(text, (
        "#  Név           Város     Utca,hsz,emelet,ajtó  Telefon      Fizetés\n"
        "1  Kovács Béla   Budapest  Fő utca 1.            06301234567     1500\n"
        "2  KOVACS ÁRPÁD  Győr      Kossuth tér 2         96-123            -5\n"
        "3  Nagy Ödön     Szőny     Kovácsműhely köz 3    1                  0\n"), "find on a wide terminal")
    status, text = on_a_terminal(folder, 50, "find", "kovacs")
    # The telephone is never cut: the name, city and address give way.
    check_equal(text, (
        "#  Név      Város    Utca,hs  Telefon      Fizetés\n"
        "1  Kovács…  Budape…  Fő utc…  06301234567     1500\n"
        "2  KOVACS…  Győr     Kossut…  96-123            -5\n"
        "3  Nagy Ö…  Szőny    Kovács…  1                  0\n"), "find on a narrow terminal")
    for line in text.splitlines():
        check(len(line) <= 50, f"a line within 50 columns: {line!r}")
    status, text = on_a_terminal(folder, 80, "find", "nobody")
    check_equal((status, text), (1, ""), "find of nothing on a terminal")


SCENARIOS = {f.__name__: f for f in (
    vcf_export_is_read_back_by_vobject, vcards_written_by_vobject_are_imported,
    cards_as_phones_and_mail_programs_export_them, vcf_round_trip_gives_the_same_records,
    khard_lists_every_exported_card_and_its_cards_import_back,
    radicale_takes_every_card_and_a_re_export_updates_them, android_export_imports_whole_from_standard_input,
    what_is_no_vcard_is_refused, find_through_a_pipe, find_on_a_terminal)}


def main():
    dt.run_scenarios(SCENARIOS, "kovirda-contacts-test-")


if __name__ == "__main__":
    main()
