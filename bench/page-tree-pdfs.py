#!/usr/bin/env python3
"""Writes small PDFs whose page trees number very many pages, for the
benchmarks of page counting, conversion and cancel.

Usage: page-tree-pdfs.py KIND OUT.pdf

KIND is one of:
  shared-L[xK]      L levels that each list the same kid K times (10 by
                    default), over one page of text: K**L pages
  nulls-page        one page of text, then 10**7 null page entries
  nulls             10**7 null page entries alone
  null-refs-page    one page of text, then 10**7 references to a null object
  null-refs         10**7 references to a null object alone
  not-pages         10**7 entries that are dictionaries, not pages
  annot             two pages of text with an annotation dictionary between
  count-huge        ten pages under a root /Count 99999999999999999999
  count-fraction    ten pages under a root /Count 2.5
  forms-D           one page whose content draws a form that draws the
                    next twice, D forms deep
  deep-D            one page of text under a chain of D nodes, each the
                    only kid of the one above: a page tree D deep, its
                    nodes packed in compressed object streams
"""
import struct
import sys
import zlib

from pdfwriter import Pdf, entries_stream, stream

# Objects per object stream in the deep tree's file.
PER_OBJECT_STREAM = 10000


def text_page(pdf, parent, words):
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    content = pdf.add(stream(b"BT /F1 24 Tf 72 700 Td (%s) Tj ET" % words))
    return pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] "
                   b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (parent, font, content))


def shared_levels(pdf, levels, kids, leaf, parent):
    """Nodes of `levels` levels, each listing the next `kids` times; the
    last lists `leaf` (bytes) `kids` times. Returns the top node."""
    nodes = [pdf.add(b"") for _ in range(levels)]
    for i, node in enumerate(nodes):
        entry = b"%d 0 R" % nodes[i + 1] if i + 1 < levels else leaf
        up = nodes[i - 1] if i else parent
        pdf.set(node, b"<< /Type /Pages /Parent %d 0 R /Count %d /Kids [%s] >>"
                % (up, kids ** (levels - i), b" ".join([entry] * kids)))
    return nodes[0]


