"""Writes PDF files from the bodies of their objects, with a correct
cross-reference table: the one writer of the scripts that make the
benchmarks' pages (bench/*-pdfs.py) and the fuzz seeds
(tests/fuzz/make-seeds.py). A script outside this folder puts the folder on
its module path first.

  pdf(objects)        the file of objects numbered from 1 in order
  Pdf                 objects added one by one, numbered as they come, some
                      reserved first and set later, written to a file
  stream(...)         a stream object's body, its /Length among the entries
  entries_stream(...) the same, its /Length after the entries
  flate_stream(...)   the same of data it compresses
  one_page, pages     files of pages of given sizes drawing their contents
                      with font F1 (FONT)
"""
import zlib

# Bytes above 127 in a comment after the header, which tell a reader that
# the file holds binary data.
BINARY_MARK = b"%\xe2\xe3\xcf\xd3\n"


def pdf(objects, root=1, version=b"1.7", marked=True):
    """A PDF of `objects` (bodies, numbered 1, 2, ... in order) whose
    catalogue is object `root`; `marked` puts BINARY_MARK after the header."""
    out = bytearray(b"%PDF-" + version + b"\n")
    if marked:
        out += BINARY_MARK
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)
    return bytes(out)


class Pdf:
    """Objects numbered as they are added; one reserved (its body null) or
    added empty may be set once the numbers it names are known. Written as
    a PDF 1.4 without the binary mark."""

    def __init__(self):
        self.objects = {}

    def add(self, body):
        number = len(self.objects) + 1
        self.objects[number] = body
        return number

    def reserve(self):
        return self.add(b"null")

    def set(self, number, body):
        self.objects[number] = body

    def data(self, root):
        return pdf([self.objects[n] for n in range(1, len(self.objects) + 1)], root, b"1.4", False)

    def write(self, path, root):
        with open(path, "wb") as out:
            out.write(self.data(root))


def stream(content, extra=b"", before=b""):
    """A stream of `content` whose dictionary holds `before`, /Length, then
    `extra`: `before` ends, and a non-empty `extra` ends, with a space."""
    return b"<< " + before + b"/Length %d " % len(content) + extra + b">>\nstream\n" + content + b"\nendstream"


def entries_stream(content, entries=b""):
    """A stream of `content` whose dictionary holds `entries`, then /Length."""
    return stream(content, before=entries + b" ")


def flate_stream(dictionary, data):
    """A stream of `data` compressed (Flate, level 9), its dictionary's
    entries `dictionary` first."""
    return stream(zlib.compress(data, 9), b"/Filter /FlateDecode ", dictionary + b" ")


FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def one_page(width, height, content):
    """A PDF of one page of the given size drawing `content` with font F1."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %.1f] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>" % (width, height),
        flate_stream(b"", bytes(content)),
        FONT,
    ])


def pages(sizes, contents):
    """A PDF of pages of the given sizes, drawing the given contents with
    font F1."""
    count = len(contents)
    # 1 catalog, 2 pages, 3 font, then each page and its content.
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % (4 + 2 * k) for k in range(count)), count),
        FONT,
    ]
    for k, ((width, height), content) in enumerate(zip(sizes, contents)):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %.1f] /Contents %d 0 R"
                       b" /Resources << /Font << /F1 3 0 R >> >> >>" % (width, height, 5 + 2 * k))
        objects.append(flate_stream(b"", bytes(content)))
    return pdf(objects)
