#!/usr/bin/env bash
# Feeds every damaged and hostile PDF of the shared corpus through the whole
# page conversion (pagedump: load, record, extract, tables, layout), one
# process per file with a time limit. A crash, a sanitizer report or a hang
# fails the run; a clean error exit is what such files should give.
# Usage: run-corpus.sh PAGEDUMP CORPUS_DIR
set -u
pagedump=$1
corpus=$2
[ -d "$corpus/robustness" ] || { echo "no corpus at $corpus: skipped"; exit 77; }
export ASAN_OPTIONS="exitcode=99:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=99:print_stacktrace=1"
failed=0
count=0
seeds="$(cd "$(dirname "$0")/../fuzz/seeds" && pwd)"
for f in "$corpus"/robustness/*/*.pdf "$corpus"/pdfplumber/*.pdf "$seeds"/*.pdf; do
  [ -f "$f" ] || continue
  count=$((count + 1))
  # A minute of processor time, which a busy machine does not shorten; the
  # clock only guards against a hang.
  (ulimit -t 60; exec timeout 600 "$pagedump" "$f" 1) >/dev/null 2>"${TMPDIR:-/tmp}/pw-robust.err"
  rc=$?
  if [ $rc -eq 124 ] || [ $rc -eq 99 ] || [ $rc -ge 128 ]; then
    echo "FAILED (exit $rc): $f"
    tail -n 20 "${TMPDIR:-/tmp}/pw-robust.err"
    failed=$((failed + 1))
  fi
done
rm -f "${TMPDIR:-/tmp}/pw-robust.err"
echo "$count files, $failed failed"
[ $failed -eq 0 ]
