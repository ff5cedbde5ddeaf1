#!/bin/sh
# A contact sheet filled from a large folder, previews opened from it and
# the sheet closed, in the program's own windows
# (build/bench/sheet_fill_harness on an Xvfb display of its own without a
# window manager), with the window manager's pings (tools/wmping) answered
# all along: the longest wait for an answer, which is to stay under 100 ms
# on a quiet machine, and the harness's own figures (its longest holds of
# the user-interface thread, the process's memory full and closed).
#
#   bench/sheet_fill.sh BUILD_DIR [FILES] [SIZE] [PREVIEWS]
#
# FILES (default 1000) JPEG files of SIZE (default 64x48, as ImageMagick's
# -size takes it; ten different pictures, cycled), named IMG_00001.JPG ...;
# PREVIEWS (default 0) of them opened as previews in turn after the fill.
# KEEP=DIR writes the folder there and leaves it; an existing folder of the
# right size is reused. CPUS=LIST runs the harness on those cores (a taskset
# list; all by default). Not part of the tests.
set -eu
if [ "${1:-}" = --on-display ]; then
    shift
    build=$1 folder=$2 previews=$3 work=$4
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    rm -f "$work/ready" "$work/go"
    taskset -c "${CPUS:-0-$(($(nproc) - 1))}" "$build/bench/sheet_fill_harness" "$folder" --previews "$previews" \
        --ready "$work/ready" --go "$work/go" >"$work/harness.txt" 2>"$work/stderr.txt" &
    harness=$!
    i=0
    while [ ! -e "$work/ready" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
    frame=$(xdotool search --onlyvisible --name '^Zyn Lumora' | head -1)
    [ -n "$frame" ] || { echo "no frame: $(cat "$work/stderr.txt")" >&2; kill "$harness"; exit 1; }
    # Pings in rounds of ten seconds until the harness has printed its
    # last figure; the longest wait of them all counts.
    touch "$work/go"
    rounds=0
    while ! grep -q rss-closed "$work/harness.txt" 2>/dev/null && kill -0 "$harness" 2>/dev/null; do
        "$build/bin/wmping" "$frame" 10 0 >>"$work/ping.txt" || true
        rounds=$((rounds + 1))
    done
    # Every ping is listed with its time: the previews' own are told apart.
    from=$(sed -n 's/.*previews-from \([0-9]*\).*/\1/p' "$work/harness.txt")
    to=$(sed -n 's/.*previews-to \([0-9]*\).*/\1/p' "$work/harness.txt")
    pings=$(awk -v from="${from:-0}" -v to="${to:-0}" '
        $1 == "slow" { if ($2 >= from && $2 <= to) { if ($3 > p) p = $3 } else if ($3 > f) f = $3 }
        $1 == "unanswered" { u++ }
        END { printf "wmping-longest-ms %d wmping-previews-longest-ms %d unanswered %d", f, p, u }' "$work/ping.txt")
    rm -f "$work/go"
    wait "$harness" || echo "harness failed: $(tail -3 "$work/stderr.txt")"
    echo "$(cat "$work/harness.txt")  $pings ($rounds rounds of 10 s)"
    exit 0
fi

build=$(cd "${1:?usage: sheet_fill.sh BUILD_DIR [FILES] [SIZE] [PREVIEWS]}" && pwd)
files=${2:-1000}
size=${3:-64x48}
previews=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=${KEEP:-$work}/jpeg-$files-$size
if [ "$(ls "$folder" 2>/dev/null | wc -l)" != "$files" ]; then
    rm -rf "$folder"
    mkdir -p "$folder/.base"
    i=0
    while [ $i -lt 10 ]; do
        convert -size "$size" -seed $((i + 1)) "gradient:#$((i % 10))0$((9 - i % 10))0a0-#f0$((i % 10))0$((i % 10))0" \
            +noise Gaussian -attenuate 0.3 -quality 90 "$folder/.base/b$i.jpg"
        i=$((i + 1))
    done
    n=1
    while [ $n -le "$files" ]; do
        cp "$folder/.base/b$((n % 10)).jpg" "$folder/$(printf 'IMG_%05d.JPG' $n)"
        n=$((n + 1))
    done
    rm -rf "$folder/.base"
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)  files: $files of $size  previews: $previews"
xvfb-run -a -s "-screen 0 1600x1200x24" sh "$0" --on-display "$build" "$folder" "$previews" "$work"
