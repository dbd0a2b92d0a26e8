#!/usr/bin/env bash
# Runs each fuzz target of a libFuzzer build a short while, from a copy of
# its committed seeds, so that the seeds stay as they are. What a target
# finds is kept under BUILD/fuzz-findings/TARGET; a finding fails the run:
# copy the input into tests/fuzz/crashes/TARGET once the fault is mended, and
# every build's tests replay it from then on.
# Usage: run-fuzzers.sh BUILD [SECONDS_EACH]
set -u
build=$(realpath "$1")
seconds=${2:-20}
list="$build/fuzz-targets.txt"
[ -f "$list" ] || { echo "no $list: configure with -DPAGEWRIGHT_FUZZER=ON first" >&2; exit 2; }
# What system libraries keep until the process ends is no finding.
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/../tests/lsan-system.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
failed=0
while read -r name program seeds; do
  [ -n "$name" ] || continue
  work="$build/fuzz-work/$name"
  findings="$build/fuzz-findings/$name"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp -r "$seeds"/. "$work"/
  echo "== $name: $seconds s"
  # One input may take at most 30 s and 2 GB; leaks are the sanitizer
  # build's to find, not the fuzzer's.
  if ! "$program" "$work" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -detect_leaks=0 \
      -print_final_stats=1 -artifact_prefix="$findings/" >"$build/fuzz-work/$name.log" 2>&1; then
    echo "FAILED: $name (input and log under $findings)"
    cp "$build/fuzz-work/$name.log" "$findings/"
    tail -n 30 "$build/fuzz-work/$name.log"
    failed=$((failed + 1))
  fi
  grep -E '^stat::number_of_executed_units' "$build/fuzz-work/$name.log" || true
done <"$list"
echo "fuzz targets: $failed failed"
[ $failed -eq 0 ]
