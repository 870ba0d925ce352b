"""Builds and reads "adatok.dat" records byte by byte, and says what the window should show for one.

A record is 212 bytes: four length-prefixed Windows-1250 texts (name, city, address, phone), a
little-endian signed 32-bit salary, a "filled" byte and three fill bytes.
"""

import struct

RECORD_SIZE = 212
# field name: (offset of the length byte, capacity in characters)
TEXT_FIELDS = {
    "name": (0, 50),
    "city": (51, 80),
    "address": (132, 50),
    "phone": (183, 20),
}
FIELD_ORDER = ("name", "city", "address", "phone")
SALARY_AT = 204
FILLED_AT = 208
FILL_AT = 209

# The five bytes Windows-1250 leaves undefined; the program shows them as the control characters
# of the same number, which Python's codec refuses, so they are handled here.
UNDEFINED_CP1250 = (0x81, 0x83, 0x88, 0x90, 0x98)


def decode_cp1250(data):
    return "".join(
        chr(b) if b in UNDEFINED_CP1250 else bytes([b]).decode("cp1250") for b in data
    )


def encode_cp1250(text):
    out = bytearray()
    for ch in text:
        if ord(ch) in UNDEFINED_CP1250:
            out.append(ord(ch))
        else:
            out += ch.encode("cp1250")
    return bytes(out)


def set_raw_field(record, field, length_byte, area):
    """Returns `record` with the field's length byte and the start of its area replaced."""
    at, capacity = TEXT_FIELDS[field]
    assert len(area) <= capacity
    data = bytearray(record)
    data[at] = length_byte
    data[at + 1 : at + 1 + len(area)] = area
    return bytes(data)


def compose(base=None, salary=None, filled=1, **texts):
    """The record the program composes from the edits: each given text overlays `base` (the
    buffer as it was), cut to the field's capacity; the area past the new length keeps what
    `base` held there. Texts not given keep base's bytes."""
    data = bytes(base) if base is not None else bytes(RECORD_SIZE)
    for field, text in texts.items():
        capacity = TEXT_FIELDS[field][1]
        encoded = encode_cp1250(text)[:capacity]
        data = set_raw_field(data, field, len(encoded), encoded)
    data = bytearray(data)
    if salary is not None:
        data[SALARY_AT : SALARY_AT + 4] = struct.pack("<i", salary)
    if filled is not None:
        data[FILLED_AT] = filled
    return bytes(data)


def shown_text(record, field):
    """What an edit shows for a stored text: the length byte (never past the field's area)
    picks the characters, and a zero byte among them ends the text."""
    at, capacity = TEXT_FIELDS[field]
    length = min(record[at], capacity)
    chars = record[at + 1 : at + 1 + length]
    return decode_cp1250(chars.split(b"\0", 1)[0])


def salary_of(record):
    return struct.unpack_from("<i", record, SALARY_AT)[0]


def shown(record):
    """The five edits' texts for a record, in the window's order (Edit1..Edit5)."""
    return tuple(shown_text(record, f) for f in FIELD_ORDER) + (str(salary_of(record)),)


EMPTY_FIELDS = ("", "", "", "", "")


def records_of(data):
    """Whole records in `data`; a stray tail shorter than a record is left out."""
    return [data[i : i + RECORD_SIZE] for i in range(0, len(data) - RECORD_SIZE + 1, RECORD_SIZE)]
