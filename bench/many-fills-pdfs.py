#!/usr/bin/python3
"""Writes one-page PDF files whose drawing is a very large number of small
filled rectangles in plain DeviceGray, between a line of text above and a
line below, for bench/many-fills-bench.sh: each file is a few kilobytes,
its content stream compressed and repetitive.

  gray-fills-N.pdf    N filled 2 x 2 pt squares, 3 pt apart, each its own
                      path and fill

Usage: many-fills-pdfs.py OUT_DIR [N ...]   (default N: 20000 200000)
"""
import os
import sys
import zlib


def stream(data):
    packed = zlib.compress(data, 9)
    return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(packed) + packed + b"\nendstream"


def pdf(objects):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def fills(count):
    parts = [b"BT /F1 14 Tf 0 g 50 770 Td (Text before the drawing) Tj ET\n", b"0.5 g\n"]
    for i in range(count):
        x = 20 + (i % 190) * 3
        y = 20 + (i // 190) % 245 * 3
        parts.append(b"%d %d 2 2 re f\n" % (x, y))
    parts.append(b"BT /F1 14 Tf 0 g 50 8 Td (Text after the drawing) Tj ET\n")
    return b"".join(parts)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    counts = [int(n) for n in sys.argv[2:]] or [20000, 200000]
    os.makedirs(out, exist_ok=True)
    for count in counts:
        with open(os.path.join(out, "gray-fills-%d.pdf" % count), "wb") as f:
            f.write(pdf([
                b"<< /Type /Catalog /Pages 2 0 R >>",
                b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                b" /Resources << /Font << /F1 5 0 R >> >> >>",
                stream(fills(count)),
                b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            ]))


if __name__ == "__main__":
    main()
