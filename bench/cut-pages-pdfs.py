#!/usr/bin/env python3
"""Writes files of 16 pages, each cut by the drawing bound or by its clock,
for timing many cut pages converting at once (bench/cut-pages-bench.sh).
Every page shows a line of text first, then its heavy drawing, then lines
of text drawn after it ("late" text, which the pass after the cut reads).

Usage: cut-pages-pdfs.py KIND OUT.pdf [PAGES]

KIND is one of:
  walk      random-walk paths of 180000 steps of up to 20 points each,
            filled and stroked (B), sixteen of them: the bound cuts the page
  fills     many small filled squares (a scatter plot of 2 million)
  pictures  a picture of 512 x 512 samples drawn small 4000 times, then a
            random walk filled and stroked
  clock     60 million saves and restores of the graphics state, which the
            units price low: the page's clock cuts it
  mixed     the four kinds above in turn
"""
import random
import sys
import zlib

from pdfwriter import Pdf, flate_stream, stream as stream_of

LATE_LINES = 240


def late_text(number):
    """Lines of text drawn after the heavy part."""
    lines = b"".join(b"(Late line %d of page %d, after the drawing) Tj T*\n" % (i, number)
                     for i in range(LATE_LINES))
    return b"BT /F1 3 Tf 3.2 TL 40 770 Td\n" + lines + b"ET\n"


def walk(rng, steps, stride):
    x, y = 300.0, 400.0
    out = [b"%.2f %.2f m\n" % (x, y)]
    for _ in range(steps):
        x = min(580.0, max(30.0, x + rng.uniform(-stride, stride)))
        y = min(760.0, max(30.0, y + rng.uniform(-stride, stride)))
        out.append(b"%.2f %.2f l\n" % (x, y))
    return b"".join(out)


def walks(rng, paths, steps=180000, stride=20):
    """Paths of `steps` steps of up to `stride` points each way, each filled
    and stroked: a fill of edges that each cross many rows, crossing each
    other."""
    return b"".join(b"%.2f %.2f %.2f rg 0 0 0 RG 0.5 w\n" % (rng.random(), rng.random(), rng.random()) +
                    walk(rng, steps, stride) + b"B\n" for _ in range(paths))


def heavy(kind, rng):
    """The page's drawing and whether it draws the picture."""
    if kind == "walk":
        return walks(rng, 16)
    if kind == "fills":
        return b"0 0 1 rg\n" + b"".join(b"%.2f %.2f 2 2 re f\n" % (30 + rng.random() * 550, 30 + rng.random() * 730)
                                        for _ in range(2000000))
    if kind == "pictures":
        draws = b"".join(b"q 20 0 0 20 %.1f %.1f cm /Im Do Q\n" % (30 + rng.random() * 550, 30 + rng.random() * 730)
                         for _ in range(4000))
        return draws + walks(rng, 12)
    if kind == "clock":
        return Repeated(b"q Q\n" * 1000000, 60)
    raise SystemExit("unknown kind: %s" % kind)


class Repeated:
    """`chunk` `times` over, compressed without being held whole."""

    def __init__(self, chunk, times):
        self.chunk, self.times = chunk, times


def compressed(pieces):
    packer = zlib.compressobj(9)
    out = []
    for piece in pieces:
        if isinstance(piece, Repeated):
            out.extend(packer.compress(piece.chunk) for _ in range(piece.times))
        else:
            out.append(packer.compress(piece))
    out.append(packer.flush())
    return b"".join(out)


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    kind, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) == 4 else 16
    kinds = ["walk", "fills", "pictures", "clock"] if kind == "mixed" else [kind]
    pdf = Pdf()
    catalog, pages = pdf.reserve(), pdf.reserve()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    samples = bytes(((x ^ y) * 7 + x * y) & 255 for y in range(512) for x in range(512))
    picture = pdf.add(flate_stream(b"/Type /XObject /Subtype /Image /Width 512 /Height 512 "
                                   b"/ColorSpace /DeviceGray /BitsPerComponent 8", samples))
    # Each kind's drawing is one stream, which every page of the kind draws
    # between texts of its own: the library reads it anew for each page.
    drawings = {}
    kids = []
    for number in range(1, count + 1):
        page_kind = kinds[(number - 1) % len(kinds)]
        if page_kind not in drawings:
            drawings[page_kind] = pdf.add(stream_of(compressed([heavy(page_kind, random.Random(number))]),
                                                    b"/Filter /FlateDecode "))
        before = pdf.add(flate_stream(b"", b"BT /F1 14 Tf 72 775 Td (Page %d before the drawing) Tj ET\nq\n" % number))
        after = pdf.add(flate_stream(b"", b"\nQ\n" + late_text(number)))
        kids.append(pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents [%d 0 R %d 0 R %d 0 R] "
                            b"/Resources << /Font << /F1 %d 0 R >> /XObject << /Im %d 0 R >> >> >>"
                            % (pages, before, drawings[page_kind], after, font, picture)))
    pdf.set(pages, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (count, b" ".join(b"%d 0 R" % k for k in kids)))
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.write(out, catalog)


if __name__ == "__main__":
    main()
