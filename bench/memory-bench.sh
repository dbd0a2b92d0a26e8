#!/bin/sh
# Peak memory and time of one conversion as the page count grows: the
# 117-page book of the shared corpus, and the same book repeated to 585 and
# 2,000 pages (qpdf), converted to each format on its own, one file a run.
# Memory should stay flat: what a page needs, not what the document holds.
#
# Usage: bench/memory-bench.sh [BUILD_DIR]
#   BUILD_DIR defaults to ./build. FORMATS (default "docx txt") names the
#   outputs measured; PAGES (default "117 585 2000") the lengths. Extra
#   arguments for tools/convert (for example "--threads 1") go in
#   CONVERT_ARGS. Needs qpdf and GNU time (/usr/bin/time).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build"}
corpus=${PW_CORPUS_DIR:-"$root/../shared/corpus"}
book="$corpus/features/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"
convert="$build/tools/convert"

[ -x "$convert" ] || { echo "missing $convert: build the target convert first" >&2; exit 2; }
[ -f "$book" ] || { echo "missing $book" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "qpdf is needed to repeat the book" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/memory-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

book_pages=$(qpdf --show-npages "$book")

# The book repeated whole as often as it fits, then its first pages, to
# exactly $1 pages.
make_document() {
    pages=$1
    out="$work/book-$pages.pdf"
    if [ "$pages" -eq "$book_pages" ]; then
        cp "$book" "$out"
        return
    fi
    set --
    left=$pages
    while [ "$left" -ge "$book_pages" ]; do
        set -- "$@" "$book"
        left=$((left - book_pages))
    done
    [ "$left" -eq 0 ] || set -- "$@" "$book" "1-$left"
    qpdf --empty --pages "$@" -- "$out"
}

printf '%-6s %6s %9s %8s %8s\n' format pages seconds pages/s peak_mb
for pages in ${PAGES:-117 585 2000}; do
    make_document "$pages"
    for format in ${FORMATS:-docx txt}; do
        rm -rf "$work/out" && mkdir "$work/out"
        # shellcheck disable=SC2086
        /usr/bin/time -f 'peak_kb=%M' -o "$work/time" \
            "$convert" --bench --format "$format" ${CONVERT_ARGS:-} --out "$work/out" "$work/book-$pages.pdf" \
            >"$work/run.out" 2>"$work/run.err" || { cat "$work/run.err" >&2; exit 1; }
        line=$(tail -n 1 "$work/run.out")
        seconds=$(echo "$line" | tr ' ' '\n' | sed -n 's/^seconds=//p')
        rate=$(echo "$line" | tr ' ' '\n' | sed -n 's/^pages_per_s=//p')
        peak=$(sed -n 's/^peak_kb=//p' "$work/time")
        printf '%-6s %6s %9s %8s %8.1f\n' "$format" "$pages" "$seconds" "$rate" "$(echo "$peak" | awk '{print $1 / 1024}')"
    done
done
