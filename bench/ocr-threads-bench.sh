#!/bin/sh
# Times `tools/convert --ocr` to DOCX of one scanned document on one page
# thread and on every core, and prints the speed-up. Without a file, the
# document is made of the corpus' multi-page scans (12 pages) with qpdf.
#
# Usage: bench/ocr-threads-bench.sh [BUILD_DIR] [FILE.pdf]
#   REPEAT (default 1) runs of each, interleaved; the fastest counts.
#   LANGUAGE (default eng) is the OCR language.
set -eu

. "$(dirname "$0")/common.sh"
repeat=${REPEAT:-1}
language=${LANGUAGE:-eng}

need_convert
make_work ocr-threads-bench

if [ $# -gt 0 ]; then
    input=$1
else
    command -v qpdf >/dev/null || { echo "missing qpdf: give a scanned PDF instead" >&2; exit 2; }
    scans="$corpus/ocr-scans"
    input="$work/scans.pdf"
    qpdf --empty --pages "$scans/multipage.pdf" "$scans/cardinal.pdf" "$scans/c02-22.pdf" "$scans/ccitt.pdf" \
        -- "$input"
fi


best1=""
best0=""
i=0
while [ "$i" -lt "$repeat" ]; do
    for threads in 1 0; do
        rm -rf "$work/out"
        line=$("$convert" --bench --threads "$threads" --format docx --ocr "$language" --out "$work/out" "$input" |
            tail -n 1)
        seconds=$(echo "$line" | field seconds)
        if [ "$threads" = 1 ]; then
            if [ -z "$best1" ] || awk -v a="$seconds" -v b="$best1" 'BEGIN { exit !(a < b) }'; then best1=$seconds; fi
            pages=$(echo "$line" | field pages)
        else
            if [ -z "$best0" ] || awk -v a="$seconds" -v b="$best0" 'BEGIN { exit !(a < b) }'; then best0=$seconds; fi
            rss=$(echo "$line" | field peak_rss_mb)
        fi
    done
    i=$((i + 1))
done
printf 'pages=%s one_thread_s=%s all_cores_s=%s speedup=%s all_cores_rss_mb=%s\n' "$pages" "$best1" "$best0" \
    "$(awk -v a="$best1" -v b="$best0" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" "$rss"
