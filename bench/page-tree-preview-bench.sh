#!/bin/sh
# What adding a file whose page tree shares its nodes costs the window: the
# import's page count and the preview layout the user-interface thread makes
# (bench/PreviewLayoutBench.cpp), for trees of 10^6 to 10^9 pages of one
# page object (bench/page-tree-pdfs.py). Each file runs in
# a process of its own; the line of each is the program's, with the whole
# process's wall time and peak memory from GNU time after it.
# Then the window itself with such a file in its list
# (bench/PreviewZoomBench.cpp): how long it takes to answer, and the memory
# it holds, after zooming out on the first page, typing the last page and
# zooming in and out there; each run under a memory limit and a timeout, a
# window that does not answer said so.
# Usage: page-tree-preview-bench.sh BUILD [CASES...]
#   CASES default to: shared-6 shared-7 shared-8 shared-9
#   ZOOM_CASES (environment) default to: shared-7 shared-9
#   ZOOM_LIMIT_KB, ZOOM_TIMEOUT_S: the window's limits (6000000, 150)
set -u

build=$1
shift
bench=$build/bench/preview_layout_bench
here=$(cd "$(dirname "$0")" && pwd)
cases=${*:-"shared-6 shared-7 shared-8 shared-9"}
[ -x "$bench" ] || { echo "no $bench"; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tree-preview-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

for name in $cases; do
    pdf=$work/$name.pdf
    python3 "$here/page-tree-pdfs.py" "$name" "$pdf" || exit 2
    line=$(QT_QPA_PLATFORM=offscreen /usr/bin/time -f 'wall_s=%e peak_kb=%M' -o "$work/time" "$bench" "$pdf")
    wall=$(sed -n 's/.*wall_s=\([^ ]*\).*/\1/p' "$work/time")
    peak=$(sed -n 's/.*peak_kb=\([0-9]*\).*/\1/p' "$work/time")
    echo "$line process_wall_s=$wall process_peak_mb=$((peak / 1024))"
done

zoom=$build/bench/preview_zoom_bench
[ -x "$zoom" ] || { echo "no $zoom: the window is not measured"; exit 0; }
for name in ${ZOOM_CASES:-shared-7 shared-9}; do
    pdf=$work/$name.pdf
    [ -f "$pdf" ] || python3 "$here/page-tree-pdfs.py" "$name" "$pdf" || exit 2
    (
        ulimit -v "${ZOOM_LIMIT_KB:-6000000}"
        QT_QPA_PLATFORM=offscreen timeout "${ZOOM_TIMEOUT_S:-150}" "$zoom" "$pdf" >"$work/zoom" 2>/dev/null
        echo $? >"$work/zoom-status"
    )
    sed "s/^/file=$name.pdf /" "$work/zoom"
    status=$(cat "$work/zoom-status")
    case $status in
    0) ;;
    124) echo "file=$name.pdf the window did not answer within ${ZOOM_TIMEOUT_S:-150} s after the last step above" ;;
    *) echo "file=$name.pdf the window ended with status $status after the last step above" ;;
    esac
done
