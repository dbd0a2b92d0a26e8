#!/usr/bin/python3
"""Writes small PDF files whose one page holds a very large number of text
lines, blocks or words, for bench/many-text-bench.sh: each file is a few
kilobytes, its content stream compressed and repetitive.

  glyph-rows-N.pdf    one text object of N glyphs of one font, 5 pt apart
                      (character spacing) in rows 2.5 pt apart: every glyph
                      is a line and a block of its own
  form-words-N.pdf    nested forms drawing N small words apart
  mirrored-words-N.pdf  the same with every word mirrored
  table-cells-N.pdf   a legitimate dense page for comparison: a square ruled
                      grid of about N cells, each holding its number
  line-pages-N.pdf    eight pages of N glyphs as glyph-rows draws them: pages
                      that the page threads convert at once
  call-pages-N.pdf    eight pages of N text calls of one glyph each, 2 pt
                      apart in rows 2 pt apart
  sheet-pages-N.pdf   a spreadsheet printed small: four A0 pages, each a ruled
                      grid of about N cells holding their number in 5 pt type
  wide-lines-N-W.pdf  N lines of two glyphs stretched W pt wide, 3 pt apart:
                      every line is a block of its own as wide as the page

Usage: many-text-pdfs.py OUT_DIR [N ...]   (default N: 200000 400000 for
the glyph rows, 100000 300000 1000000 for the words, 100000 for the cells)
"""
import os
import sys

from pdfwriter import FONT, flate_stream, one_page, pages, pdf


def glyph_rows_content(glyphs, per_row=200):
    rows = (glyphs + per_row - 1) // per_row
    width = per_row * 5 + 40
    height = rows * 2.5 + 40
    content = bytearray(b"BT /F1 1 Tf 5 Tc 2.5 TL 20 %.1f Td\n" % (height - 20))
    left = glyphs
    while left > 0:
        n = min(per_row, left)
        content += b"(" + b"x" * n + b") '\n"
        left -= n
    content += b"ET\n"
    return (width, height), content


