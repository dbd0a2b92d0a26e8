#!/bin/sh
# Time and peak memory of converting pages of very many text lines, blocks
# and words (bench/many-text-pdfs.py writes them), on THREADS page threads
# (default 1; 0: every core), each format on its own; then how long a SIGTERM sent after three seconds takes to end the
# run. Each run is cut off after LIMIT seconds (default 120).
#
# Usage: bench/many-text-bench.sh [BUILD_DIR]
#   FORMATS (default "txt docx xlsx") names the outputs; SIZES the counts
#   handed to the generator (default: its own). Needs GNU time.
set -eu

. "$(dirname "$0")/common.sh"

need_convert
need_gnu_time
make_work many-text-bench
limit=${LIMIT:-120}

# shellcheck disable=SC2086
/usr/bin/python3 "$here/many-text-pdfs.py" "$work/files" ${SIZES:-}

printf '%-28s %-5s %9s %8s %12s\n' file format seconds peak_mb term_seconds
for file in "$work"/files/*.pdf; do
    name=$(basename "$file" .pdf)
    if [ -n "${ONLY:-}" ] && ! echo " $ONLY " | grep -q " $name "; then continue; fi
    for format in ${FORMATS:-txt docx xlsx}; do
        rm -rf "$work/out" && mkdir "$work/out"
        # GNU time reports the run's peak even when the guard below kills it.
        /usr/bin/time -f 'elapsed=%e peak_kb=%M' -o "$work/time" \
            "$convert" --threads "${THREADS:-1}" --format "$format" --out "$work/out" "$file" \
            >"$work/run.out" 2>"$work/run.err" &
        timer=$!
        ( sleep "$limit"; pkill -KILL -P "$timer" ) 2>/dev/null &
        guard=$!
        status=0
        wait "$timer" || status=$?
        pkill -P "$guard" 2>/dev/null || true
        seconds=$(sed -n 's/.*elapsed=\([^ ]*\).*/\1/p' "$work/time")
        peak=$(sed -n 's/.*peak_kb=\([0-9]*\).*/\1/p' "$work/time")
        [ "$status" -eq 0 ] || seconds=">$seconds(rc=$status)"

        rm -rf "$work/out" && mkdir "$work/out"
        "$convert" --threads "${THREADS:-1}" --format "$format" --out "$work/out" "$file" >/dev/null 2>&1 &
        pid=$!
        sleep 3
        kill -TERM "$pid" 2>/dev/null || true
        start=$(date +%s.%N)
        # Waits on the run itself; a run still alive after LIMIT is killed.
        ( sleep "$limit"; kill -KILL "$pid" 2>/dev/null ) &
        guard=$!
        wait "$pid" 2>/dev/null || true
        pkill -P "$guard" 2>/dev/null || true
        term=$(echo "$(date +%s.%N) $start" | awk '{printf "%.2f", $1 - $2}')
        printf '%-28s %-5s %9s %8.1f %12s\n' "$(basename "$file")" "$format" "$seconds" \
            "$(echo "${peak:-0}" | awk '{print $1 / 1024}')" "$term"
    done
done
