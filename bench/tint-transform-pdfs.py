#!/usr/bin/python3
"""Writes one-page PDF files whose drawing is painted in a Separation colour
whose tint transform is a calculator (Type 4) program of nearly the most
text the engine loads (1 MB): every conversion of a colour through it runs
the whole program. Each page starts with a line of text in DeviceGray.

  tint-fills-N.pdf     N small filled squares of one such colour
  tint-text-N.pdf      N words of text in that colour, each a text object
  tint-shading-N.pdf   N small axial shadings in that colour space
  tint-strokes-N.pdf   N short stroked lines of that colour
  tint-shading-area-N.pdf  N axial shadings of 28 points square (20 by 25
                       of them over the page, again and again), each in a
                       Separation whose transform is a program of 1,000
                       operators: the library converts every pixel of a
                       shading in such a space through the transform, where
                       each drawing is priced at its function's 256 entries

Usage: tint-transform-pdfs.py OUT_DIR [N ...]   (default N: 20000 200000)
"""
import os
import sys

from pdfwriter import FONT, flate_stream, pdf

# Pairs that push a number and pop it again: the program's text, just under
# the 1 MB the engine loads.
PROGRAM_BYTES = 1024 * 1024 - 64


def program():
    pairs = (PROGRAM_BYTES - 16) // 6
    return b"{ " + b"1 pop " * pairs + b"dup dup }"


# A program of 1,000 operators, whose evaluations at the 256 entries of 2,000
# shadings' functions stay within a page's drawing bound.
SHORT_PROGRAM = b"{ " + b"1 pop " * 500 + b"dup dup }"


SHADING = (b"<< /ShadingType 2 /ColorSpace 6 0 R /Coords [0 0 4 0]"
           b" /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>")
# The same over a box of its own, 4 by 28 in its space: a drawing is priced
# at the area it paints, not at the page's.
BOXED_SHADING = (b"<< /ShadingType 2 /ColorSpace 6 0 R /Coords [0 0 4 0] /BBox [0 0 4 28]"
                 b" /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>")


def page(content, program_text=None, shading=SHADING):
    """Objects: 1 catalog, 2 pages, 3 page, 4 content, 5 font, 6 the
    Separation colour space, 7 its tint transform, 8 a shading in it."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> /ColorSpace << /CS0 6 0 R >> /Shading << /Sh0 8 0 R >> >> >>",
        flate_stream(b"", content),
        FONT,
        b"[/Separation /Spot /DeviceRGB 7 0 R]",
        flate_stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", program_text or program()),
        shading,
    ], version=b"1.4")


HEADER = b"BT /F1 14 Tf 0 g 50 760 Td (Tinted page, text before the drawing) Tj ET\n"


def grid(count, each):
    """`each(x, y)` at count places over the page, 3 pt apart."""
    parts = []
    for i in range(count):
        x = 20 + (i % 190) * 3
        y = 20 + (i // 190) % 240 * 3
        parts.append(each(x, y))
    return b"".join(parts)


def fills(count):
    return HEADER + b"/CS0 cs 0.5 scn\n" + grid(count, lambda x, y: b"%d %d 2 2 re f\n" % (x, y))


def strokes(count):
    return HEADER + b"/CS0 CS 0.5 SCN\n" + grid(count, lambda x, y: b"%d %d m %d %d l S\n" % (x, y, x + 2, y))


def texts(count):
    return HEADER + grid(count, lambda x, y: b"BT /F1 2 Tf /CS0 cs 0.5 scn 1 0 0 1 %d %d Tm (a) Tj ET\n" % (x, y))


def shadings(count):
    return HEADER + grid(count, lambda x, y: b"q 1 0 0 1 %d %d cm 0 0 2 2 re W n /Sh0 sh Q\n" % (x, y))


def shading_areas(count):
    """Shadings of 28 points square, 20 to a row and 25 rows, down the page
    and over it again."""
    parts = [HEADER]
    for i in range(count):
        x = 16 + (i % 20) * 29
        y = 20 + (i // 20) % 25 * 29
        parts.append(b"q 1 0 0 1 %d %d cm 0 0 28 28 re W n 7 0 0 1 0 0 cm /Sh0 sh Q\n" % (x, y))
    return b"".join(parts)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    counts = [int(n) for n in sys.argv[2:]] or [20000, 200000]
    os.makedirs(out, exist_ok=True)
    for count in counts:
        for name, content in (("fills", fills), ("text", texts), ("shading", shadings), ("strokes", strokes)):
            with open(os.path.join(out, "tint-%s-%d.pdf" % (name, count)), "wb") as f:
                f.write(page(content(count)))
        with open(os.path.join(out, "tint-shading-area-%d.pdf" % count), "wb") as f:
            f.write(page(shading_areas(count), SHORT_PROGRAM, BOXED_SHADING))


if __name__ == "__main__":
    main()
