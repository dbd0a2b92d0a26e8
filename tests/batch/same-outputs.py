#!/usr/bin/python3
"""Compares two output folders file by file and prints every difference.

Plain files must be byte-identical. ZIP packages must be byte-identical except
for the DOS modification time and date of each entry (they record when the
package was written); the one package with a random identifier (EPUB's
"urn:uuid:") is compared entry by entry, names and order and contents, with
that identifier masked. Exit status 0 when the folders hold the same, 1 when
not, 2 on a usage error.
"""
import os
import re
import struct
import sys
import zipfile

UUID = re.compile(rb"urn:uuid:[0-9a-fA-F-]{36}")


def without_zip_times(data):
    """The package's bytes with every entry's DOS time and date zeroed."""
    out = bytearray(data)
    end = data.rfind(b"PK\x05\x06")
    if end < 0:
        return bytes(out)
    count, size, start = struct.unpack_from("<HII", data, end + 10)
    pos = start
    for _ in range(count):
        if data[pos:pos + 4] != b"PK\x01\x02":
            break
        out[pos + 12:pos + 16] = b"\0\0\0\0"
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, pos + 28)
        local = struct.unpack_from("<I", data, pos + 42)[0]
        if data[local:local + 4] == b"PK\x03\x04":
            out[local + 10:local + 14] = b"\0\0\0\0"
        pos += 46 + name_len + extra_len + comment_len
    return bytes(out)


def zip_entries(path):
    with zipfile.ZipFile(path) as package:
        return [(info.filename, UUID.sub(b"urn:uuid:*", package.read(info))) for info in package.infolist()]


def compare_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        da, db = fa.read(), fb.read()
    if da == db:
        return None
    if not (da.startswith(b"PK\x03\x04") and db.startswith(b"PK\x03\x04")):
        return "bytes differ"
    if without_zip_times(da) == without_zip_times(db):
        return None
    if UUID.search(da) or a.endswith(".epub"):
        ea, eb = zip_entries(a), zip_entries(b)
        if [n for n, _ in ea] != [n for n, _ in eb]:
            return "package entries differ"
        for (name, ca), (_, cb) in zip(ea, eb):
            if ca != cb:
                return "package entry %s differs" % name
        return None
    return "package bytes differ beyond entry times"


def main(argv):
    if len(argv) != 3:
        print("usage: same-outputs.py FOLDER_A FOLDER_B", file=sys.stderr)
        return 2
    left, right = argv[1], argv[2]
    files = set()
    for root in (left, right):
        for folder, _, names in os.walk(root):
            for name in names:
                files.add(os.path.relpath(os.path.join(folder, name), root))
    problems = 0
    for rel in sorted(files):
        a, b = os.path.join(left, rel), os.path.join(right, rel)
        if not os.path.isfile(a) or not os.path.isfile(b):
            print("%s: only in one folder" % rel)
            problems += 1
            continue
        why = compare_file(a, b)
        if why:
            print("%s: %s" % (rel, why))
            problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
