#!/usr/bin/env python3
"""Writes the printer settings part of the spreadsheet and presentation
templates: a device-mode record for an A4 page in portrait, as office
programs store their page set-up. Run from the project root; the output is
committed, so this only needs running when the record changes."""
import struct
import sys

DM_ORIENTATION, DM_PAPERSIZE, DM_COPIES, DM_PRINTQUALITY = 0x1, 0x2, 0x100, 0x400
DMORIENT_PORTRAIT, DMPAPER_A4 = 1, 9
SPEC_VERSION, RECORD_SIZE = 0x0401, 220


def utf16_field(text, chars=32):
    data = text.encode("utf-16-le")[: (chars - 1) * 2]
    return data + b"\0" * (chars * 2 - len(data))


def device_mode():
    record = b"".join([
        utf16_field(""),                                      # device name: any printer
        struct.pack("<HHHHI", SPEC_VERSION, 0, RECORD_SIZE, 0,
                    DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY),
        struct.pack("<8h", DMORIENT_PORTRAIT, DMPAPER_A4, 0, 0, 100, 1, 0, 600),
        struct.pack("<5h", 0, 0, 0, 0, 0),                    # colour, duplex, y dpi, TrueType, collate
        utf16_field(""),                                      # form name
        struct.pack("<HIIIII", 0, 0, 0, 0, 0, 0),             # log pixels .. display frequency
        struct.pack("<8I", 0, 0, 0, 0, 0, 0, 0, 0),           # colour matching .. panning
    ])
    assert len(record) == RECORD_SIZE, len(record)
    return record


if __name__ == "__main__":
    for path in sys.argv[1:] or ["Resource/XlsxRes/xl/printerSettings/printerSettings1.bin"]:
        with open(path, "wb") as out:
            out.write(device_mode())
