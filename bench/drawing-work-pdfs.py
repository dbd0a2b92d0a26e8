#!/usr/bin/env python3
"""Writes one-page PDFs of a few kilobytes whose drawing a file's numbers
make long, for the benchmarks of the drawing bound and the cancel. Each page
shows "Before the drawing" first and "After the drawing" last.

Usage: drawing-work-pdfs.py KIND OUT.pdf

KIND is one of:
  mesh-T[xN]     a mesh shading of type T (4, 5, 6 or 7) of N triangles,
                 rows or patches (8 million by default, 8M or 64K style
                 suffixes allowed), its data compressed twice
  clipped-mesh-T[xN]  the same, clipped to a hundredth of a point
  knockout[-D]   knockout transparency groups nested D deep (8 by default),
                 each drawing the next twice, the last 500 small fills
  type3-sizes    a Type 3 glyph whose procedure draws forms 12 deep (each the
                 next twice), shown at 60 sizes from 10 to 600 points
  pattern-cells  a tiling pattern of a hundredth of a point over the page
"""
import sys
import zlib

from pdfwriter import Pdf, entries_stream


def twice_compressed(data):
    return zlib.compress(zlib.compress(data, 9), 9)


def page(pdf, drawing, resources=b"", fonts=b""):
    """A letter page drawing `drawing` between its two texts, with `fonts`
    beside its own and `resources`."""
    catalog, pages = pdf.reserve(), pdf.reserve()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    content = pdf.add(entries_stream(b"BT /F1 12 Tf 72 740 Td (Before the drawing) Tj ET\n" + drawing +
                                     b"\nBT /F1 12 Tf 72 40 Td (After the drawing) Tj ET\n"))
    page = pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                   b"/Resources << /Font << /F1 %d 0 R %s >> %s >> >>" % (pages, content, font, fonts, resources))
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.set(pages, b"<< /Type /Pages /Count 1 /Kids [%d 0 R] >>" % page)
    return catalog


def count_of(text, default):
    if not text:
        return default
    scale = {"K": 1024, "M": 1024 * 1024}.get(text[-1].upper(), 1)
    return int(text.rstrip("KkMm")) * scale


def mesh_data(kind, count):
    """Eight bits a flag, a coordinate and a grey component; coordinates
    decode onto the page's width and height."""
    if kind == 4:
        # A first triangle, then each vertex a triangle more along a strip
        # going round the corners of a square: each half the square.
        first = bytes([0, 10, 10, 0, 0, 90, 10, 128, 0, 10, 90, 255])
        strip = bytes([1, 90, 90, 64, 1, 10, 10, 192, 1, 90, 10, 32, 1, 10, 90, 160]) * ((count + 3) // 4)
        return first + strip
    if kind == 5:
        # Rows of two vertices, low and high in turn: each row after the
        # first a quadrangle of the whole square.
        return bytes([10, 10, 0, 90, 10, 255, 10, 90, 128, 90, 90, 64]) * ((count + 2) // 2)
    points = 12 if kind == 6 else 16
    coordinates = bytes((10 + (i * 7) % 40) for i in range(2 * points))
    return (bytes([0]) + coordinates + bytes([0, 85, 170, 255])) * count


def mesh(pdf, kind, count, clip=b""):
    data = twice_compressed(mesh_data(kind, count))
    rows = b"/VerticesPerRow 2 " if kind == 5 else b"/BitsPerFlag 8 "
    shading = pdf.add(entries_stream(data, b"/ShadingType %d /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                           b"/BitsPerComponent 8 %s/Decode [0 612 0 792 0 1] "
                                           b"/Filter [/FlateDecode /FlateDecode]" % (kind, rows)))
    return page(pdf, b"q " + clip + b"/Sh sh Q", b"/Shading << /Sh %d 0 R >>" % shading)


def knockout(pdf, depth, fills=500):
    leaf = b"".join(b"%.2f g %d %d 20 20 re f\n" % (i / fills, 40 + (i % 25) * 20, 100 + (i // 25) * 30)
                    for i in range(fills))
    group = b"/Group << /S /Transparency /K true >> "
    below = pdf.add(entries_stream(leaf, b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + group))
    for _ in range(depth - 1):
        below = pdf.add(entries_stream(b"q /Fm Do Q q /Fm Do Q\n",
                                       b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + group +
                                       b"/Resources << /XObject << /Fm %d 0 R >> >>" % below))
    return page(pdf, b"q /Fm Do Q", b"/XObject << /Fm %d 0 R >>" % below)


def type3_sizes(pdf, depth=12, sizes=60):
    below = pdf.add(entries_stream(b"0 0 1000 1000 re f\n", b"/Type /XObject /Subtype /Form /BBox [0 0 1000 1000]"))
    for _ in range(depth - 1):
        below = pdf.add(entries_stream(b"q /Fm Do Q q /Fm Do Q\n",
                                       b"/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] "
                                       b"/Resources << /XObject << /Fm %d 0 R >> >>" % below))
    proc = pdf.add(entries_stream(b"1000 0 0 0 1000 1000 d1\nq /Fm Do Q\n"))
    font = pdf.add(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   b"/CharProcs << /a %d 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                   b"/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /XObject << /Fm %d 0 R >> >> >>"
                   % (proc, below))
    drawing = b"".join(b"BT /T3 %d Tf 0 0 Td (a) Tj ET\n" % (10 * (i + 1)) for i in range(sizes))
    return page(pdf, drawing, fonts=b"/T3 %d 0 R" % font)


def pattern_cells(pdf):
    cell = pdf.add(entries_stream(b"0 0 0.005 0.005 re f\n",
                                  b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                  b"/BBox [0 0 0.01 0.01] /XStep 0.01 /YStep 0.01"))
    return page(pdf, b"q /Pattern cs /P scn 0 0 612 792 re f Q", b"/Pattern << /P %d 0 R >>" % cell)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    kind, out = sys.argv[1], sys.argv[2]
    pdf = Pdf()
    clipped = kind.startswith("clipped-")
    kind = kind[len("clipped-"):] if clipped else kind
    name, _, argument = kind.partition("x") if kind.startswith("mesh-") else kind.partition("-")
    if name.startswith("mesh-") and name[5:] in ("4", "5", "6", "7"):
        root = mesh(pdf, int(name[5:]), count_of(argument, 8 * 1024 * 1024),
                    b"300 400 0.01 0.01 re W n " if clipped else b"")
    elif name == "knockout":
        root = knockout(pdf, int(argument or 8))
    elif kind == "type3-sizes":
        root = type3_sizes(pdf)
    elif kind == "pattern-cells":
        root = pattern_cells(pdf)
    else:
        sys.exit(__doc__)
    pdf.write(out, root)


if __name__ == "__main__":
    main()
