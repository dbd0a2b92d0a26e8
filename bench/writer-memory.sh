#!/bin/sh
# Peak memory of the writers that keep a document until its end (RTF, DOC,
# EPUB, XLSX and CSV by both table methods and in both sheet modes, PPTX)
# against the page count: the 117-page book of the shared corpus and the same
# book repeated to 585 and 2,000 pages (qpdf --empty --pages). Prints one line
# per output and size with seconds and peak resident memory (MB), so that
# growth with the page count shows at a glance.
#
# Usage: bench/writer-memory.sh [BUILD_DIR]
#   BUILD_DIR defaults to ./build. SIZES (default "117 585 2000") picks the
#   page counts, FORMATS (default below) the outputs: "-one" puts all pages
#   into one sheet, "-borders" takes the tables from ruling lines. CONVERT
#   names another convert program to measure (a build before a change).
# Needs qpdf and the target `convert` built in BUILD_DIR.
set -eu

. "$(dirname "$0")/common.sh"
need_convert
command -v qpdf >/dev/null || { echo "qpdf is needed to repeat the book" >&2; exit 2; }

make_work writer-memory

printf '%-14s %6s %9s %8s\n' output pages seconds rss_mb
for size in ${SIZES:-117 585 2000}; do
    repeat_book "$size" "$work/book.pdf"
    for output in ${FORMATS:-rtf doc epub pptx xlsx xlsx-one xlsx-borders xlsx-one-borders csv csv-one csv-borders csv-one-borders}; do
        set -- --format "${output%%-*}"
        case "$output" in *-one*) set -- "$@" --one-sheet ;; esac
        case "$output" in *-borders*) set -- "$@" --table-method borders ;; esac
        out="$work/out"
        rm -rf "$out" && mkdir -p "$out"
        line=$(/usr/bin/time -f 'rss_kb=%M' "$convert" --bench --out "$out" "$@" "$work/book.pdf" 2>"$work/err" |
            tail -n 1) || true
        rss=$(sed -n 's/^rss_kb=//p' "$work/err" | tail -n 1)
        seconds=$(echo "$line" | field seconds)
        printf '%-14s %6s %9s %8s\n' "$output" "$size" "${seconds:-fail}" \
            "$(awk -v k="${rss:-0}" 'BEGIN { printf "%.1f", k / 1024 }')"
    done
done