def write_deep(path, depth):
    """A page of text under `depth` nodes, one below the other. Objects 1
    (catalogue), 2 (the root, the first node) to depth + 1 (the last node)
    and depth + 2 (the page) sit in object streams; the font and the
    content are plain objects; a compressed cross-reference stream finds
    them all."""
    page = depth + 2
    font, content = page + 1, page + 2
    bodies = {1: b"<</Type/Catalog/Pages 2 0 R>>"}
    for node in range(2, depth + 2):
        parent = b"/Parent %d 0 R" % (node - 1) if node > 2 else b""
        bodies[node] = b"<</Type/Pages/Count 1/Kids[%d 0 R]%s>>" % (node + 1, parent)
    bodies[page] = (b"<</Type/Page/Parent %d 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 %d 0 R>>>>"
                    b"/Contents %d 0 R>>" % (depth + 1, font, content))
    out = bytearray(b"%PDF-1.5\n")
    # (kind, field 2, field 3) of each object's cross-reference entry.
    entries = {0: (0, 0, 65535)}
    next_number = content + 1
    packed = list(range(1, page + 1))
    for start in range(0, len(packed), PER_OBJECT_STREAM):
        numbers = packed[start:start + PER_OBJECT_STREAM]
        head, data = bytearray(), bytearray()
        for index, number in enumerate(numbers):
            head += b"%d %d " % (number, len(data))
            data += bodies[number] + b" "
            entries[number] = (2, next_number, index)
        packed_data = zlib.compress(bytes(head + data), 9)
        entries[next_number] = (1, len(out), 0)
        out += (b"%d 0 obj\n<</Type/ObjStm/N %d/First %d/Filter/FlateDecode/Length %d>>\nstream\n"
                % (next_number, len(numbers), len(head), len(packed_data)))
        out += packed_data + b"\nendstream\nendobj\n"
        next_number += 1
    for number, body in ((font, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
                         (content, stream(b"BT /F1 24 Tf 72 700 Td (Deep leaf) Tj ET"))):
        entries[number] = (1, len(out), 0)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = next_number
    entries[xref] = (1, len(out), 0)
    size = xref + 1
    rows = b"".join(struct.pack(">BIH", *entries[n]) for n in range(size))
    packed_rows = zlib.compress(rows, 9)
    out += (b"%d 0 obj\n<</Type/XRef/Size %d/W[1 4 2]/Root 1 0 R/Filter/FlateDecode/Length %d>>\nstream\n"
            % (xref, size, len(packed_rows)))
    offset = entries[xref][1]
    out += packed_rows + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % offset
    with open(path, "wb") as f:
        f.write(out)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind.startswith("deep-"):
        write_deep(path, int(kind[len("deep-"):]))
        return
    pdf = Pdf()
    catalog = pdf.add(b"")
    root = pdf.add(b"")
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % root)
    if kind.startswith("shared-"):
        spec = kind[len("shared-"):]
        levels, kids = (int(x) for x in spec.split("x")) if "x" in spec else (int(spec), 10)
        # The root is the first level; the one page, shared by the last.
        page = text_page(pdf, root, b"Hello tree")
        top = shared_levels(pdf, levels - 1, kids, b"%d 0 R" % page, root)
        pdf.set(root, b"<< /Type /Pages /Count %d /Kids [%s] >>"
                % (kids ** levels, b" ".join([b"%d 0 R" % top] * kids)))
    elif kind in ("nulls-page", "nulls", "null-refs-page", "null-refs", "not-pages"):
        leaf = b"null"
        if kind.startswith("null-refs"):
            leaf = b"%d 0 R" % pdf.add(b"null")
        if kind == "not-pages":
            leaf = b"%d 0 R" % pdf.add(b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>")
        top = shared_levels(pdf, 7, 10, leaf, root)
        kids = [b"%d 0 R" % top]
        count = 10 ** 7
        if kind.endswith("-page"):
            kids.insert(0, b"%d 0 R" % text_page(pdf, root, b"The one page"))
            count += 1
        pdf.set(root, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (count, b" ".join(kids)))
    elif kind == "annot":
        first = text_page(pdf, root, b"Opening leaf")
        annot = pdf.add(b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>")
        last = text_page(pdf, root, b"Closing leaf")
        pdf.set(root, b"<< /Type /Pages /Count 3 /Kids [%d 0 R %d 0 R %d 0 R] >>" % (first, annot, last))
    elif kind in ("count-huge", "count-fraction"):
        pages = [text_page(pdf, root, b"Leaf %d" % (i + 1)) for i in range(10)]
        count = b"99999999999999999999" if kind == "count-huge" else b"2.5"
        pdf.set(root, b"<< /Type /Pages /Count %s /Kids [%s] >>" % (count, b" ".join(b"%d 0 R" % p for p in pages)))
    elif kind.startswith("forms-"):
        depth = int(kind[len("forms-"):])
        forms = [pdf.add(b"") for _ in range(depth)]
        for i, form in enumerate(forms):
            if i + 1 < depth:
                body = b"q /F%d Do Q q 1 0 0 1 1 1 cm /F%d Do Q" % (i + 1, i + 1)
                resources = b"<< /XObject << /F%d %d 0 R >> >>" % (i + 1, forms[i + 1])
            else:
                body = b"0 0 m 600 780 l S 0 0 10 10 re f"
                resources = b"<< >>"
            pdf.set(form, entries_stream(body, b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources %s"
                                         % resources))
        content = pdf.add(stream(b"/F0 Do"))
        page = pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] "
                       b"/Resources << /XObject << /F0 %d 0 R >> >> /Contents %d 0 R >>" % (root, forms[0], content))
        pdf.set(root, b"<< /Type /Pages /Count 1 /Kids [%d 0 R] >>" % page)
    else:
        sys.exit(__doc__)
    pdf.write(path, catalog)


if __name__ == "__main__":
    main()