def call_pages(calls, count=8, per_row=400):
    rows = (calls + per_row - 1) // per_row
    size = (per_row * 2 + 40, rows * 2 + 40)
    contents = []
    for page in range(count):
        content = bytearray()
        for k in range(calls):
            x, y = 20 + 2 * (k % per_row), 20 + 2 * (k // per_row)
            content += b"BT /F1 1 Tf %d %d Td (%c) Tj ET\n" % (x, y, 97 + (k + page) % 26)
        contents.append(content)
    return pages([size] * count, contents)


def sheet_pages(cells, count=4):
    """A0 pages (2384 x 3370 pt) of a grid of cells as wide as they are tall
    three times over, ruled, each cell's number in 5 pt type."""
    width, height = 2384, 3370
    columns = max(1, int(round((cells * (width - 40) / (height - 40) / 3) ** 0.5)))
    rows = max(1, cells // columns)
    cell_w, cell_h = (width - 40) / columns, (height - 40) / rows
    contents = []
    for page in range(count):
        content = bytearray(b"0.2 w\n")
        for k in range(rows + 1):
            y = 20 + cell_h * k
            content += b"20 %.2f m %.2f %.2f l S\n" % (y, 20 + cell_w * columns, y)
        for k in range(columns + 1):
            x = 20 + cell_w * k
            content += b"%.2f 20 m %.2f %.2f l S\n" % (x, x, 20 + cell_h * rows)
        content += b"BT /F1 5 Tf\n"
        for row in range(rows):
            for column in range(columns):
                x, y = 21 + cell_w * column, height - 20 - cell_h * (row + 1) + 1.5
                content += b"1 0 0 1 %.2f %.2f Tm (%d) Tj\n" % (x, y, (page * rows + row) * columns + column)
        content += b"ET\n"
        contents.append(content)
    return pages([(width, height)] * count, contents)


def glyph_rows(glyphs, per_row=200):
    (width, height), content = glyph_rows_content(glyphs, per_row)
    return one_page(width, height, content)


def form_words(words, mirrored):
    """Forms nested six deep, ten copies a level (the top level fewer), one
    word of two letters at 0.4 pt in the innermost, the copies 1.5, 15 and
    150 pt apart across and down."""
    levels = []
    word = b"BT /F1 0.4 Tf 0 0 Td (ab) Tj ET\n"
    if mirrored:
        word = b"q -1 0 0 1 0.5 0 cm " + word + b"Q\n"
    levels.append(word)
    steps = [(1.5, 0), (0, 1.5), (15, 0), (0, 15), (150, 0), (0, 150)]
    count = 1
    for level, (dx, dy) in enumerate(steps):
        copies = 10
        if level == len(steps) - 1:
            copies = max(1, words // count)
        body = bytearray()
        for k in range(copies):
            body += b"q 1 0 0 1 %g %g cm /X%d Do Q\n" % (dx * k, dy * k, level)
        levels.append(bytes(body))
        count *= copies
    # Object numbers: 1 catalog, 2 pages, 3 page, 4 content, 5 font, 6.. forms
    # (form k draws form k-1; form 0 is the word).
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1540 1540] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> /XObject << /X%d %d 0 R >> >> >>" % (len(levels) - 1, 6 + len(levels) - 1),
        flate_stream(b"", b"q 1 0 0 1 20 20 cm /X%d Do Q\n" % (len(levels) - 1)),
        FONT,
    ]
    for k, body in enumerate(levels):
        resources = b"/Font << /F1 5 0 R >>"
        if k > 0:
            resources += b" /XObject << /X%d %d 0 R >>" % (k - 1, 6 + k - 1)
        objects.append(flate_stream(b"/Type /XObject /Subtype /Form /BBox [-10 -10 1530 1530]"
                                    b" /Resources << " + resources + b" >>", body))
    return pdf(objects)


def table_cells(cells):
    """A side x side grid of 30 x 10 pt cells ruled by single lines, each
    cell's number drawn by a text object of its own in 6 pt type."""
    side = max(1, int(round(cells ** 0.5)))
    width, height = side * 30 + 40, side * 10 + 40
    content = bytearray(b"0.5 w\n")
    for k in range(side + 1):
        content += b"20 %d m %d %d l S\n" % (20 + 10 * k, 20 + 30 * side, 20 + 10 * k)
        content += b"%d 20 m %d %d l S\n" % (20 + 30 * k, 20 + 30 * k, 20 + 10 * side)
    for row in range(side):
        for column in range(side):
            x, y = 22 + 30 * column, height - 28 - 10 * row
            content += b"BT /F1 6 Tf %d %d Td (%d) Tj ET\n" % (x, y, row * side + column)
    return one_page(width, height, content)


def wide_lines(lines, width):
    """Each line two letters at 1 pt, stretched (horizontal scaling) to
    `width` pt, on a page as wide."""
    height = lines * 3 + 40
    scale = width * 100  # percent: the two letters are half a size each
    content = bytearray(b"BT /F1 1 Tf %d Tz 3 TL 20 %d Td\n" % (scale, height - 20))
    content += b"(xx) '\n" * lines
    content += b"ET\n"
    return one_page(width + 40, height, content)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    sizes = [int(a) for a in sys.argv[2:]]
    for n in sizes or [200000, 400000]:
        with open(os.path.join(out, "glyph-rows-%d.pdf" % n), "wb") as f:
            f.write(glyph_rows(n))
    for n in sizes or [100000, 300000, 1000000]:
        with open(os.path.join(out, "form-words-%d.pdf" % n), "wb") as f:
            f.write(form_words(n, False))
        with open(os.path.join(out, "mirrored-words-%d.pdf" % n), "wb") as f:
            f.write(form_words(n, True))
    for n in sizes or [100000]:
        with open(os.path.join(out, "table-cells-%d.pdf" % n), "wb") as f:
            f.write(table_cells(n))
    for n in sizes or [190000]:
        size, content = glyph_rows_content(n)
        with open(os.path.join(out, "line-pages-%d.pdf" % n), "wb") as f:
            f.write(pages([size] * 8, [content] * 8))
    for n in sizes or [149000]:
        with open(os.path.join(out, "call-pages-%d.pdf" % n), "wb") as f:
            f.write(call_pages(n))
    for n in sizes or [64000]:
        with open(os.path.join(out, "sheet-pages-%d.pdf" % n), "wb") as f:
            f.write(sheet_pages(n))
    for n in sizes or [5000, 190000]:
        for width in (60000, 70000):
            with open(os.path.join(out, "wide-lines-%d-%d.pdf" % (n, width)), "wb") as f:
                f.write(wide_lines(n, width))


if __name__ == "__main__":
    main()
