#!/usr/bin/python3
"""Writes one-page PDF files whose drawing is a very large number of small
filled rectangles in plain DeviceGray, between a line of text above and a
line below: each file is a few kilobytes, its content stream compressed and
repetitive.

  gray-fills-N.pdf    N filled 2 x 2 pt squares, 3 pt apart, each its own
                      path and fill

Usage: many-fills-pdfs.py OUT_DIR [N ...]   (default N: 20000 200000)
Then, for each format: /usr/bin/time -v build/tools/convert --threads 1
--format docx --out OUT OUT_DIR/gray-fills-N.pdf (elapsed time, peak memory).
"""
import os
import sys

from pdfwriter import one_page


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
            f.write(one_page(612, 792, fills(count)))


if __name__ == "__main__":
    main()
