#!/usr/bin/python3
"""Converts a few real PDFs of the shared corpus into DOCX, RTF and PPTX and
checks, from outside, rules every reader relies on:

- an RTF paragraph's tab stops (\\tx) stand before its first run;
- no PPTX paragraph with a line spacing of 0 pt holds visible text;
- no table row that holds text has an exact height (DOCX w:hRule="exact",
  RTF negative \\trrh), which would clip a line that wraps;
- RTF raises and lowers text (\\up, \\dn) where the DOCX of the same PDF
  does (w:position), as often;
- no U+FFFD in any output.

It also counts the internal links of the pdflatex files of features/: link
annotations whose target is a page of the document against the page links
of the DOCX (w:hyperlink w:anchor), and prints the table.

Usage: output-rules.py CONVERT CORPUS_DIR
Exit 0 when every rule holds, 1 when one fails, 77 (skipped) when the corpus
is not there.
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

# A shift that rounds to nothing in one format may round to a half-point in
# the other: the counts may differ by this share of the larger one.
POSITION_TOLERANCE = 0.02
LINK_TARGET = 0.95


def run_convert(convert, fmt, out, files, pages=None):
    args = [convert, "--format", fmt, "--out", out]
    if pages:
        args += ["--pages", pages]
    result = subprocess.run(args + files, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError("convert failed: %s\n%s" % (" ".join(args + files), result.stdout))


# ---- RTF ---------------------------------------------------------------

TOKEN = re.compile(r"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([^\\{}\r\n]+)|[\r\n]+", re.S)
# Destinations whose text is no run of the paragraph.
IGNORED = {"fonttbl", "colortbl", "stylesheet", "info", "fldinst", "pict", "shp", "shpinst", "sp", "sn", "sv",
           "listtable", "listoverridetable", "generator", "bkmkstart", "bkmkend", "xmlnstbl", "themedata"}


def rtf_paragraphs(text):
    """Yields (paragraph tokens) between \\pard and \\par, with each token as
    (kind, value) where kind is 'word', 'text' or 'tx'; text inside ignored
    destinations is left out."""
    stack = [False]
    pending_star = False
    current = None
    for m in TOKEN.finditer(text):
        word, number, hexa, symbol, brace, plain = m.groups()
        if brace == "{":
            stack.append(stack[-1])
            pending_star = False
            continue
        if brace == "}":
            if len(stack) > 1:
                stack.pop()
            continue
        ignored = stack[-1]
        if symbol == "*":
            pending_star = True
            stack[-1] = True
            continue
        if word:
            if word in IGNORED:
                stack[-1] = True
                continue
            pending_star = False
            if ignored:
                continue
            if word == "pard":
                if current is not None:
                    yield current
                current = []
            elif word == "par" or word == "row" or word == "cell":
                if current is not None:
                    yield current
                current = None
            elif current is not None:
                if word == "tx":
                    current.append(("tx", number))
                elif word in ("u", "tab"):
                    current.append(("text", word))
            continue
        if ignored or current is None:
            continue
        if hexa or (plain and plain.strip()):
            current.append(("text", hexa or plain))
    if current is not None:
        yield current


def rtf_stops_after_text(text):
    late = 0
    for paragraph in rtf_paragraphs(text):
        seen_text = False
        for kind, _ in paragraph:
            if kind == "text":
                seen_text = True
            elif kind == "tx" and seen_text:
                late += 1
    return late


def rtf_visible(segment):
    """Whether an RTF stretch holds visible text outside control words."""
    stripped = re.sub(r"\{\\\*[^{}]*\}", "", segment)
    stripped = re.sub(r"\\fldinst[^}]*", "", stripped)
    if re.search(r"\\u-?\d+", stripped):
        return True
    stripped = re.sub(r"\\[a-zA-Z]+-?\d* ?|\\'[0-9a-fA-F]{2}|\\.|[{}\r\n]", "", stripped)
    return stripped.strip() != ""


def rtf_exact_rows_with_text(text):
    count = 0
    for m in re.finditer(r"\\trowd(.*?)\\row(?![a-z])", text, re.S):
        row = m.group(1)
        if re.search(r"\\trrh-\d", row) and rtf_visible(re.sub(r"\\trowd.*?\\cellx-?\d+", "", row, flags=re.S)):
            count += 1
    return count


def rtf_shifts(text):
    return len(re.findall(r"\\(?:up|dn)[1-9]\d*", text))


# ---- DOCX and PPTX -----------------------------------------------------

def zip_texts(path, prefix):
    with zipfile.ZipFile(path) as package:
        return {name: package.read(name).decode("utf-8") for name in package.namelist()
                if name.startswith(prefix) and name.endswith(".xml")}


def docx_exact_rows_with_text(xml):
    count = 0
    for row in re.findall(r"<w:tr[ >].*?</w:tr>", xml, re.S):
        if 'w:hRule="exact"' in row and any(t.strip() for t in re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", row)):
            count += 1
    return count


def docx_shifts(xml):
    return len(re.findall(r'<w:position w:val="-?[1-9]\d*"', xml))


def docx_page_links(xml):
    return len(re.findall(r"<w:hyperlink [^>]*w:anchor=", xml))


def pptx_zero_spacing_with_text(xml):
    count = 0
    for paragraph in re.findall(r"<a:p>.*?</a:p>", xml, re.S):
        if re.search(r'<a:lnSpc>\s*<a:spcPts val="0"/>', paragraph) and \
                any(t.strip() for t in re.findall(r"<a:t>([^<]*)</a:t>", paragraph)):
            count += 1
    return count


# ---- link annotations of a PDF, through qpdf's JSON --------------------

def pdf_internal_links(path):
    """Link annotations whose target is a page of the document."""
    data = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-key=pages", path],
                                     stdout=subprocess.PIPE, check=True).stdout)
    objects = {key[4:]: value.get("value", value.get("stream", {}).get("dict"))
               for key, value in data["qpdf"][1].items() if key.startswith("obj:")}
    pages = {page["object"] for page in data["pages"]}
    trailer = data["qpdf"][1].get("trailer", {}).get("value", {})

    def get(value):
        while isinstance(value, str) and re.fullmatch(r"\d+ \d+ R", value):
            value = objects.get(value)
        return value

    def key(value):
        value = get(value)
        if isinstance(value, str) and value[:2] in ("u:", "b:"):
            return value[2:] if value[0] == "u" else bytes.fromhex(value[2:]).decode("latin-1")
        if isinstance(value, str) and value.startswith("/"):
            return value[1:]
        return value

    root = get(trailer.get("/Root")) or {}
    named = {}
    old_dests = get(root.get("/Dests"))
    if isinstance(old_dests, dict):
        for name, value in old_dests.items():
            named[name[1:]] = value

    def walk(node, depth=0):
        node = get(node)
        if not isinstance(node, dict) or depth > 32:
            return
        entries = get(node.get("/Names")) or []
        for i in range(0, len(entries) - 1, 2):
            named.setdefault(key(entries[i]), entries[i + 1])
        for kid in get(node.get("/Kids")) or []:
            walk(kid, depth + 1)

    names = get(root.get("/Names"))
    if isinstance(names, dict):
        walk(names.get("/Dests"))

    def target_page(dest):
        dest = get(dest)
        if isinstance(dest, dict):
            dest = get(dest.get("/D"))
        if isinstance(dest, str):
            dest = get(named.get(key(dest)))
            if isinstance(dest, dict):
                dest = get(dest.get("/D"))
        if isinstance(dest, list) and dest and dest[0] in pages:
            return dest[0]
        return None

    count = 0
    for page in data["pages"]:
        page_object = objects.get(page["object"]) or {}
        for annotation in get(page_object.get("/Annots")) or []:
            annotation = get(annotation)
            if not isinstance(annotation, dict) or annotation.get("/Subtype") != "/Link":
                continue
            dest = annotation.get("/Dest")
            action = get(annotation.get("/A"))
            if dest is None and isinstance(action, dict) and action.get("/S") == "/GoTo":
                dest = action.get("/D")
            if dest is not None and target_page(dest):
                count += 1
    return count


# ---- the sweep ---------------------------------------------------------

def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    convert, corpus = sys.argv[1], sys.argv[2]
    book = sorted(glob.glob(os.path.join(corpus, "features", "009-*", "*.pdf")))
    files = [os.path.join(corpus, p) for p in (
        "features/026-latex-multicolumn/multicolumn.pdf",
        "features/016-libre-office-link/libre-office-link.pdf",
        "features/015-arabic/habibi.pdf",
        "roundtrip/en/report-en.pdf",
        "icdar2013/dev/eu-001.pdf")]
    if not book or not all(os.path.isfile(f) for f in files) or not shutil.which("qpdf"):
        print("skipped: the shared corpus (or qpdf) is not at %s" % corpus)
        return 77

    failures = []
    work = tempfile.mkdtemp(prefix="output-rules-")
    try:
        for fmt in ("docx", "rtf", "pptx"):
            run_convert(convert, fmt, os.path.join(work, fmt), book[:1], pages="1-20")
            run_convert(convert, fmt, os.path.join(work, fmt), files)

        for source in book[:1] + files:
            stem = os.path.splitext(os.path.basename(source))[0]
            docx = zip_texts(os.path.join(work, "docx", stem + ".docx"), "word/")
            document = docx.get("word/document.xml", "")
            with open(os.path.join(work, "rtf", stem + ".rtf"), encoding="latin-1") as handle:
                rtf = handle.read()
            slides = zip_texts(os.path.join(work, "pptx", stem + ".pptx"), "ppt/slides/slide")

            def rule(ok, message):
                if not ok:
                    failures.append("%s: %s" % (stem, message))

            late = rtf_stops_after_text(rtf)
            rule(late == 0, "%d RTF tab stops stand after the paragraph's first run" % late)
            hidden = sum(pptx_zero_spacing_with_text(xml) for xml in slides.values())
            rule(hidden == 0, "%d PPTX paragraphs with 0 pt spacing hold text" % hidden)
            docx_rows = docx_exact_rows_with_text(document)
            rule(docx_rows == 0, "%d DOCX rows with text have an exact height" % docx_rows)
            rtf_rows = rtf_exact_rows_with_text(rtf)
            rule(rtf_rows == 0, "%d RTF rows with text have an exact height" % rtf_rows)
            docx_count, rtf_count = docx_shifts(document), rtf_shifts(rtf)
            allowed = POSITION_TOLERANCE * max(docx_count, rtf_count)
            rule(abs(docx_count - rtf_count) <= allowed,
                 "DOCX raises or lowers %d runs, RTF %d" % (docx_count, rtf_count))
            replaced = sum(xml.count("\ufffd") for xml in list(docx.values()) + list(slides.values())) + \
                rtf.count("\\u65533") + rtf.count("\\u-3")
            rule(replaced == 0, "%d U+FFFD" % replaced)
            print("%-28s rtf late stops %d, pptx 0 pt %d, exact rows docx %d rtf %d, shifts docx %d rtf %d, "
                  "U+FFFD %d" % (stem, late, hidden, docx_rows, rtf_rows, docx_count, rtf_count, replaced))

        print()
        print("%-40s %8s %8s %6s" % ("internal links (pdflatex)", "in PDF", "in DOCX", "share"))
        tex = sorted(set(os.path.dirname(p) for p in glob.glob(os.path.join(corpus, "features", "*", "*.tex"))))
        sources = [pdf for folder in tex for pdf in sorted(glob.glob(os.path.join(folder, "*.pdf")))] + book[:1]
        run_convert(convert, "docx", os.path.join(work, "links"), sources)
        for source in sources:
            stem = os.path.splitext(os.path.basename(source))[0]
            links_in = pdf_internal_links(source)
            document = zip_texts(os.path.join(work, "links", stem + ".docx"), "word/document")
            links_out = docx_page_links(document.get("word/document.xml", ""))
            share = links_out / links_in if links_in else 1.0
            print("%-40s %8d %8d %6.2f" % (stem, links_in, links_out, share))
            if share < LINK_TARGET:
                failures.append("%s: %d of %d internal links written" % (stem, links_out, links_in))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
