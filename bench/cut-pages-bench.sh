#!/bin/sh
# Times `tools/convert` over files of pages that are all cut by the drawing
# bound or its clock (bench/cut-pages-pdfs.py), at one page thread and at
# eight, to TXT and to JPEG, and prints for each run its wall seconds, its
# processor seconds (user and system, all threads), their ratio (how many
# threads were busy on average: near the thread count when the pages do not
# wait on each other) and its peak memory.
#
# Usage: bench/cut-pages-bench.sh [BUILD_DIR] [FILE.pdf...]
#   BUILD_DIR defaults to ./build. Without files, the kinds walk, fills,
#   pictures and clock are written into a temporary folder first (a minute
#   or so). THREADS (default "1 8"), FORMATS (default "txt jpeg") and REPEAT
#   (default 1) choose the runs. On a machine shared with other work, read
#   the ratio at eight threads rather than the wall seconds, and repeat.
#   Each run is held to 4 GB of address space and 20 minutes.
set -eu

. "$(dirname "$0")/common.sh"
need_convert
need_gnu_time
make_work cut-pages-bench

if [ $# -eq 0 ]; then
    for kind in walk fills pictures clock; do
        python3 "$here/cut-pages-pdfs.py" "$kind" "$work/$kind.pdf"
        set -- "$@" "$work/$kind.pdf"
    done
fi

printf '%-12s %-5s %7s %8s %8s %6s %8s  %s\n' file format threads wall_s cpu_s ratio peak_mb status
for f in "$@"; do
    for format in ${FORMATS:-txt jpeg}; do
        for threads in ${THREADS:-1 8}; do
            i=0
            while [ "$i" -lt "${REPEAT:-1}" ]; do
                rm -rf "$work/out"
                mkdir "$work/out"
                (ulimit -v 4000000; timeout 1200 /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
                    "$convert" --format "$format" --threads "$threads" --out "$work/out" "$f" \
                    >"$work/stdout" 2>"$work/stderr") || true
                status=$(cut -f1,2 "$work/stdout" | tr '\t' ' ' | tail -n 1)
                tail -n 1 "$work/time" | awk -v file="$(basename "$f" .pdf)" -v format="$format" \
                    -v threads="$threads" -v status="$status" '{
                        cpu = $2 + $3
                        printf "%-12s %-5s %7s %8.2f %8.2f %6.2f %8d  %s\n", file, format, threads, $1, cpu,
                               ($1 > 0 ? cpu / $1 : 0), $4 / 1024, status
                    }'
                i=$((i + 1))
            done
        done
    done
done
