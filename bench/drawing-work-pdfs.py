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
  stroke-JOIN[-N]  one stroke of N segments (200000 by default) 10000
                 points wide, a zigzag over the page, with round or miter
                 joins (JOIN: round, miter): one call of the library
  dash-wide      a horizontal line across the page 1000000 points wide,
                 dashed a hundredth of a point on and off
  dash-A-L-W-D[-round][-pP]  a dashed line of length L points (1e6 style
                 allowed) W points wide through the page's middle, dashed by
                 the array A (its numbers joined by _: 1_1, 0.01_0.01, 0_1),
                 horizontal, vertical or diagonal (D: h, v, d), with round
                 caps when -round, its phase P
  oc-graph[-D]   marked content (/OC /oc1 BDC ... EMC) whose membership
                 dictionary lists the one before it twice, D deep (40 by
                 default), the first listing a group that is on
  separation-shadings[-N]  N mesh shadings (4 by default) over the page in
                 a Separation colour space whose tint transform is a
                 calculator function of 1 MB of program, each of their 256
                 triangles' vertices of a tint of its own
"""
import sys
import zlib

from pdfwriter import Pdf, entries_stream


def twice_compressed(data):
    return zlib.compress(zlib.compress(data, 9), 9)


def page(pdf, drawing, resources=b"", fonts=b"", catalog_entries=b""):
    """A letter page drawing `drawing` between its two texts, with `fonts`
    beside its own and `resources`; the catalog holds `catalog_entries`
    besides its pages."""
    catalog, pages = pdf.reserve(), pdf.reserve()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    content = pdf.add(entries_stream(b"BT /F1 12 Tf 72 740 Td (Before the drawing) Tj ET\n" + drawing +
                                     b"\nBT /F1 12 Tf 72 40 Td (After the drawing) Tj ET\n"))
    page = pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                   b"/Resources << /Font << /F1 %d 0 R %s >> %s >> >>" % (pages, content, font, fonts, resources))
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R %s>>" % (pages, catalog_entries))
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


def wide_stroke(pdf, join, segments):
    # A zigzag of short steps across the page and back, each joined to the
    # next: the library outlines every join of the 10000-point pen.
    steps = []
    for i in range(segments):
        x = 50 + (i % 1000) * 0.5
        y = 100 + (i // 1000) * 3 + (i % 2) * 2
        steps.append(b"%.1f %.1f l" % (x, y))
    body = b"%d j 10000 w 0 0 1 RG 50 100 m\n" % join + b"\n".join(steps) + b"\nS"
    return page(pdf, b"q " + body + b" Q")


def dash_wide(pdf):
    return page(pdf, b"q [0.01 0.01] 0 d 1000000 w 0 0 1 RG 0 396 m 612 396 l S Q")


def dash_line(pdf, spec):
    parts = spec.split("-")
    array = parts[1].replace("_", " ").encode()
    length, width, direction = float(parts[2]), float(parts[3]), parts[4]
    cap = b"1 J " if "round" in parts[5:] else b""
    phase = next((p[1:] for p in parts[5:] if p.startswith("p")), "0").encode()
    dx, dy = {"h": (1, 0), "v": (0, 1), "d": (0.7071, 0.7071)}[direction]
    half = length / 2
    line = b"%.2f %.2f m %.2f %.2f l S" % (306 - dx * half, 396 - dy * half, 306 + dx * half, 396 + dy * half)
    return page(pdf, b"q [%s] %s d %s%.0f w 0 0 1 RG %s Q" % (array, phase, cap, width, line))


def oc_graph(pdf, depth):
    group = pdf.add(b"<< /Type /OCG /Name (Layer) >>")
    member = pdf.add(b"<< /Type /OCMD /OCGs [%d 0 R] /P /AllOn >>" % group)
    for _ in range(depth - 1):
        member = pdf.add(b"<< /Type /OCMD /OCGs [%d 0 R %d 0 R] /P /AllOn >>" % (member, member))
    properties = b"/Properties << /oc1 %d 0 R >>" % member
    catalog = b"/OCProperties << /OCGs [%d 0 R] /D << /ON [%d 0 R] /Order [%d 0 R] >> >> " % (group, group, group)
    return page(pdf, b"/OC /oc1 BDC 0 0 1 rg 100 300 400 200 re f EMC", properties, catalog_entries=catalog)


def separation_shadings(pdf, count, triangles=256):
    # Nearly the most program text the engine loads (1 MB): pairs that push
    # a number and pop it again, then the tint copied to three components.
    program = b"{ " + b"1 pop " * 174000 + b"dup dup }"
    tint = pdf.add(entries_stream(twice_compressed(program), b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] "
                                                             b"/Filter [/FlateDecode /FlateDecode]"))
    space = b"[/Separation /Ink /DeviceRGB %d 0 R]" % tint
    # A strip of triangles over the page, each vertex a tint of its own.
    data = bytes([0, 0, 0, 0, 0, 0, 255, 1])
    for i in range(triangles):
        data += bytes([1, (i * 7) % 256, 255 if i % 2 else 0, (i + 2) % 256])
    shadings, drawing = [], b""
    for i in range(count):
        shading = pdf.add(entries_stream(data, b"/ShadingType 4 /ColorSpace %s /BitsPerCoordinate 8 "
                                               b"/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 612 0 792 0 1]"
                                               % space))
        shadings.append(b"/Sh%d %d 0 R" % (i, shading))
        drawing += b"q /Sh%d sh Q\n" % i
    return page(pdf, drawing, b"/Shading << %s >>" % b" ".join(shadings))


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
    elif name == "stroke" and argument.partition("-")[0] in ("round", "miter"):
        join, _, segments = argument.partition("-")
        root = wide_stroke(pdf, 1 if join == "round" else 0, int(segments or 200000))
    elif kind == "dash-wide":
        root = dash_wide(pdf)
    elif kind.startswith("dash-"):
        root = dash_line(pdf, kind)
    elif name == "oc" and argument.startswith("graph"):
        root = oc_graph(pdf, int(argument[len("graph-"):] or 40))
    elif kind.startswith("separation-shadings"):
        root = separation_shadings(pdf, int(kind[len("separation-shadings-"):] or 4))
    else:
        sys.exit(__doc__)
    pdf.write(out, root)


if __name__ == "__main__":
    main()
