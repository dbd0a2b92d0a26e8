#!/bin/sh
# How long the batch tool takes to end after a SIGTERM sent while it draws a
# page whose cost a heavy library primitive sets: colours through a tint
# transform (fills, text, shadings, strokes, a picture), shadings' functions
# loaded, mesh shadings of each type, a picture decoded at every draw of deep
# forms, knockout groups, a Type 3 glyph at many sizes, tiny pattern cells and
# large function tables; and pages whose cost lies inside one call of the
# library, which answers no cancel until it returns: a stroke of 200000
# segments 10000 points wide with round joins, the same with miter joins, a
# dashed line 1000000 points wide, marked content whose membership
# dictionaries each list the one before twice, 40 deep, and Separation mesh
# shadings through a Type 4 tint transform. Each file is signalled once,
# DELAY seconds after the tool starts (0.3 by default): a file converted
# sooner ends before the signal, and says so in its status.
# Prints one line per file and format:
#   case=NAME format=F cancel_ms=M peak_mb=P status=STATUS left=L
# where L counts what the run left behind: its hidden names beside the
# output (".pw-PID-..."), its private temporary folder ("pagewright-PID-*"
# under the TMPDIR it is given) and outputs of a file that did not finish.
#
# Usage: primitive-cancel-bench.sh BUILD [DELAY]
set -u

. "$(dirname "$0")/common.sh"
delay=${1:-0.3}
need_convert
need_gnu_time

make_work primitive-cancel

python3 "$here/tint-transform-pdfs.py" "$work" 200000 >/dev/null || exit 2
for kind in mesh-4 mesh-5 mesh-6 mesh-7 knockout type3-sizes pattern-cells stroke-round stroke-miter dash-wide \
    oc-graph separation-shadings; do
    python3 "$here/drawing-work-pdfs.py" "$kind" "$work/$kind.pdf" || exit 2
done
python3 "$here/function-pdfs.py" shadings-16 "$work/shadings-16.pdf" || exit 2
python3 "$here/function-pdfs.py" separations-16x8 "$work/separations-16x8.pdf" || exit 2
python3 "$here/draw-work-pdfs.py" pictures 16000000 "$work/picture.pdf" || exit 2
cases="tint-fills-200000 tint-text-200000 tint-shading-200000 tint-strokes-200000 shadings-16
       mesh-4 mesh-5 mesh-6 mesh-7 knockout type3-sizes pattern-cells separations-16x8 picture
       stroke-round stroke-miter dash-wide oc-graph separation-shadings"
# The files handed over with the report of these costs, where they are.
for repro in devicen-type4-picture nested-forms-inline-picture; do
    [ -f "$root/../shared/repro/$repro.pdf" ] && cp "$root/../shared/repro/$repro.pdf" "$work/" &&
        cases="$cases $repro"
done

for name in $cases; do
    for format in txt jpeg; do
        out=$work/out-$name-$format
        # The tool's own temporary folder, and its outputs apart from what
        # the bench writes beside them.
        mkdir -p "$out/tmp" "$out/files"
        TMPDIR=$out/tmp /usr/bin/time -f 'peak_kb=%M' -o "$out/time" \
            "$convert" --format "$format" --out "$out/files" "$work/$name.pdf" >"$out/stdout" 2>"$out/stderr" &
        timer=$!
        program=$(child_of "$timer")
        sleep "$delay"
        signal_and_wait "$timer" "$program" "$out"
        # A file done keeps its output; a file cancelled leaves nothing but
        # the empty folder a CSV or page-image job keeps.
        left=$(find "$out/tmp" "$out/files" -mindepth 1 \( -name '.pw-*' -o -name 'pagewright-*' \) -prune -print |
               wc -l)
        case $status in
        done*) ;;
        *) left=$((left + $(find "$out/files" -mindepth 1 -type f | wc -l))) ;;
        esac
        echo "case=$name format=$format cancel_ms=$cancel_ms peak_mb=$peak_mb status=${status:-none} left=$left"
    done
done
