#!/bin/sh
# Converts a few real PDFs of the shared corpus into every output format with
# one page thread and with four, and checks that both runs wrote the same
# (same-outputs.py: byte for byte, but for ZIP entry times and EPUB's random
# identifier). Skips itself (77) when the corpus is not there.
#
# Usage: run-threads-identical.sh CONVERT CORPUS_DIR
set -u

convert=$1
corpus=$2
here=$(cd "$(dirname "$0")" && pwd)

book=$(ls "$corpus"/features/009-*/*.pdf 2>/dev/null | head -n 1)
tables="$corpus/icdar2013/dev/eu-001.pdf"
report="$corpus/roundtrip/en/report-en.pdf"
links="$corpus/features/016-libre-office-link/libre-office-link.pdf"
scan="$corpus/ocr-scans/cardinal.pdf"
for f in "$book" "$tables" "$report" "$links" "$scan"; do
    if [ -z "$f" ] || [ ! -f "$f" ]; then
        echo "skipped: the shared corpus is not at $corpus"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/threads-identical-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
export OMP_THREAD_LIMIT=1

failed=0
# run NAME THREADS CONVERT-ARGUMENTS...: one batch into $work/NAME/THREADS.
run() {
    name=$1
    threads=$2
    shift 2
    if ! "$convert" --threads "$threads" --out "$work/$name/$threads" "$@" >"$work/$name.$threads.log" 2>&1; then
        echo "FAILED: convert --threads $threads $*"
        cat "$work/$name.$threads.log"
        failed=1
    fi
}

for format in docx doc rtf pptx xlsx csv txt epub jpeg; do
    run "$format-book" 1 --format "$format" --pages 1-24 "$book"
    run "$format-book" 4 --format "$format" --pages 1-24 "$book"
    run "$format" 1 --format "$format" "$tables" "$report" "$links"
    run "$format" 4 --format "$format" "$tables" "$report" "$links"
done
run xlsx-borders 1 --format xlsx --table-method borders --one-sheet "$tables" "$report"
run xlsx-borders 4 --format xlsx --table-method borders --one-sheet "$tables" "$report"
run ocr 1 --format docx --ocr eng "$scan"
run ocr 4 --format docx --ocr eng "$scan"

for dir in "$work"/*/; do
    name=$(basename "$dir")
    if [ ! -d "$dir/1" ] || [ -z "$(ls -A "$dir/1")" ]; then
        echo "FAILED: $name wrote nothing"
        failed=1
    elif ! /usr/bin/python3 "$here/same-outputs.py" "$dir/1" "$dir/4"; then
        echo "FAILED: $name differs between one thread and four"
        failed=1
    else
        echo "same: $name ($(ls "$dir/1" | wc -l) outputs)"
    fi
done
exit "$failed"
