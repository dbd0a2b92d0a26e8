#!/bin/sh
# What adding a file whose page tree shares its nodes costs the window: the
# import's page count and the preview layout the user-interface thread makes
# (bench/PreviewLayoutBench.cpp), for trees of 10^6 to 10^9 pages of one
# page object (bench/page-tree-pdfs.py). Each file runs in
# a process of its own; the line of each is the program's, with the whole
# process's wall time and peak memory from GNU time after it.
# Usage: page-tree-preview-bench.sh BUILD [CASES...]
#   CASES default to: shared-6 shared-7 shared-8 shared-9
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
