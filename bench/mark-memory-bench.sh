#!/bin/sh
# What a page holds of each mark of a plot while it converts: the peak memory
# of converting a one-page plot of SMALL and of LARGE marks (draw-work-pdfs.py),
# one thread, and the bytes a mark from the difference. The drawing's prices
# in engine/devices/PageRecording.h (kRecordedBytesPerNode and the segments')
# are to stay at or above these. A plot the page's memory cuts short says so
# in the last column, and its figure means nothing.
#
# Usage: bench/mark-memory-bench.sh [BUILD_DIR]
#   KINDS (default: the scatter kinds and the walk), FORMATS (default
#   "txt docx"), SMALL and LARGE (default 100000 and 300000). Needs GNU time.
set -eu

. "$(dirname "$0")/common.sh"

need_convert
need_gnu_time
make_work mark-memory-bench

small=${SMALL:-100000}
large=${LARGE:-300000}
kinds=${KINDS:-"scatter-rect scatter-box scatter-dot scatter-line scatter-triangle scatter-circle scatter-polygon scatter-clip scatter-form walk"}

# peak_kb FORMAT FILE: the peak memory of converting FILE; the file
# $work/cut is made when the page was cut short.
peak_kb() {
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f 'peak_kb=%M' -o "$work/time" \
        "$convert" --threads 1 --format "$1" --out "$work/out" "$2" >"$work/run.out" 2>&1 || true
    if grep -q "cut short" "$work/run.out"; then : >"$work/cut"; fi
    sed -n 's/^peak_kb=//p' "$work/time"
}

printf '%-18s %-5s %9s %9s %7s %s\n' kind format small_mb large_mb b/mark
for kind in $kinds; do
    /usr/bin/python3 "$here/draw-work-pdfs.py" "$kind" "$small" "$work/small.pdf"
    /usr/bin/python3 "$here/draw-work-pdfs.py" "$kind" "$large" "$work/large.pdf"
    for format in ${FORMATS:-txt docx}; do
        rm -f "$work/cut"
        a=$(peak_kb "$format" "$work/small.pdf")
        b=$(peak_kb "$format" "$work/large.pdf")
        cut=
        if [ -e "$work/cut" ]; then cut="cut short"; fi
        printf '%-18s %-5s %9.1f %9.1f %7d %s\n' "$kind" "$format" "$(echo "$a" | awk '{print $1 / 1024}')" \
            "$(echo "$b" | awk '{print $1 / 1024}')" "$(((b - a) * 1024 / (large - small)))" "$cut"
    done
done
