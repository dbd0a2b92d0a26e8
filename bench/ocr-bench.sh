#!/bin/sh
# Times `tools/convert --ocr` to DOCX on scanned PDFs against the OCR
# library's own command line on the same pages, rendered at the resolution
# the conversion recognises them at (288 dpi), on one thread each, and prints
# the ratio of seconds (conversion / command line).
#
# Usage: bench/ocr-bench.sh [BUILD_DIR] [FILE.pdf...]
#   BUILD_DIR defaults to ./build; without files every PDF of the corpus'
#   ocr-scans/ is used. REPEAT (default 3) runs of each, interleaved; the
#   fastest counts, as other load on the machine only ever adds time.
#   LANGUAGE (default eng) is the OCR language.
# Needs `tesseract` (Debian's tesseract-ocr) and `pdftoppm` (poppler-utils).
set -eu

. "$(dirname "$0")/common.sh"
repeat=${REPEAT:-3}
language=${LANGUAGE:-eng}

need_convert
for tool in tesseract pdftoppm; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 2; }
done
[ $# -gt 0 ] || set -- "$corpus"/ocr-scans/*.pdf

make_work ocr-bench
# One thread for the library's command line, as the conversion limits itself.
export OMP_THREAD_LIMIT=1

now() { date +%s.%N; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

printf '%-22s %5s %10s %10s %6s\n' file pages tesseract convert ratio
total_t=0
total_c=0
for pdf in "$@"; do
    name=$(basename "$pdf")
    rm -rf "$work/img" && mkdir -p "$work/img"
    pdftoppm -r 288 -jpeg "$pdf" "$work/img/p"
    pages=$(ls "$work/img" | wc -l)
    best_t=""
    best_c=""
    i=0
    while [ "$i" -lt "$repeat" ]; do
        start=$(now)
        for image in "$work"/img/*.jpg; do
            # The conversion tells the library its pixels are 72 dpi.
            tesseract "$image" "$work/out" --dpi 72 --psm 3 -l "$language" >/dev/null 2>&1
        done
        best_t=$(min "$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')" "$best_t")
        rm -rf "$work/docx" && mkdir -p "$work/docx"
        line=$("$convert" --threads 1 --format docx --ocr "$language" --bench --out "$work/docx" "$pdf" | tail -n 1)
        seconds=$(echo "$line" | field seconds)
        best_c=$(min "$seconds" "$best_c")
        i=$((i + 1))
    done
    total_t=$(awk -v a="$total_t" -v b="$best_t" 'BEGIN { print a + b }')
    total_c=$(awk -v a="$total_c" -v b="$best_c" 'BEGIN { print a + b }')
    printf '%-22s %5s %10.2f %10.2f %6.2f\n' "$name" "$pages" "$best_t" "$best_c" \
        "$(awk -v a="$best_c" -v b="$best_t" 'BEGIN { print a / b }')"
done
printf '%-22s %5s %10.2f %10.2f %6.2f\n' all "" "$total_t" "$total_c" \
    "$(awk -v a="$total_c" -v b="$total_t" 'BEGIN { print a / b }')"
