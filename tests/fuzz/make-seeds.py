#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets, one folder each: the hostile PDFs
that seed the page conversion and feed the robustness run (each a few
hundred bytes that once made the converter allocate without bound, loop,
read past a value or report success while losing content), trees of named
destinations, page-range texts, passwords and update descriptions. Run from
the project root; the files are committed."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from pdfwriter import pdf, stream  # noqa: E402

FUZZ = sys.argv[1] if len(sys.argv) > 1 else "tests/fuzz"

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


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


def name_tree_pdf(tree, link_name=b"m"):
    """Two pages; page 1 holds "Chained" under a GoTo to `link_name`. `tree`
    lists the bodies of objects 6 on, object 6 being the /Names /Dests root;
    a body may use {n} for its own number."""
    plain = [
        b"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R"
        b" /Resources << /Font << /F1 " + FONT + b" >> >>"
        b" /Annots [<< /Type /Annot /Subtype /Link /Rect [45 180 120 210]"
        b" /A << /S /GoTo /D (" + link_name + b") >> >>] >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
        stream(b"BT /F1 14 Tf 50 190 Td (Chained) Tj ET"),
    ]
    return pdf(plain + [body.replace(b"{n}", b"%d" % (6 + i)) for i, body in enumerate(tree)])


def chain(depth, leaf, kids=1):
    """`depth` nodes, each with `kids` references to the next, all claiming
    (a) to (z), then `leaf`."""
    return [b"<< /Kids [" + b"{next} 0 R " * kids + b"] /Limits [(a) (z)] >>" for _ in range(depth)] + [leaf]


def numbered(bodies):
    return [body.replace(b"{next}", b"%d" % (7 + i)) for i, body in enumerate(bodies)]


LYING_LEAF = b"<< /Limits [(a) (z)] /Names [(b) [4 0 R /XYZ 0 300 0]] >>"
TRUE_LEAF = b"<< /Limits [(a) (z)] /Names [(m) [4 0 R /XYZ 0 300 0]] >>"

NAME_TREES = {
    # A tree as producers write it: a root, two kids, two leaves.
    "two-levels.pdf": name_tree_pdf([
        b"<< /Kids [7 0 R 8 0 R] >>",
        b"<< /Kids [9 0 R] /Limits [(a) (l)] >>",
        b"<< /Kids [10 0 R] /Limits [(m) (z)] >>",
        b"<< /Names [(a) [3 0 R /Fit] (l) [3 0 R /FitH 100]] /Limits [(a) (l)] >>",
        b"<< /Names [(m) [4 0 R /XYZ 0 300 0] (z) [4 0 R /Fit]] /Limits [(m) (z)] >>",
    ]),
    # Forty levels whose limits claim the name its leaf lacks: the
    # library's lookup searches each level twice and never ends.
    "lying-chain-40.pdf": name_tree_pdf(numbered(chain(40, LYING_LEAF))),
    # Each level refers twice to the next: a walk that does not remember
    # what it read doubles with every level.
    "shared-levels-30.pdf": name_tree_pdf(numbered(chain(30, LYING_LEAF, kids=2))),
    # A kid that is its own parent.
    "cycle.pdf": name_tree_pdf([b"<< /Kids [7 0 R] >>", b"<< /Kids [6 0 R 7 0 R] /Limits [(a) (z)] >>"]),
    # Deeper than any real tree, the name at the bottom.
    "true-chain-200.pdf": name_tree_pdf(numbered(chain(200, TRUE_LEAF))),
    # Kids and names that are not what they should be.
    "odd-kids.pdf": name_tree_pdf([
        b"<< /Kids [(x) 42 99 0 R null << /Names [(m) 5] >> 7 0 R] /Names 7 >>",
        b"<< /Names [(m) (n) (o)] /Limits [(z) (a)] >>",
    ]),
}

# The first two bytes are the page count (low byte first), the rest the text.
PAGE_RANGES = {
    "simple": b"\x0a\x001,3-5,8",
    "all-pages": b"\x0a\x00All Pages",
    "empty": b"\x0a\x00",
    "falling": b"\x0a\x005-3",
    "huge-number": b"\xff\xff1-99999999999999999999999",
    "blanks": b"\x0a\x00 1 , 2 - 4 ",
    "doubled-commas": b"\x0a\x001,,2",
    "open-ends": b"\x0a\x00-3,7-",
    "zero-pages": b"\x00\x001",
    "wide-digits": b"\x0a\x00\xef\xbc\x91-\xef\xbc\x93",
}

PASSWORDS = {
    "empty": b"",
    "ascii": b"secret",
    "composed": "p\u00e4ssw\u00f6rd".encode(),
    "decomposed": "pa\u0308sswo\u0308rd".encode(),
    "chinese": "\u5bc6\u7801".encode(),
    "not-utf8": b"\xff\xfe\xc3",
    "expands-when-composed": ("\u0344" * 3 + "\u0958").encode(),
}

UPDATE_DESCRIPTIONS = {
    "full.xml": b"<?xml version=\"1.0\"?>\n<Update><Version>9.1.0.0</Version><Product>Pagewright</Product>"
                b"<newCount>2</newCount><new1>one</new1><new2>two</new2>"
                b"<url>https://www.example.com/dl/Pagewright-9.1.exe</url>"
                b"<PictureR>https://www.example.com/ad/p.png</PictureR><WebURLR>https://www.example.com/</WebURLR>"
                b"<imagesizeR>2048</imagesizeR></Update>",
    "prefixed.xml": b"<u:Update xmlns:u=\"urn:x\"><u:Version>5.2.0.1</u:Version><u:url>http://127.0.0.1/a b</u:url>"
                    b"</u:Update>",
    "entities.xml": b"<!DOCTYPE u [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                    b"<Update><Version>&b;</Version></Update>",
    "too-deep.xml": b"<Update>" + b"<a>" * 70 + b"</a>" * 70 + b"</Update>",
    "many-notes.xml": b"<Update><Version>99</Version><newCount>-9223372036854775808</newCount>"
                      b"<imagesizeR>99999999999999999999999</imagesizeR></Update>",
}


def write_all(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


# The lying chain through the whole conversion, in the hostile-file run too.
SEEDS["lying-name-tree-40.pdf"] = NAME_TREES["lying-chain-40.pdf"]


def main():
    write_all(os.path.join(FUZZ, "seeds"), SEEDS)
    write_all(os.path.join(FUZZ, "seeds-name-tree"), NAME_TREES)
    write_all(os.path.join(FUZZ, "seeds-page-ranges"), PAGE_RANGES)
    write_all(os.path.join(FUZZ, "seeds-passwords"), PASSWORDS)
    write_all(os.path.join(FUZZ, "seeds-update-description"), UPDATE_DESCRIPTIONS)


if __name__ == "__main__":
    main()
