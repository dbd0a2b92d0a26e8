#!/usr/bin/env python3
"""Writes small PDFs whose pages need costly functions, for the benchmarks of
a page's memory and drawing bounds.

Usage: function-pdfs.py KIND OUT.pdf

KIND is one of:
  separations-N[xP]   P pages (1 by default), each filling N rectangles in
                      Separation colour spaces of their own, each a 60 MB
                      table of samples (a sampled tint transform of 5242880
                      samples to DeviceRGB), with a line of text under each
  shadings-N          one page of N axial shadings, each with a calculator
                      function of a program of about 1 MB (pairs that push a
                      value and pop it again), each after a line of text
The function data are zeros or pairs compressed twice, so that a file of
dozens of 60 MB tables takes some kilobytes.
"""
import sys
import zlib

from pdfwriter import Pdf, entries_stream


def twice_deflated(data):
    return zlib.compress(zlib.compress(data, 9), 9)


# A 60 MB table: 5242880 samples of three outputs, 4 bytes a float.
TABLE_SAMPLES = 5242880
# About 1 MB of program, within the most a program may have.
PROGRAM_PAIRS = 174000


def sampled_tint(data_cache={}):
    if "zeros" not in data_cache:
        data_cache["zeros"] = twice_deflated(bytes(TABLE_SAMPLES * 3))
    return entries_stream(data_cache["zeros"], b"/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [%d] "
                          b"/BitsPerSample 8 /Filter [/FlateDecode /FlateDecode]" % TABLE_SAMPLES)


def calculator(data_cache={}):
    if "program" not in data_cache:
        data_cache["program"] = twice_deflated(b"{ " + b"1 pop " * PROGRAM_PAIRS + b"}")
    return entries_stream(data_cache["program"],
                          b"/FunctionType 4 /Domain [0 1] /Range [0 1] /Filter [/FlateDecode /FlateDecode]")


def text_lines(words):
    return b"".join(b"BT /F1 10 Tf 72 %d Td (%s) Tj ET\n" % (760 - 14 * i, w) for i, w in enumerate(words))


def separations_page(pdf, parent, font, count, page_number):
    spaces, content, words = [], b"", []
    for i in range(count):
        function = pdf.add(sampled_tint())
        spaces.append(b"/CS%d [/Separation /Ink%d /DeviceRGB %d 0 R]" % (i, i, function))
        y = 750 - 14 * i
        content += b"/CS%d cs 1 scn 300 %d 200 10 re f\n" % (i, y)
        words.append(b"Page %d ink %d painted beside this line" % (page_number, i))
    content = b"0 g\n" + content + b"0 g\n" + text_lines(words)
    contents = pdf.add(entries_stream(content))
    return pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> "
                   b"/ColorSpace << %s >> >> /Contents %d 0 R >>" % (parent, font, b" ".join(spaces), contents))


def shadings_page(pdf, parent, font, count):
    shadings, content = [], b""
    for i in range(count):
        function = pdf.add(calculator())
        y = 750 - 12 * i
        shading = pdf.add(b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [300 0 500 0] /Function %d 0 R >>"
                          % function)
        shadings.append(b"/Sh%d %d 0 R" % (i, shading))
        # Each line of text comes before its shading, as a page's text and
        # drawing alternate.
        content += b"0 g BT /F1 10 Tf 72 %d Td (Shading %d drawn beside this line) Tj ET\n" % (y, i)
        content += b"q 300 %d 200 8 re W n /Sh%d sh Q\n" % (y, i)
    contents = pdf.add(entries_stream(content))
    return pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> "
                   b"/Shading << %s >> >> /Contents %d 0 R >>" % (parent, font, b" ".join(shadings), contents))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    kind, path = sys.argv[1], sys.argv[2]
    pdf = Pdf()
    catalog = pdf.add(b"")
    root = pdf.add(b"")
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % root)
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    if kind.startswith("separations-"):
        spec = kind[len("separations-"):]
        count, pages = (int(x) for x in spec.split("x")) if "x" in spec else (int(spec), 1)
        kids = [separations_page(pdf, root, font, count, p + 1) for p in range(pages)]
    elif kind.startswith("shadings-"):
        kids = [shadings_page(pdf, root, font, int(kind[len("shadings-"):]))]
    else:
        sys.exit(__doc__)
    pdf.set(root, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids)))
    pdf.write(path, catalog)


if __name__ == "__main__":
    main()
