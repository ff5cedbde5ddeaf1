#!/bin/sh
# The program's answers to the window manager's pings (tools/wmping) while
# the contact sheet's Save writes the tags of 1,000 raw files: every slide
# is selected and tagged (Ctrl+A, Ctrl+F), then Ctrl+S saves. Reports the
# longest wait for an answer while the save runs, which is to stay under
# 100 ms on a quiet machine, how long the save's progress window was up,
# and how many of a sample of the files the project's reader finds tagged
# afterwards. The program runs on an Xvfb display of its own without a
# window manager, with settings of its own.
#
#   bench/sheet_save_watchdog.sh BUILD_DIR [COUNT] [SECONDS]
#
# COUNT (default 1000) raw files of our own container are written first
# (zyrwrite: a SENSOR-sized lossless-JPEG sensor, default 3000x2000, with a
# thumbnail and camera settings, untagged). SECONDS (default 60): how long
# the pings go on from the Save's start. LOAD (default 60): the most seconds
# the sheet takes to list its files before the tags are set. CPUS=LIST as
# in the other benchmarks. Not part of the tests: it needs minutes, a few
# gigabytes of disk and a quiet machine.
set -eu
if [ "${1:-}" = --on-display ]; then
    shift
    build=$1 folder=$2 seconds=$3 work=$4 count=$5
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
    export LUMORA_WINDOW_TEXTS="$work/texts.txt"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    taskset -c "${CPUS:-2-7}" "$build/bin/Lumora" "$folder" 2>"$work/stderr.txt" &
    program=$!
    frame=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zyn Lumora' | head -1)
    [ -n "$frame" ] || { echo "no frame: $(cat "$work/stderr.txt")" >&2; kill "$program"; exit 1; }
    # The sheet has listed its files once its counts pane names them all.
    waited=0
    until grep -q "^status 2 | $count images" "$work/texts.txt" 2>/dev/null || [ $waited -ge "${LOAD:-60}" ]; do
        sleep 1
        waited=$((waited + 1))
    done
    echo "listed after ${waited} s"
    eval "$(xdotool getwindowgeometry --shell "$frame")"
    xdotool mousemove $((X + 300)) $((Y + 200)) click 1
    xdotool key ctrl+a
    sleep 2
    xdotool key ctrl+f
    sleep 2
    "$build/bin/wmping" "$frame" "$seconds" 100 >"$work/ping.txt" &
    echo "save asked at $(awk "{print int(\$1 * 1000)}" /proc/uptime) ms (the clock of the slow pings)"
    ping=$!
    start=$(date +%s%N)
    xdotool key ctrl+s
    # The save's progress window, from its coming to its going.
    shown=$(timeout 20 xdotool search --sync --name '^Saving File' | head -1 || true)
    if [ -n "$shown" ]; then
        echo "progress window after $((($(date +%s%N) - start) / 1000000)) ms"
        while xdotool search --name '^Saving File' >/dev/null 2>&1; do sleep 0.1; done
        echo "save ended after $((($(date +%s%N) - start) / 1000000)) ms"
    else
        echo "no progress window came within 20 s"
    fi
    wait "$ping" || true
    cat "$work/ping.txt"
    import -window root "$work/after-save.png" 2>/dev/null || true
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    exit 0
fi

build=$(cd "${1:?usage: sheet_save_watchdog.sh BUILD_DIR [COUNT] [SECONDS]}" && pwd)
count=${2:-1000}
seconds=${3:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/raws"
mkdir -p "$folder/.base"
"$build/bin/zyrwrite" --sample "$folder/.base/b.zyr" --sensor "${SENSOR:-3000x2000}" --ljpeg --thumb 160x120 \
    --settings-data --tag-word 0 >/dev/null
n=1
while [ $n -le "$count" ]; do
    cp "$folder/.base/b.zyr" "$folder/$(printf 'RAW_%04d.ZYR' $n)"
    n=$((n + 1))
done
rm -rf "$folder/.base"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)  files: $(ls "$folder" | wc -l)  $(du -sh "$folder" | cut -f1)"
xvfb-run -a -s "-screen 0 1600x1200x24" sh "$0" --on-display "$build" "$folder" "$seconds" "$work" "$count"
# A sample of the files, as the project's reader finds them.
tagged=0
for n in 1 $((count / 2)) "$count"; do
    "$build/bin/coreclient" open "$folder/$(printf 'RAW_%04d.ZYR' "$n")" | grep -q '"tagged": true' && tagged=$((tagged + 1))
done
echo "tagged afterwards: $tagged of 3 sampled files"
[ -z "${SHOT:-}" ] || cp "$work/after-save.png" "$SHOT"
