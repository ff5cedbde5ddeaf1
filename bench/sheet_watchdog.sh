#!/bin/sh
# The program's answers to the window manager's pings (tools/wmping) while
# a contact sheet of 500 JPEG files opens, fills its slides and is paged
# from top to bottom with Page Down: the longest wait for an answer, which
# is to stay under one second (no progress dialog is up meanwhile). The
# program runs on an Xvfb display of its own without a window manager,
# with settings of its own.
#
#   bench/sheet_watchdog.sh BUILD_DIR [FOLDER] [SECONDS]
#
# FOLDER: a folder to open (bench/sheet_open_vs_mogrify.sh leaves one with
# KEEP=DIR); without it 500 files are written first. SECONDS (default 40):
# how long the pings go on; Page Down is pressed every quarter second for
# the first half of that time. CPUS=LIST as in the other benchmarks.
# Not part of the tests: it needs minutes and a quiet machine.
set -eu
if [ "${1:-}" = --on-display ]; then
    shift
    build=$1 folder=$2 seconds=$3 work=$4
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    start=$(date +%s%N)
    taskset -c "${CPUS:-2-7}" "$build/bin/Lumora" "$folder" 2>"$work/stderr.txt" &
    program=$!
    frame=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zyn Lumora' | head -1)
    [ -n "$frame" ] || { echo "no frame: $(cat "$work/stderr.txt")" >&2; kill "$program"; exit 1; }
    echo "frame after $((($(date +%s%N) - start) / 1000000)) ms"
    "$build/bin/wmping" "$frame" "$seconds" >"$work/ping.txt" &
    ping=$!
    # A click on the sheet gives it the keys; then page down to the end.
    eval "$(xdotool getwindowgeometry --shell "$frame")"
    xdotool mousemove $((X + 300)) $((Y + 200)) click 1
    pages=$((seconds * 2))
    i=0
    while [ $i -lt $pages ]; do
        xdotool key Next
        sleep 0.25
        i=$((i + 1))
    done
    wait "$ping" || true
    cat "$work/ping.txt"
    import -window root "$work/after-paging.png" 2>/dev/null || true
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    exit 0
fi

build=$(cd "${1:?usage: sheet_watchdog.sh BUILD_DIR [FOLDER] [SECONDS]}" && pwd)
seconds=${3:-40}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/sheet_folders.sh"
folder=$(given_or_new_jpeg_folder "${2:-}" "$work")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)  files: $(ls "$folder" | wc -l)"
xvfb-run -a -s "-screen 0 1600x1200x24" sh "$0" --on-display "$build" "$folder" "$seconds" "$work"
[ -z "${SHOT:-}" ] || cp "$work/after-paging.png" "$SHOT"
