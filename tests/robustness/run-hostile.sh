#!/usr/bin/env bash
# Converts each hostile file the project made through the batch tool and
# checks the line it ends with against the table below, the time (60 s of
# processor time: a busy machine stretches the clock, not the work; the
# clock only guards against a hang) and the peak memory (1 GB). Also checks the inputs that are not regular files
# and the signals a batch must survive cleanly.
# Usage: run-hostile.sh CONVERT SEEDS_DIR [CORPUS_DIR]
set -u
convert=$(realpath "$1")
seeds=$(realpath "$2")
corpus=${3:-}
export ASAN_OPTIONS="exitcode=99:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=99:print_stacktrace=1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=$((failed + 1)); }

# file | format | status | pages written | failed pages (fifth field) | words the output holds
cases='
count-2147483647.pdf|docx|done|1||Hello hostile world
count-100000000.pdf|txt|done|1||Hello hostile world
mediabox-40000.pdf|docx|done|1||Hello hostile world
mediabox-14400.pdf|txt|done|1||Hello hostile world
absurd-gap.pdf|docx|done|1||top bottom
absurd-gap-2e8.pdf|docx|done|1||top bottom
differences-overflow.pdf|docx|done|1||world
degenerate-cm.pdf|docx|done|1||Hello hostile world
fuzz-line-scale-overflow.pdf|docx|done|1||
lying-name-tree-40.pdf|docx|done|2||Chained
'
# The words of an output, one line: the text runs of a DOCX, or a TXT file.
output_words() {
  case "$1" in
    *.docx) unzip -p "$1" word/document.xml | grep -o '<w:t[^>]*>[^<]*</w:t>' | sed 's/<[^>]*>//g' | tr '\n' ' ' ;;
    *) tr '\n' ' ' <"$1" ;;
  esac | tr -s ' '
}
while IFS='|' read -r name format status pages failedPages words; do
  [ -n "$name" ] || continue
  out="$work/$name.out"
  mkdir -p "$out"
  line=$(ulimit -t 60; timeout 600 "$convert" --bench --format "$format" --out "$out" "$seeds/$name" 2>"$work/err")
  rc=$?
  if [ $rc -eq 124 ] || [ $rc -eq 99 ] || [ $rc -ge 128 ]; then
    fail "$name: exit $rc"; tail -n 20 "$work/err"; continue
  fi
  first=$(printf '%s\n' "$line" | head -n 1)
  IFS=$'\t' read -r gotStatus gotPages _ _ gotFailed <<<"$first"
  [ "$gotStatus" = "$status" ] || fail "$name: status '$gotStatus', expected '$status'"
  [ "$gotPages" = "$pages" ] || fail "$name: $gotPages pages written, expected $pages"
  [ "${gotFailed:-}" = "$failedPages" ] || fail "$name: failed pages '${gotFailed:-}', expected '$failedPages'"
  IFS=$'\t' read -r _ _ _ output _ <<<"$first"
  if [ -n "$words" ]; then
    for word in $words; do
      output_words "$output" | grep -qw "$word" || fail "$name: '$word' is missing from $output"
    done
  fi
  rss=$(printf '%s\n' "$line" | sed -n 's/.*peak_rss_mb=\([0-9]*\).*/\1/p')
  [ -n "$rss" ] && [ "$rss" -lt 1024 ] || fail "$name: peak memory ${rss:-?} MB"
done <<<"$cases"

# Inputs that are not regular files fail at once with a reason.
mkfifo "$work/pipe.pdf"
for input in "$work/pipe.pdf" /dev/zero "$work"; do
  line=$(timeout 300 "$convert" --format txt --out "$work/np" "$input" 2>"$work/err")
  rc=$?
  [ $rc -ne 124 ] || { fail "$input: hangs"; continue; }
  case "$line" in failed*) ;; *) fail "$input: '$line', expected failed" ;; esac
  grep -q "not a file" "$work/err" || fail "$input: no 'not a file' reason"
done

# Names as Linux allows them: a tab and a line end in the name stay one
# escaped field of one status line; a backslash is part of the name; a name
# that looks like an option comes after "--".
mkdir -p "$work/names" "$work/names-out"
cp "$seeds/count-2147483647.pdf" "$work/names/$(printf 'tab\tand\nline.pdf')"
cp "$seeds/count-2147483647.pdf" "$work/names/back\\slash.pdf"
cp "$seeds/count-2147483647.pdf" "$work/names/-dash.pdf"
out=$(cd "$work/names" && "$convert" --format txt --out "$work/names-out" -- "$(printf 'tab\tand\nline.pdf')" \
  'back\slash.pdf' -dash.pdf 2>/dev/null)
[ "$(printf '%s\n' "$out" | wc -l)" -eq 3 ] || fail "names: $(printf '%s\n' "$out" | wc -l) status lines, expected 3"
printf '%s\n' "$out" | sed -n 1p | grep -qF 'tab\tand\nline.txt' || fail "names: tab and line end not escaped"
printf '%s\n' "$out" | sed -n 2p | grep -qF 'back\\slash.txt' || fail "names: backslash not kept"
[ -f "$work/names-out/back\\slash.txt" ] || fail "names: back\\slash.txt was not written"
[ -f "$work/names-out/-dash.txt" ] || fail "names: -dash.txt was not written"
for line in $(printf '%s\n' "$out" | cut -f1); do [ "$line" = done ] || fail "names: a file ended $line"; done

# SIGTERM in the middle of a batch: the finished file keeps its output and
# its line, the file that converts leaves nothing, nor does the temporary
# folder.
book=$(ls "$corpus"/features/009-*/*.pdf 2>/dev/null | head -n 1)
if [ -n "$book" ]; then
  mkdir -p "$work/tmp" "$work/sig"
  cp "$book" "$work/book-a.pdf"
  cp "$book" "$work/book-b.pdf"
  TMPDIR="$work/tmp" "$convert" --format docx --out "$work/sig" "$seeds/count-2147483647.pdf" \
    "$work/book-a.pdf" "$work/book-b.pdf" >"$work/sig.out" 2>/dev/null &
  pid=$!
  # The signal comes once the first file is done, while the first book
  # converts (or is about to): either way both books end cancelled. The
  # wait only guards against a hang.
  for _ in $(seq 1 6000); do
    [ -f "$work/sig/count-2147483647.docx" ] && break
    sleep 0.05
  done
  kill -TERM $pid
  wait $pid
  lines=$(cut -f1 "$work/sig.out" | tr '\n' ' ')
  [ "$lines" = "done cancelled cancelled " ] || fail "SIGTERM: lines '$lines', expected 'done cancelled cancelled'"
  [ -f "$work/sig/count-2147483647.docx" ] || fail "SIGTERM: the finished file's output is gone"
  leftovers=$(ls -A "$work/sig" | grep -v '^count-2147483647.docx$')
  [ -z "$leftovers" ] || fail "SIGTERM: partial output left: $leftovers"
  [ -z "$(ls -A "$work/tmp")" ] || fail "SIGTERM: temporary folder left: $(ls -A "$work/tmp")"
else
  echo "no corpus book: the signal case is skipped"
fi

echo "hostile files: $failed failed"
[ $failed -eq 0 ]
