#!/bin/sh
# Times `tools/convert --format txt` of a one-page PDF against `pdftotext` on
# the same file: what a short file costs, start-up and exit included. Prints
# the median wall time of each and the ratio (convert / pdftotext).
#
# Usage: bench/startup-bench.sh [BUILD_DIR] [FILE.pdf]
#   BUILD_DIR defaults to ./build; FILE defaults to the first page of the
#   corpus' book. RUNS (default 20) runs of each, interleaved, so that load on
#   the machine falls on both alike. OTHER names a second convert (another
#   build's) timed in the same rounds, for an A/B comparison.
# Needs `pdftotext` (poppler-utils) and `qpdf` for the default file.
set -eu

. "$(dirname "$0")/common.sh"
runs=${RUNS:-20}

need_convert
command -v pdftotext >/dev/null || { echo "missing pdftotext: install poppler-utils" >&2; exit 2; }
make_work startup-bench
if [ $# -gt 0 ]; then
    pdf=$1
else
    pdf="$work/one-page.pdf"
    qpdf --empty --pages "$book" 1 -- "$pdf"
fi

/usr/bin/python3 - "$runs" "$pdf" "$work" "$convert" "${OTHER:-}" <<'PY'
import os, statistics, subprocess, sys, time

runs, pdf, work, convert, other = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
commands = {
    "pdftotext": ["pdftotext", pdf, os.path.join(work, "floor.txt")],
    "convert": [convert, "--format", "txt", "--threads", "1", "--out", os.path.join(work, "a"), pdf],
}
if other:
    commands["other"] = [other, "--format", "txt", "--threads", "1", "--out", os.path.join(work, "b"), pdf]
for name in ("a", "b"):
    os.makedirs(os.path.join(work, name), exist_ok=True)
times = {name: [] for name in commands}
for _ in range(runs):
    for name, command in commands.items():
        for folder in ("a", "b"):
            for entry in os.listdir(os.path.join(work, folder)):
                os.remove(os.path.join(work, folder, entry))
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)
floor = statistics.median(times["pdftotext"])
print(f"{'program':<10} {'median_ms':>10} {'min_ms':>8} {'ratio':>6}")
for name, values in times.items():
    median = statistics.median(values)
    print(f"{name:<10} {median * 1000:10.1f} {min(values) * 1000:8.1f} {median / floor:6.2f}")
PY
