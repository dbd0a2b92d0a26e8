#!/bin/sh
# Times `tools/convert` over files of a few kilobytes that ask for much
# (bench/small-hostile-pdfs.py): 190000 lines on each of 8 pages to DOCX,
# and pages cut for their drawing to JPEG (huge pictures, forms nested 16
# deep under 40 annotations, 3000 clips nested), at one page thread and at
# eight. Prints for each run its wall seconds, its processor seconds (user
# and system, all threads), its peak memory, the words of the file converted
# to TXT and what the tool said of the file (its first line on the error
# output). A file of a few kilobytes should stay under 1 GB on any machine,
# and a page that will be cut find out early.
#
# Usage: bench/small-hostile-bench.sh [BUILD_DIR] [KIND...]
#   BUILD_DIR defaults to ./build; KIND is lines, rasters, forms or clips
#   (default all four). THREADS (default "1 8") chooses the runs. Each run
#   is held to 20 minutes.
set -eu

. "$(dirname "$0")/common.sh"
need_convert
need_gnu_time
make_work small-hostile-bench

[ $# -gt 0 ] || set -- lines rasters forms clips
printf '%-8s %-5s %7s %8s %8s %8s %7s  %s\n' file format threads wall_s cpu_s peak_mb words said
for kind in "$@"; do
    python3 "$here/small-hostile-pdfs.py" "$kind" "$work/$kind.pdf"
    format=jpeg
    [ "$kind" = lines ] && format=docx
    rm -rf "$work/out" && mkdir "$work/out"
    timeout 1200 "$convert" --format txt --threads 8 --out "$work/out" "$work/$kind.pdf" >/dev/null 2>&1 || true
    words=$(cat "$work/out"/*.txt 2>/dev/null | wc -w)
    for threads in ${THREADS:-1 8}; do
        rm -rf "$work/out" && mkdir "$work/out"
        timeout 1200 /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
            "$convert" --format "$format" --threads "$threads" --out "$work/out" "$work/$kind.pdf" \
            >"$work/stdout" 2>"$work/stderr" || true
        said=$(grep -v '^done' "$work/stderr" | head -n 1)
        tail -n 1 "$work/time" | awk -v file="$kind" -v format="$format" -v threads="$threads" \
            -v words="$words" -v said="${said:--}" '{
                printf "%-8s %-5s %7s %8.2f %8.2f %8d %7s  %s\n", file, format, threads, $1, $2 + $3, $4 / 1024,
                       words, said
            }'
    done
done
