# What the bench scripts share; each sources it with its own arguments, after
# `set -eu`. Sets `root` (the project), `build` (the first argument when there
# is one, which it takes off; ./build otherwise), `corpus` (PW_CORPUS_DIR or
# the shared corpus beside the project), `convert` (CONVERT or the build's
# tools/convert) and `book` (the corpus' 117-page book).

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build"}
if [ $# -gt 0 ]; then shift; fi
corpus=${PW_CORPUS_DIR:-"$root/../shared/corpus"}
convert=${CONVERT:-"$build/tools/convert"}
book="$corpus/features/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"

# Stops the script when `convert` is not built.
need_convert() {
    [ -x "$convert" ] || { echo "missing $convert: build the target convert first" >&2; exit 2; }
}

# Stops the script when GNU time (/usr/bin/time), which the scripts read
# peak memory from, is not installed.
need_gnu_time() {
    [ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }
}

# Makes the temporary folder `work` (named after $1), removed when the
# script ends.
make_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
}

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The process that the wrapper $1 (GNU time, say) started, once it exists;
# nothing when the wrapper ended first.
child_of() {
    tries=0
    while [ $tries -lt 2000 ]; do
        pid=$(pgrep -P "$1" | head -n 1)
        [ -n "$pid" ] && { echo "$pid"; return; }
        # Ended, or ended and not yet waited for (a zombie answers kill -0).
        kill -0 "$1" 2>/dev/null || return
        case $(ps -o stat= -p "$1" 2>/dev/null) in Z*) return ;; esac
        sleep 0.005
        tries=$((tries + 1))
    done
}

# Signals the tool's process $2, run under the GNU time $1 (-f 'peak_kb=%M'
# -o $3/time, its output in $3/stdout), and waits for it to end: sets
# cancel_ms (from the signal to the end), peak_mb and status (the tool's
# first two fields).
signal_and_wait() {
    sent=$(now_ms)
    [ -n "$2" ] && kill -TERM "$2" 2>/dev/null
    wait "$1"
    cancel_ms=$(($(now_ms) - sent))
    peak_mb=$(sed -n 's/^peak_kb=//p' "$3/time" | awk '{printf "%d", $1 / 1024}')
    status=$(cut -f1,2 "$3/stdout" | tr '\t' ' ' | head -n 1)
}

# Field $1 of a `pages=N seconds=S pages_per_s=R peak_rss_mb=M` line on
# standard input.
field() {
    tr ' ' '\n' | sed -n "s/^$1=//p"
}

# Writes to $2 the book of exactly $1 pages: the corpus' own file at its
# length, otherwise the book repeated whole as often as it fits, then its
# first pages (qpdf).
repeat_book() {
    book_pages=$(qpdf --show-npages "$book")
    target=$2
    left=$1
    if [ "$left" -eq "$book_pages" ]; then
        cp "$book" "$target"
        return
    fi
    set --
    while [ "$left" -ge "$book_pages" ]; do
        set -- "$@" "$book"
        left=$((left - book_pages))
    done
    [ "$left" -eq 0 ] || set -- "$@" "$book" "1-$left"
    qpdf --empty --pages "$@" -- "$target"
}
