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

. "$(dirname "$0")/common.sh"

need_convert
[ -f "$book" ] || { echo "missing $book" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "qpdf is needed to repeat the book" >&2; exit 2; }
need_gnu_time

make_work memory-bench

printf '%-6s %6s %9s %8s %8s\n' format pages seconds pages/s peak_mb
for pages in ${PAGES:-117 585 2000}; do
    repeat_book "$pages" "$work/book-$pages.pdf"
    for format in ${FORMATS:-docx txt}; do
        rm -rf "$work/out" && mkdir "$work/out"
        # shellcheck disable=SC2086
        /usr/bin/time -f 'peak_kb=%M' -o "$work/time" \
            "$convert" --bench --format "$format" ${CONVERT_ARGS:-} --out "$work/out" "$work/book-$pages.pdf" \
            >"$work/run.out" 2>"$work/run.err" || { cat "$work/run.err" >&2; exit 1; }
        line=$(tail -n 1 "$work/run.out")
        seconds=$(echo "$line" | field seconds)
        rate=$(echo "$line" | field pages_per_s)
        peak=$(sed -n 's/^peak_kb=//p' "$work/time")
        printf '%-6s %6s %9s %8s %8.1f\n' "$format" "$pages" "$seconds" "$rate" "$(echo "$peak" | awk '{print $1 / 1024}')"
    done
done
