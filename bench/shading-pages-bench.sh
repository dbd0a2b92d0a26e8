#!/bin/sh
# Pages of 40 shadings of every type the library draws, each a few seconds
# of the library's drawing at 120 dpi, with 14 words between the shadings:
# prints their drawing work against the library's time (units/ns, which must
# stay at or below 1 for every kind), as bench/DrawWorkBench.cpp measures it.
# Usage: bench/shading-pages-bench.sh [BUILD_DIR] [OUT_DIR]
set -e
build=${1:-build}
out=${2:-/tmp/shading-pages}
here=$(dirname "$0")
mkdir -p "$out"
for kind in \
    shade-1+x3 shade-1+sampled+clip+x3 shade-1+bbox+background+pattern+x3 \
    shade-2+x3 shade-2+extend+x3 shade-2+extend+clip+sampled+x3 shade-2+extend+background+pattern+x3 \
    shade-2+small+type4+x3 shade-2+bbox+x3 \
    shade-3+x3 shade-3+extend+x3 shade-3+extend+pattern+type4+x3 shade-3+bbox+sampled+x3 \
    shade-3+small+clip+x3 \
    shade-4+g64+x2 shade-4+g32+fn+x3 shade-4+g64+fn+sampled+clip+x2 shade-4+g128+small+x3 \
    shade-5+g64+x3 shade-5+g64+fn+type4+x3 shade-5+g64+pattern+background+x3 \
    shade-6+g32+x3 shade-6+g16+fn+clip+x3 shade-6+g64+small+x3 \
    shade-7+g32+x3 shade-7+g16+fn+sampled+pattern+x3 shade-7+g64+small+clip+x3; do
    python3 "$here/draw-work-pdfs.py" "$kind" 40 "$out/$kind.pdf"
done
"$build/bench/draw_work_bench" "$out"/shade-*.pdf
