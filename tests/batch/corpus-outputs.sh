#!/bin/sh
# Converts the shared corpus' feature, round-trip, table and scan files into
# every output format (and the scans and round-trip scans with OCR into every
# format that takes it), so that two builds' outputs can be compared with
# same-outputs.py. Used before and after a change that must not change a byte.
#
# Usage: corpus-outputs.sh CONVERT CORPUS_DIR OUT_DIR [THREADS]
#   THREADS: page threads per file (default 0: every core)
# Then: same-outputs.py OUT_DIR_BEFORE OUT_DIR_AFTER
set -u

if [ $# -lt 3 ]; then
    echo "usage: $0 CONVERT CORPUS_DIR OUT_DIR [THREADS]" >&2
    exit 2
fi
convert=$1
corpus=$2
out=$3
threads=${4:-0}
mkdir -p "$out"
export OMP_THREAD_LIMIT=1

plain=$(ls "$corpus"/features/*/*.pdf "$corpus"/roundtrip/*/report-??.pdf \
           "$corpus"/icdar2013/dev/*.pdf "$corpus"/ocr-scans/*.pdf 2>/dev/null)
scans=$(ls "$corpus"/ocr-scans/*.pdf "$corpus"/roundtrip/*/report-*.scan.pdf 2>/dev/null)

# run NAME CONVERT-ARGUMENTS...: one batch into $out/NAME; its log beside it,
# without the seconds column and the output folder's name. A file that fails
# to convert is part of the output (its log line), not an error of this
# script: both builds must fail alike.
run() {
    name=$1
    shift
    mkdir -p "$out/$name"
    "$convert" --threads "$threads" --out "$out/$name" "$@" 2>&1 |
        awk -F'\t' -v out="$out" 'BEGIN { OFS = "\t" }
            NF >= 3 { $3 = "" } { gsub(out, "OUT"); print }' >"$out/$name.log"
}

for format in docx doc rtf pptx xlsx csv txt epub jpeg; do
    # shellcheck disable=SC2086
    run "$format" --format "$format" $plain
done
# shellcheck disable=SC2086
run xlsx-borders --format xlsx --table-method borders --one-sheet $plain
for format in docx rtf pptx xlsx txt epub; do
    # shellcheck disable=SC2086
    run "ocr-$format" --format "$format" --ocr eng $scans
done
