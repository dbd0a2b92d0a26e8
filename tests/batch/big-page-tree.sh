#!/bin/sh
# A page tree of 1.6 KB whose seven levels each list the same kid ten times
# holds 10,000,000 pages, as the PDF library numbers them. Holds, for TXT
# and DOCX: a range of 2,000 of its pages converts, every page of it; the
# whole file, cancelled once its page threads run, ends as cancelled; neither
# run passes 1 GB. How long the cancel took is printed, not judged (a busy
# machine sets it; bench/page-tree-cancel-bench.sh measures it). Skips itself
# (77) without python3 or GNU time.
#
# Usage: big-page-tree.sh CONVERT
set -u

convert=$1
limit_mb=1024
if ! command -v python3 >/dev/null || [ ! -x /usr/bin/time ]; then
    echo "skipped: python3 and GNU time (/usr/bin/time) are needed"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/big-tree-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

python3 - "$work/tree.pdf" <<'PY'
import sys
levels = 7
nodes = list(range(2, 2 + levels))
page, font, content = 2 + levels, 3 + levels, 4 + levels
objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
for i, node in enumerate(nodes):
    kid = nodes[i + 1] if i + 1 < levels else page
    parent = b" /Parent %d 0 R" % nodes[i - 1] if i else b""
    objects[node] = b"<< /Type /Pages /Count %d /Kids [%s]%s >>" % (10 ** (levels - i), b" ".join([b"%d 0 R" % kid] * 10), parent)
objects[page] = b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (nodes[-1], font, content)
objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
text = b"BT /F1 24 Tf 72 700 Td (Hello tree) Tj ET"
objects[content] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text)
data, offsets = b"%PDF-1.4\n", {}
for number in sorted(objects):
    offsets[number] = len(data)
    data += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
xref, size = len(data), max(objects) + 1
data += b"xref\n0 %d\n0000000000 65535 f \n" % size
data += b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, size))
data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
open(sys.argv[1], "wb").write(data)
PY

peak_mb() {
    sed -n 's/^peak_kb=//p' "$1" | awk '{printf "%d", $1 / 1024}'
}

status=0
for format in txt docx; do
    out="$work/$format"
    mkdir "$out" "$out/range" "$out/whole"

    # A range of pages converts whole.
    /usr/bin/time -f 'peak_kb=%M' -o "$out/range.time" \
        "$convert" --format "$format" --threads 8 --pages 1-2000 --out "$out/range" "$work/tree.pdf" \
        >"$out/range.out" 2>&1
    if ! grep -q "^done	2000	" "$out/range.out"; then
        echo "$format: the range was not converted:"; cat "$out/range.out"; status=1
    fi
    if [ "$format" = txt ]; then
        pages=$(grep -c "Hello tree" "$out/range/tree.txt" 2>/dev/null)
        [ "$pages" = 2000 ] || { echo "txt: $pages pages of text, not 2000"; status=1; }
    fi
    echo "$format: pages 1-2000 in $(peak_mb "$out/range.time") MB"
    [ "$(peak_mb "$out/range.time")" -le "$limit_mb" ] || status=1

    # The whole file, cancelled once its page threads convert.
    /usr/bin/time -f 'peak_kb=%M' -o "$out/whole.time" \
        "$convert" --format "$format" --threads 8 --out "$out/whole" "$work/tree.pdf" >"$out/whole.out" 2>&1 &
    timer=$!
    program=""
    tries=0
    while [ -z "$program" ] && [ $tries -lt 600 ]; do
        program=$(pgrep -P "$timer" | head -n 1)
        [ -n "$program" ] || { sleep 0.1; tries=$((tries + 1)); }
    done
    tries=0
    while [ -n "$program" ] && [ $tries -lt 1200 ]; do
        threads=$(sed -n 's/^Threads:[[:space:]]*//p' "/proc/$program/status" 2>/dev/null)
        [ -n "$threads" ] && [ "$threads" -ge 9 ] && break
        [ -z "$threads" ] && break
        sleep 0.1
        tries=$((tries + 1))
    done
    [ -n "$program" ] && kill -TERM "$program" 2>/dev/null
    sent=$(date +%s%N)
    wait "$timer"
    ended=$(date +%s%N)
    ms=$(( (ended - sent) / 1000000 ))
    echo "$format: the whole file in $(peak_mb "$out/whole.time") MB, ended $ms ms after the cancel: $(cat "$out/whole.out")"
    grep -q "^cancelled" "$out/whole.out" || { echo "$format: not cancelled"; status=1; }
    [ "$(peak_mb "$out/whole.time")" -le "$limit_mb" ] || status=1
done
exit $status
