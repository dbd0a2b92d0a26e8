#!/usr/bin/env python3
"""Writes one-page PDFs whose drawing work is of one kind, for measuring what
each kind of drawing costs (DrawWork's units against seconds) and for timing
heavy healthy pages whole.

Usage: draw-work-pdfs.py KIND N OUT.pdf

Each page says "Before the drawing" above its drawing and "After the drawing"
below it, drawn after it in the content. KIND is one of:
  scatter-dot     a scatter plot of N points, each a zero-length stroke with
                  round caps (x y m x y l S)
  scatter-rect    N points, each a small filled square (x y w h re f)
  scatter-box     N squares of 6 points, each filled (x y w h re f)
  scatter-circle  N points, each a circle of four curves, filled
  scatter-form    N points, each a marker form drawn where it stands
                  (q 1 0 0 1 x y cm /M Do Q)
  scatter-line    N short lines, each stroked on its own (x y m x y l S)
  scatter-triangle  N small triangles, each filled
  scatter-polygon N small polygons of ten sides, each filled
  scatter-clip    N small rectangles, each a clip with nothing drawn in it
                  (q x y w h re W n Q)
  walk            one stroke of N short steps, a random walk over the page
  save-restore    N pairs of q and Q: the cheapest operators, no drawing
  numbers         N numbers of six digits set as N/6 matrices (cm) between q
                  and Q: the interpreter's reading of numbers
  comments        N bytes of comment lines: bytes the lexer only skips
  glyphs          N glyphs shown, in lines of a hundred
  segments        one filled path of N line segments, a zigzag across the page
  fills           N fills of the whole page
  forms           N draws of an empty form
  pictures        one picture of N samples (gray, uncompressed), drawn once
  marked          marked content nested N deep (/OC /L BDC), a word shown at
                  every tenth of the depth
  jpeg-claim      a JPEG of 16 x 16 samples whose header claims N x N
                  (65500 at most), drawn over 100 points square
  shadings        N axial shadings, each over the page within a clip of most
                  of it, in a separation colour space
  wide-round      one stroke of N short steps, a random walk, 10000 points
                  wide, round joins
  wide-miter      the same with miter joins
  wide-dash       one horizontal dashed line N points wide, dashes of a
                  point, 200000 points long across the page
  knockout-page   a knockout group over the page, N small squares in it
  mask-form       a form shrunk by its matrix drawn N times, each drawing a
                  2 x 2 picture whose soft mask has 16000 x 2000 samples
  shade-T[+FLAG...]  N shadings of type T (1 to 7) in DeviceRGB, 14 words
                  shown between them; each over most of the page unless
                  FLAGS say otherwise:
                    extend      /Extend [true true] (types 2 and 3)
                    background  a /Background colour
                    bbox        a /BBox of the middle of the shading's square
                    small       each over a square of 60 points of its own
                    clip        each within a clip of an ellipse
                    pattern     painted as a shading pattern's fill of its
                                square (of the page, when large and
                                extended), not by sh
                    sampled     its function sampled (type 0), 64 samples
                                an input
                    type4       its function a calculator program (type 4)
                    gG          a mesh of G x G cells (16 by default): two
                                triangles each, a lattice, or a patch each
                    fn          a mesh's colours through a function of one
                                input (the function flags choose it)
                    xK          the page K times as wide and as high, the
                                drawing scaled with it
                  types 1 to 3 take a function of two inputs or one:
                  exponential (type 2) unless sampled or type4 says
                  otherwise (type 1: type4 unless sampled)
"""
import math
import random
import sys

from pdfwriter import Pdf, flate_stream, stream


def points(n):
    rng = random.Random(n)
    for _ in range(n):
        yield 50 + rng.random() * 512, 100 + rng.random() * 600


