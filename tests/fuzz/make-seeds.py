#!/usr/bin/env python3
"""Writes the hostile PDFs that seed the page-conversion fuzz target and feed
the robustness run: each one is a few hundred bytes that once made the
converter allocate without bound, loop, read past a value or report success
while losing content. Run from the project root; the files are committed."""
import os
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else "tests/fuzz/seeds"

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def pdf(objects):
    """A PDF with a correct cross-reference table from the objects' bodies
    (object 1 is the catalogue)."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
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


def stream(content, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(content), extra) + content + b"\nendstream"


def one_page(content, media=b"[0 0 612 792]", count=b"1", font=FONT):
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count " + count + b" >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox " + media +
        b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        stream(content),
        font,
    ])


TEXT = b"BT /F1 12 Tf 72 700 Td (Hello hostile world) Tj ET"

SEEDS = {
    # The page tree announces far more pages than it holds.
    "count-2147483647.pdf": one_page(TEXT, count=b"2147483647"),
    "count-100000000.pdf": one_page(TEXT, count=b"100000000"),
    # Page boxes beyond any sane raster at the analysis resolution.
    "mediabox-40000.pdf": one_page(TEXT, media=b"[0 0 40000 40000]"),
    "mediabox-14400.pdf": one_page(TEXT, media=b"[0 0 14400 14400]"),
    # Two lines 29 million points apart, and one beyond float resolution.
    "absurd-gap.pdf": one_page(b"BT /F1 12 Tf 1 0 0 1 72 700 Tm (top) Tj 1 0 0 1 72 -29000000 Tm (bottom) Tj ET",
                               media=b"[0 -30000000 612 792]"),
    "absurd-gap-2e8.pdf": one_page(b"BT /F1 12 Tf 1 0 0 1 72 700 Tm (top) Tj 1 0 0 1 72 -200000000 Tm (bottom) Tj ET",
                                   media=b"[0 -300000000 612 792]"),
    # A glyph-name table indexed from the largest integer.
    "differences-overflow.pdf": one_page(TEXT, font=b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                                   b"/Encoding << /Differences [2147483647 /A /B] >> >>"),
    # Thin rectangles drawn through degenerate and huge matrices.
    "degenerate-cm.pdf": one_page(b"q 0 0 0 0 0 0 cm 10 10 100 0.5 re f Q "
                                  b"q 100000000000000000000000000000000000000 0 0 100000000000000000000000000000000000000 0 0 cm 0 0 1 0.0001 re f Q "
                                  b"q 1 0 0 1 2147483647 -2147483648 cm 0 0 100 0.2 re f Q " + TEXT),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
