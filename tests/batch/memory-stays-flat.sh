#!/bin/sh
# Converts the corpus' book repeated to 2,000 pages into DOCX on eight page
# threads and checks the peak resident memory: what the pages in flight
# need, not what the document holds. Each page thread once grew a heap of
# its own, page after page, to over 300 MB for this book. Skips itself (77)
# without the corpus, qpdf or GNU time.
#
# Usage: memory-stays-flat.sh CONVERT CORPUS_DIR [LIMIT_MB]
set -u

convert=$1
corpus=$2
limit_mb=${3:-270}
pages=2000

book=$(ls "$corpus"/features/009-*/*.pdf 2>/dev/null | head -n 1)
if [ -z "$book" ] || [ ! -f "$book" ]; then
    echo "skipped: the shared corpus is not at $corpus"
    exit 77
fi
if ! command -v qpdf >/dev/null || [ ! -x /usr/bin/time ]; then
    echo "skipped: qpdf and GNU time (/usr/bin/time) are needed"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/memory-flat-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The book whole as often as it fits, then its first pages.
book_pages=$(qpdf --show-npages "$book")
set --
left=$pages
while [ "$left" -ge "$book_pages" ]; do
    set -- "$@" "$book"
    left=$((left - book_pages))
done
[ "$left" -eq 0 ] || set -- "$@" "$book" "1-$left"
qpdf --empty --pages "$@" -- "$work/long.pdf" || exit 1

mkdir "$work/out"
/usr/bin/time -f 'peak_kb=%M' -o "$work/time" \
    "$convert" --format docx --threads 8 --out "$work/out" "$work/long.pdf" >"$work/run.out" 2>&1 || {
    cat "$work/run.out"
    exit 1
}
[ -s "$work/out/long.docx" ] || { echo "no DOCX written"; exit 1; }
peak_mb=$(sed -n 's/^peak_kb=//p' "$work/time" | awk '{printf "%d", $1 / 1024}')
echo "peak resident memory: $peak_mb MB for $pages pages (limit $limit_mb MB)"
[ "$peak_mb" -le "$limit_mb" ]
