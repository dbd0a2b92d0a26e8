#!/bin/sh
# How long the batch tool takes to end after a SIGTERM on page trees of a
# few KB that number millions to billions of pages, and on a page that the
# drawing bound cuts (forms 40 deep, each drawing the next twice): for each
# case, how long the file takes to open (its page tree counted, until the
# page threads run), the milliseconds from the signal to the end of the
# process, its peak memory, its status line, and how many private temporary
# folders it left behind. A case is signalled once it converts
# (its page threads started), and once as soon as it runs (while the file
# is opened and its tree counted).
# Prints one line per case and moment:
#   case=NAME at=open|converting opened_s=S cancel_ms=M peak_mb=P status=STATUS left=N
#
# Usage: page-tree-cancel-bench.sh BUILD [CASES...]
#   CASES default to: shared-7 shared-8 shared-9 shared-9x11 null-refs-page not-pages forms-40
set -u

. "$(dirname "$0")/common.sh"
cases=${*:-"shared-7 shared-8 shared-9 shared-9x11 null-refs-page not-pages forms-40"}
need_convert
need_gnu_time

make_work tree-cancel
# The tool's private temporary folders go under a folder of the bench's own,
# so that what a run leaves behind is seen.
mkdir "$work/tmp"

for name in $cases; do
    pdf=$work/$name.pdf
    python3 "$here/page-tree-pdfs.py" "$name" "$pdf" || exit 2
    for at in open converting; do
        out=$work/out-$name-$at
        mkdir -p "$out"
        start=$(now_ms)
        TMPDIR=$work/tmp /usr/bin/time -f 'peak_kb=%M' -o "$out/time" \
            "$convert" --format txt --threads 8 --out "$out" "$pdf" >"$out/stdout" 2>"$out/stderr" &
        timer=$!
        program=$(child_of "$timer")
        opened=""
        if [ "$at" = converting ] && [ -n "$program" ]; then
            # Converting once the page threads run (nine threads or more); a
            # file of one page, once it draws.
            case $name in forms-*) sleep 0.5 ;; esac
            while kill -0 "$program" 2>/dev/null; do
                case $name in forms-*) break ;; esac
                threads=$(sed -n 's/^Threads:[[:space:]]*//p' "/proc/$program/status" 2>/dev/null)
                [ -n "$threads" ] && [ "$threads" -ge 9 ] && break
                sleep 0.01
            done
            opened=$(( $(now_ms) - start ))
        fi
        signal_and_wait "$timer" "$program" "$out"
        left=$(find "$work/tmp" -mindepth 1 -maxdepth 1 | wc -l)
        rm -rf "$work/tmp"/*
        opened_s=$(echo "${opened:-0}" | awk '{printf "%.2f", $1 / 1000}')
        echo "case=$name at=$at opened_s=$opened_s cancel_ms=$cancel_ms peak_mb=$peak_mb status=${status:-none} left=$left"
    done
done
