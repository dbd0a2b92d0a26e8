#!/usr/bin/env python3
"""Writes files of a few kilobytes that ask for much: many lines of text,
huge pictures, forms nested deep and clips nested deep, for timing what they
cost against their size (bench/small-hostile-bench.sh).

Usage: small-hostile-pdfs.py KIND OUT.pdf

KIND is one of:
  lines      8 pages of 190000 lines of text, a word of a letter each, the
             pages sharing one compressed content stream (2.4 KB)
  rasters    a page of 8 pictures of 20000 x 20000 colour samples, each
             compressed twice over (18 KB)
  forms      a page of 40 annotations whose appearances are a form drawing
             the next one twice, 16 deep
  clips      a page of 3000 clips nested, each a star of 32 points over the
             page, then a fill of the page and a line of text
"""
import math
import sys
import zlib

from pdfwriter import Pdf, flate_stream, stream as stream_of

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def twice_compressed(size, chunk=1 << 24):
    """`size` zero bytes compressed, then compressed again."""
    packer = zlib.compressobj(9)
    zero = bytes(chunk)
    pieces = []
    left = size
    while left > 0:
        pieces.append(packer.compress(zero[:min(left, chunk)]))
        left -= chunk
    pieces.append(packer.flush())
    return zlib.compress(b"".join(pieces), 9)


def finish(pdf, catalog, pages, kids, out):
    pdf.set(pages, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids)))
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.write(out, catalog)


def page(pdf, pages, font, contents, extra=b""):
    return pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                   b"/Resources << /Font << /F1 %d 0 R >> %s>> >>" % (pages, contents, font, extra))


def lines(out):
    pdf = Pdf()
    catalog, pages = pdf.reserve(), pdf.reserve()
    font = pdf.add(FONT)
    text = b"BT /F1 1 Tf 0.004 TL 36 780 Td\n" + b"(a) Tj T*\n" * 190000 + b"ET\n"
    contents = pdf.add(flate_stream(b"", text))
    kids = [page(pdf, pages, font, contents) for _ in range(8)]
    finish(pdf, catalog, pages, kids, out)


def rasters(out):
    pdf = Pdf()
    catalog, pages = pdf.reserve(), pdf.reserve()
    font = pdf.add(FONT)
    side = 20000
    data = twice_compressed(side * side * 3)
    names, draws = b"", b""
    for number in range(8):
        picture = pdf.add(stream_of(data, b"/Filter [/FlateDecode /FlateDecode] ",
                                    b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                                    b"/ColorSpace /DeviceRGB /BitsPerComponent 8 " % (side, side)))
        names += b"/Im%d %d 0 R " % (number, picture)
        draws += b"q 540 0 0 700 36 40 cm /Im%d Do Q\n" % number
    contents = pdf.add(flate_stream(b"", b"BT /F1 14 Tf 72 760 Td (A page of huge pictures) Tj ET\n" + draws +
                                    b"BT /F1 14 Tf 72 20 Td (After the pictures) Tj ET\n"))
    kid = page(pdf, pages, font, contents, b"/XObject << " + names + b">> ")
    finish(pdf, catalog, pages, [kid], out)


def forms(out):
    pdf = Pdf()
    catalog, pages = pdf.reserve(), pdf.reserve()
    font = pdf.add(FONT)
    depth = 16
    inner = pdf.add(stream_of(b"0 0 1 rg 0 0 10 10 re f", b"",
                              b"/Type /XObject /Subtype /Form /BBox [0 0 20 20] "))
    for _ in range(depth - 1):
        inner = pdf.add(stream_of(b"q 0.5 0 0 0.5 0 0 cm /F Do Q q 0.5 0 0 0.5 10 10 cm /F Do Q", b"",
                                  b"/Type /XObject /Subtype /Form /BBox [0 0 20 20] "
                                  b"/Resources << /XObject << /F %d 0 R >> >> " % inner))
    annots = []
    for k in range(40):
        x, y = 40 + (k % 8) * 65, 100 + (k // 8) * 120
        annots.append(pdf.add(b"<< /Type /Annot /Subtype /Square /Rect [%d %d %d %d] /F 4 /AP << /N %d 0 R >> >>"
                              % (x, y, x + 60, y + 60, inner)))
    contents = pdf.add(flate_stream(b"", b"BT /F1 14 Tf 72 760 Td (A page of forty annotations) Tj ET\n"))
    kid = pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                  b"/Resources << /Font << /F1 %d 0 R >> >> /Annots [%s] >>"
                  % (pages, contents, font, b" ".join(b"%d 0 R" % a for a in annots)))
    finish(pdf, catalog, pages, [kid], out)


def star(points, turn):
    """A star of `points` points over the page, turned by `turn` radians:
    its edges each cross hundreds of rows."""
    corners = []
    for k in range(2 * points):
        radius = 380 if k % 2 == 0 else 120
        angle = turn + math.pi * k / points
        corners.append((306 + radius * math.cos(angle), 396 + radius * math.sin(angle)))
    return (b"%.2f %.2f m " % corners[0] + b"".join(b"%.2f %.2f l " % c for c in corners[1:]) + b"h")


def clips(out):
    pdf = Pdf()
    catalog, pages = pdf.reserve(), pdf.reserve()
    font = pdf.add(FONT)
    nested = (b"q " + star(32, 0.0) + b" W n\n") * 3000
    text = (b"BT /F1 14 Tf 72 760 Td (A page of three thousand clips) Tj ET\n" + nested +
            b"0 0 1 rg 0 0 612 792 re f\n" + b"Q\n" * 3000 +
            b"BT /F1 14 Tf 72 40 Td (After the clips) Tj ET\n")
    contents = pdf.add(flate_stream(b"", text))
    finish(pdf, catalog, pages, [page(pdf, pages, font, contents)], out)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    kinds = {"lines": lines, "rasters": rasters, "forms": forms, "clips": clips}
    if sys.argv[1] not in kinds:
        raise SystemExit("unknown kind: %s" % sys.argv[1])
    kinds[sys.argv[1]](sys.argv[2])


if __name__ == "__main__":
    main()