def drawing(kind, n, pdf):
    """The drawing's content and the resources it needs."""
    xobjects = b""
    if kind == "scatter-dot":
        body = b"1 J 3 w 0 0 1 RG\n" + b"".join(
            b"%.3f %.3f m %.3f %.3f l S\n" % (x, y, x, y) for x, y in points(n))
    elif kind == "scatter-rect":
        body = b"0 0 1 rg\n" + b"".join(b"%.3f %.3f 2 2 re f\n" % (x, y) for x, y in points(n))
    elif kind == "scatter-box":
        body = b"0 0 1 rg\n" + b"".join(b"%.3f %.3f 6 6 re f\n" % (x, y) for x, y in points(n))
    elif kind == "scatter-circle":
        k = 1.5 * 0.5523
        body = b"0 0 1 rg\n" + b"".join(
            (b"%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
             b"%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c f\n") %
            (x + 1.5, y, x + 1.5, y + k, x + k, y + 1.5, x, y + 1.5, x - k, y + 1.5, x - 1.5, y + k, x - 1.5, y,
             x - 1.5, y - k, x - k, y - 1.5, x, y - 1.5, x + k, y - 1.5, x + 1.5, y - k, x + 1.5, y)
            for x, y in points(n))
    elif kind == "scatter-form":
        marker = pdf.add(stream(b"-1.5 -1.5 3 3 re f", b"/Type /XObject /Subtype /Form /BBox [-2 -2 2 2] "))
        xobjects = b"/M %d 0 R" % marker
        body = b"0 0 1 rg\n" + b"".join(b"q 1 0 0 1 %.3f %.3f cm /M Do Q\n" % (x, y) for x, y in points(n))
    elif kind == "scatter-line":
        body = b"0 0 1 RG\n" + b"".join(b"%.3f %.3f m %.3f %.3f l S\n" % (x, y, x + 3, y + 1) for x, y in points(n))
    elif kind == "scatter-triangle":
        body = b"0 0 1 rg\n" + b"".join(
            b"%.3f %.3f m %.3f %.3f l %.3f %.3f l f\n" % (x, y, x + 3, y, x + 1.5, y + 3) for x, y in points(n))
    elif kind == "scatter-polygon":
        sides = [(2 * math.cos(k * math.pi / 5), 2 * math.sin(k * math.pi / 5)) for k in range(10)]
        body = b"0 0 1 rg\n" + b"".join(
            b"%.2f %.2f m " % (x + sides[0][0], y + sides[0][1]) +
            b"".join(b"%.2f %.2f l " % (x + dx, y + dy) for dx, dy in sides[1:]) + b"f\n"
            for x, y in points(n))
    elif kind == "scatter-clip":
        body = b"".join(b"q %.3f %.3f 3 3 re W n Q\n" % (x, y) for x, y in points(n))
    elif kind == "walk":
        rng = random.Random(n)
        x, y = 300.0, 400.0
        steps = []
        for _ in range(n):
            x = min(560.0, max(50.0, x + rng.uniform(-2, 2)))
            y = min(700.0, max(100.0, y + rng.uniform(-2, 2)))
            steps.append(b"%.2f %.2f l\n" % (x, y))
        body = b"0 0 1 RG 0.5 w 300 400 m\n" + b"".join(steps) + b"S\n"
    elif kind == "save-restore":
        body = b"q Q\n" * n
    elif kind == "numbers":
        body = b"".join(b"q 1.00001 0.00001 0.00001 1.00001 0.00001 0.00001 cm Q\n" for _ in range(n // 6))
    elif kind == "comments":
        line = b"% " + b"x" * 61 + b"\n"
        body = line * (n // len(line))
    elif kind == "glyphs":
        line = b"(" + b"abcdefghij" * 10 + b") Tj T*\n"
        body = b"BT /F1 1 Tf 1 TL 20 750 Td\n" + line * (n // 100) + b"ET\n"
    elif kind == "segments":
        body = b"0 0 1 rg 50 100 m\n" + b"".join(
            b"%d %d l\n" % (50 + (i % 500), 100 + 600 * (i % 2)) for i in range(n)) + b"f\n"
    elif kind == "fills":
        body = b"0 0 1 rg\n" + b"0 0 612 792 re f\n" * n
    elif kind == "forms":
        empty = pdf.add(stream(b"", b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] "))
        xobjects = b"/E %d 0 R" % empty
        body = b"/E Do\n" * n
    elif kind == "pictures":
        width = int(n ** 0.5) or 1
        height = max(1, n // width)
        samples = bytes((i * 7) & 255 for i in range(width * height))
        picture = pdf.add(stream(samples, b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                                          b"/ColorSpace /DeviceGray /BitsPerComponent 8 " % (width, height)))
        xobjects = b"/P %d 0 R" % picture
        body = b"q 512 0 0 600 50 100 cm /P Do Q\n"
    elif kind == "marked":
        words = max(1, n // 10)
        opening = b"".join(b"/OC /L BDC\n" + (b"BT /F1 10 Tf 72 %d Td (deep%d) Tj ET\n" % (700 - 40 * (i // words), i)
                                                if i % words == 0 else b"") for i in range(n))
        body = opening + b"EMC\n" * n
    elif kind == "jpeg-claim":
        side = min(n, 65500)
        picture = pdf.add(stream(claimed_jpeg(side), b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                                                     b"/ColorSpace /DeviceGray /BitsPerComponent 8 "
                                                     b"/Filter /DCTDecode " % (side, side)))
        xobjects = b"/P %d 0 R" % picture
        body = b"q 100 0 0 100 200 300 cm /P Do Q\n"
    elif kind == "shadings":
        tint = pdf.add(stream(b"{ dup 0.5 mul exch dup 0.25 mul exch 0.75 mul }",
                              b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] "))
        function = b"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
        shading = pdf.add(b"<< /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceRGB %d 0 R] "
                          b"/Coords [0 0 612 792] /Function %s /Extend [true true] >>" % (tint, function))
        xobjects = b""
        body = b"".join(b"q 20 %d 572 600 re W n /Sh sh Q\n" % (100 + i % 5) for i in range(n))
        global SHADING
        SHADING = b"/Shading << /Sh %d 0 R >>" % shading
    elif kind in ("wide-round", "wide-miter"):
        rng = random.Random(n)
        join = b"1 j" if kind == "wide-round" else b"0 j 10 M"
        x, y, walk = 300.0, 400.0, []
        for _ in range(n):
            x = min(560.0, max(50.0, x + rng.uniform(-2, 2)))
            y = min(700.0, max(100.0, y + rng.uniform(-2, 2)))
            walk.append(b"%.2f %.2f l\n" % (x, y))
        steps = b"".join(walk)
        body = b"0 0 1 RG 10000 w " + join + b" 300 400 m\n" + steps + b"S\n"
    elif kind == "wide-dash":
        body = b"0 0 1 RG %d w [1 1] 0 d -100000 400 m 100000 400 l S\n" % n
    elif kind == "knockout-page":
        squares = b"".join(b"%.2f g %d %d 10 10 re f\n" % ((i % 10) / 10, 50 + (i % 50) * 10, 150 + (i // 50) * 12)
                           for i in range(n))
        group = pdf.add(stream(squares, b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                        b"/Group << /S /Transparency /K true >> "))
        xobjects = b"/K %d 0 R" % group
        body = b"/K Do\n"
    elif kind == "mask-form":
        mask = pdf.add(flate_stream(b"/Type /XObject /Subtype /Image /Width 16000 /Height 2000 "
                                    b"/ColorSpace /DeviceGray /BitsPerComponent 1",
                                    bytes((i * 37) & 255 for i in range(16000 // 8)) * 2000))
        picture = pdf.add(stream(b"\x00\xff\xff\x00", b"/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                                       b"/ColorSpace /DeviceGray /BitsPerComponent 8 "
                                                       b"/SMask %d 0 R " % mask))
        form = pdf.add(stream(b"q 4000 0 0 700 0 0 cm /I Do Q",
                              b"/Type /XObject /Subtype /Form /BBox [0 0 4000 700] /Matrix [0.04 0 0 0.04 0 0] "
                              b"/Resources << /XObject << /I %d 0 R >> >> " % picture))
        xobjects = b"/F %d 0 R" % form
        body = b"".join(b"q 1 0 0 1 %d %d cm /F Do Q\n" % (50 + (i % 3) * 180, 120 + (i // 3) * 40)
                        for i in range(n))
    elif kind.startswith("shade-"):
        body = shading_page(kind, n, pdf)
    else:
        raise SystemExit("unknown kind: %s" % kind)
    return body, xobjects


def shade_function(pdf, inputs, flags):
    """A function of `inputs` (1 or 2) inputs onto three components in
    [0, 1], of the kind `flags` choose."""
    if "sampled" in flags:
        size = 64
        count = size ** inputs
        samples = bytes(v for i in range(count) for v in ((i * 3) & 255, (i * 7) & 255, (i * 11) & 255))
        return b"%d 0 R" % pdf.add(stream(samples, b"/FunctionType 0 /Domain [%s] /Range [0 1 0 1 0 1] "
                                                   b"/Size [%s] /BitsPerSample 8 " %
                                          (b"0 1 " * inputs, b"%d " % size * inputs)))
    if "type4" in flags or inputs == 2:
        program = (b"{ 2 copy mul 3 1 roll 360 mul sin 0.5 mul 0.5 add }" if inputs == 2 else
                   b"{ dup dup 0.5 mul exch dup mul 1 exch sub }")
        return b"%d 0 R" % pdf.add(stream(program, b"/FunctionType 4 /Domain [%s] /Range [0 1 0 1 0 1] " %
                                          (b"0 1 " * inputs)))
    return b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"


def mesh_stream(kind, grid, function):
    """A mesh of `grid` x `grid` cells over the unit square: 16-bit
    coordinates, 8-bit colour components (one, a function's input, or
    three)."""
    def point(x, y):
        return int(round(min(1.0, max(0.0, x)) * 65535)).to_bytes(2, "big") + \
            int(round(min(1.0, max(0.0, y)) * 65535)).to_bytes(2, "big")

    def colour(x, y):
        if function:
            return bytes([int((x + y) * 127.5)])
        return bytes([int(x * 255), int(y * 255), int((1 - x) * 255)])

    cell = 1.0 / grid
    data = bytearray()
    if kind == 4:
        for j in range(grid):
            for i in range(grid):
                x0, y0, x1, y1 = i * cell, j * cell, (i + 1) * cell, (j + 1) * cell
                for a, b, c in (((x0, y0), (x1, y0), (x1, y1)), ((x0, y0), (x1, y1), (x0, y1))):
                    for x, y in (a, b, c):
                        data += b"\x00" + point(x, y) + colour(x, y)
    elif kind == 5:
        for j in range(grid + 1):
            for i in range(grid + 1):
                data += point(i * cell, j * cell) + colour(i * cell, j * cell)
    else:
        wobble = cell / 6
        for j in range(grid):
            for i in range(grid):
                x0, y0 = i * cell, j * cell
                x1, y1 = x0 + cell, y0 + cell
                third = cell / 3
                # Round the patch from its lower left corner, up its left
                # side, along its top, down its right side and back along
                # its bottom; its sides bent.
                boundary = [(x0, y0), (x0 + wobble, y0 + third), (x0 - wobble, y0 + 2 * third), (x0, y1),
                            (x0 + third, y1 + wobble), (x0 + 2 * third, y1 - wobble), (x1, y1),
                            (x1 + wobble, y1 - third), (x1 - wobble, y1 - 2 * third), (x1, y0),
                            (x1 - third, y0 - wobble), (x1 - 2 * third, y0 + wobble)]
                inner = [(x0 + third, y0 + third), (x0 + third, y0 + 2 * third), (x0 + 2 * third, y0 + 2 * third),
                         (x0 + 2 * third, y0 + third)]
                points = boundary + (inner if kind == 7 else [])
                data += b"\x00" + b"".join(point(x, y) for x, y in points)
                data += b"".join(colour(x, y) for x, y in ((x0, y0), (x0, y1), (x1, y1), (x1, y0)))
    components = b"0 1" if function else b"0 1 0 1 0 1"
    rows = b"/VerticesPerRow %d " % (grid + 1) if kind == 5 else b"/BitsPerFlag 8 "
    return bytes(data), (b"/BitsPerCoordinate 16 /BitsPerComponent 8 %s/Decode [0 1 0 1 %s] " %
                         (rows, components))


def shading_page(kind, n, pdf):
    """The content of a page of `n` shadings of the kind `kind` names
    (shade-T[+FLAG...]), 14 words shown between them; their resources in
    SHADING."""
    global SHADING
    name, *flags = kind.split("+")
    kind_type = int(name[len("shade-"):])
    grid = next((int(f[1:]) for f in flags if f.startswith("g") and f[1:].isdigit()), 16)
    entries = b"/ShadingType %d /ColorSpace /DeviceRGB " % kind_type
    if "background" in flags:
        entries += b"/Background [0.9 0.9 0.2] "
    if "bbox" in flags:
        entries += b"/BBox [0.2 0.2 0.8 0.8] "
    if kind_type == 1:
        entries += b"/Domain [0 1 0 1] /Function %s " % shade_function(pdf, 2, flags)
    elif kind_type in (2, 3):
        entries += b"/Coords [%s] /Function %s " % (b"0 0 1 1" if kind_type == 2 else b"0.3 0.3 0.05 0.5 0.5 0.5",
                                                     shade_function(pdf, 1, flags))
        if "extend" in flags:
            entries += b"/Extend [true true] "
    else:
        function = "fn" in flags
        data, mesh_entries = mesh_stream(kind_type, grid, function)
        if function:
            mesh_entries += b"/Function %s " % shade_function(pdf, 1, flags)
        shading = pdf.add(flate_stream(entries + mesh_entries, data))
    if kind_type < 4:
        shading = pdf.add(b"<< " + entries + b">>")
    small = "small" in flags
    resources, body = [], []
    words = 14
    for i in range(n):
        if small:
            x, y, w, h = 30 + (i % 8) * 70, 120 + (i // 8 % 8) * 75, 60, 60
        else:
            x, y, w, h = 20 + i % 5, 100 + i % 3, 572, 600
        clip = b""
        if "clip" in flags:
            k = 0.5523
            cx, cy, rx, ry = x + w / 2, y + h / 2, w * 0.4, h * 0.4
            clip = (b"%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                    b"%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c W n " %
                    (cx + rx, cy, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry,
                     cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy,
                     cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry,
                     cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy))
        if "pattern" in flags:
            pattern = pdf.add(b"<< /PatternType 2 /Shading %d 0 R /Matrix [%d 0 0 %d %d %d] >>" %
                              (shading, w, h, x, y))
            resources.append(b"/P%d %d 0 R" % (i, pattern))
            area = (b"0 0 612 792" if not small and "extend" in flags else
                    b"%d %d %d %d" % (x - 5, y - 5, w + 10, h + 10))
            body.append(b"q %s/Pattern cs /P%d scn %s re f Q\n" % (clip, i, area))
        else:
            body.append(b"q %s%d 0 0 %d %d %d cm /Sh sh Q\n" % (clip, w, h, x, y))
        if i % max(1, n // words) == 0 and i // max(1, n // words) < words:
            body.append(b"BT /F1 9 Tf %d %d Td (word%d) Tj ET\n" % (40 + (i % 8) * 70, 730 - (i // 8) * 4, i))
    scale = next((int(f[1:]) for f in flags if f.startswith("x") and f[1:].isdigit()), 1)
    if scale != 1:
        global PAGE
        PAGE = (612 * scale, 792 * scale)
        body.insert(0, b"%d 0 0 %d 0 0 cm\n" % (scale, scale))
    if "pattern" in flags:
        SHADING = b"/Pattern << %s >>" % b" ".join(resources)
    else:
        SHADING = b"/Shading << /Sh %d 0 R >>" % shading
    return b"".join(body)


SHADING = b""
PAGE = (612, 792)


def claimed_jpeg(side):
    """A grey JPEG of 16 x 16 samples, each 8 x 8 block flat, whose frame
    header claims `side` x `side`: its data ends after the first four
    blocks."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + (len(body) + 2).to_bytes(2, "big") + body
    quant = segment(0xDB, b"\x00" + b"\x01" * 64)
    frame = segment(0xC0, b"\x08" + side.to_bytes(2, "big") + side.to_bytes(2, "big") + b"\x01\x01\x11\x00")
    # One code each, of one bit: a block's DC difference of nothing, and its
    # end of block.
    one_code = b"\x01" + b"\x00" * 15 + b"\x00"
    tables = segment(0xC4, b"\x00" + one_code) + segment(0xC4, b"\x10" + one_code)
    scan = segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    return b"\xff\xd8" + quant + frame + tables + scan + b"\x00" + b"\xff\xd9"


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    kind, n, out = sys.argv[1], int(float(sys.argv[2])), sys.argv[3]
    pdf = Pdf()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    body, xobjects = drawing(kind, n, pdf)
    properties = b""
    if kind == "marked":
        layer = pdf.add(b"<< /Type /OCG /Name (L) >>")
        properties = b"/Properties << /L %d 0 R >>" % layer
    content = (b"BT /F1 14 Tf 72 760 Td (Before the drawing) Tj ET\nq\n" + body +
               b"Q\nBT /F1 14 Tf 72 40 Td (After the drawing) Tj ET\n")
    contents = pdf.add(stream(content))
    pages = len(pdf.objects) + 2
    page = pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                   b"/Resources << /Font << /F1 %d 0 R >> /XObject << %s >> %s%s >> >>" %
                   (pages, PAGE[0], PAGE[1], contents, font, xobjects, SHADING, properties))
    assert pdf.add(b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page) == pages
    root = pdf.add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.write(out, root)


if __name__ == "__main__":
    main()
