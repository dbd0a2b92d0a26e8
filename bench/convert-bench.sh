#!/bin/sh
# Times `tools/convert --bench` to DOCX and to TXT over real PDFs of the shared
# corpus against the floor of the same pages in the PDF library alone
# (bench/ConvertFloorBench.cpp), and prints pages a second, the ratio of
# seconds (conversion / floor) and peak memory for each.
#
# Usage: bench/convert-bench.sh [BUILD_DIR] [FILE.pdf...]
#   BUILD_DIR defaults to ./build. The files given are timed as one batch;
#   without files three sets are, each as a batch of its own against its own
#   floor: the 117-page book, the ICDAR 2013 dev files and the three text
#   reports of roundtrip/.
#   REPEAT (default 3) runs of each; the fastest counts, as other load on the
#   machine only ever adds time. FORMATS (default "docx txt") names the
#   outputs timed, for example FORMATS="docx rtf"; "xlsx-one" and "csv-one"
#   put all pages into one sheet. THREADS (default "1 0") names the page
#   threads of each format's runs: 1 is one page thread, 0 every core; the
#   ratio is always to the one-thread floor. cpu_s is the processor time of
#   the fastest run (user and system, all threads), so that work moved to
#   other threads shows: a one-thread DOCX converts its pages beside the
#   thread that writes them, and packages are deflated on helper threads.
# Needs the targets `convert` and `convert_floor_bench` built in BUILD_DIR.
set -eu

. "$(dirname "$0")/common.sh"
repeat=${REPEAT:-3}

floor="$build/bench/convert_floor_bench"
for tool in "$convert" "$floor"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool: build the targets convert and convert_floor_bench first" >&2
        exit 2
    fi
done

for f in "$@"; do
    [ -f "$f" ] || { echo "no such file: $f" >&2; exit 2; }
done

make_work convert-bench

# Processor seconds of a run, from /usr/bin/time when the machine has it.
if [ -x /usr/bin/time ]; then
    timed() { /usr/bin/time -f '%U %S' -o "$work/run.time" "$@"; }
else
    timed() { echo "- -" >"$work/run.time"; "$@"; }
fi

# Runs "$@" REPEAT times, each writing its output to $work/run.out, and keeps
# the bench line of the fastest run in $work/best.line and its processor
# seconds in $work/best.cpu.
fastest() {
    rm -f "$work/best.line"
    i=0
    while [ "$i" -lt "$repeat" ]; do
        timed "$@" >"$work/run.out" 2>"$work/run.err" || true
        line=$(tail -n 1 "$work/run.out")
        case "$line" in
            pages=*) ;;
            *) echo "no bench line from: $*" >&2; cat "$work/run.err" >&2; exit 1 ;;
        esac
        if [ ! -f "$work/best.line" ] ||
            awk -v a="$(echo "$line" | field seconds)" -v b="$(field seconds <"$work/best.line")" \
                'BEGIN { exit !(a < b) }'; then
            echo "$line" >"$work/best.line"
            cp "$work/run.out" "$work/best.out"
            tail -n 1 "$work/run.time" | awk '{ if ($1 == "-") print "-"; else printf "%.2f", $1 + $2 }' \
                >"$work/best.cpu"
        fi
        i=$((i + 1))
    done
}

# Times the files given as one batch: the floor first, then each format on
# each number of threads, a line each.
time_set() {
    # The floor runs first, which also brings the files into the page cache.
    fastest "$floor" "$@"
    floor_line=$(cat "$work/best.line")
    floor_seconds=$(echo "$floor_line" | field seconds)

    printf '%-10s %6s %9s %8s %7s %8s %6s\n' what pages seconds pages/s ratio rss_mb cpu_s
    printf '%-10s %6s %9s %8s %7s %8s %6s\n' floor "$(echo "$floor_line" | field pages)" "$floor_seconds" \
        "$(echo "$floor_line" | field pages_per_s)" 1.00 "$(echo "$floor_line" | field peak_rss_mb)" \
        "$(cat "$work/best.cpu")"

    for format in ${FORMATS:-docx txt}; do
        for threads in ${THREADS:-1 0}; do
            out="$work/$format"
            # "xlsx-one" and "csv-one": all pages into one sheet (one CSV file).
            case "$format" in
                *-one) set -- --threads "$threads" --one-sheet --format "${format%-one}" "$@" ;;
                *) set -- --threads "$threads" --format "$format" "$@" ;;
            esac
            # A file that does not end done makes convert exit 1; its line says why.
            fastest sh -c 'rm -rf "$1" && mkdir -p "$1" && shift && exec "$@"' sh "$out" \
                "$convert" --bench --out "$out" "$@"
            shift 4
            [ "$format" = "${format%-one}" ] || shift
            # One thread keeps the format's name; other runs say their threads ("all": every core).
            label=$format
            [ "$threads" = 1 ] || label="$format/$([ "$threads" = 0 ] && echo all || echo "$threads")"
            line=$(cat "$work/best.line")
            seconds=$(echo "$line" | field seconds)
            ratio=$(awk -v a="$seconds" -v b="$floor_seconds" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
            printf '%-10s %6s %9s %8s %7s %8s %6s\n' "$label" "$(echo "$line" | field pages)" "$seconds" \
                "$(echo "$line" | field pages_per_s)" "$ratio" "$(echo "$line" | field peak_rss_mb)" \
                "$(cat "$work/best.cpu")"
            notdone=$(grep -v '^pages=' "$work/best.out" | grep -cv '^done' || true)
            [ "$notdone" -eq 0 ] || echo "  $label: $notdone file(s) did not end done" >&2
        done
    done
}

if [ $# -gt 0 ]; then
    time_set "$@"
else
    echo "== the book"
    time_set "$book"
    echo "== ICDAR 2013 dev"
    time_set "$corpus"/icdar2013/dev/*.pdf
    echo "== roundtrip/"
    time_set "$corpus"/roundtrip/*/report-??.pdf
fi
