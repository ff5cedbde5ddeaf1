#!/bin/sh
# The program's answers to the window manager's pings (tools/wmping) while
# it works on a contact sheet of 500 JPEG files: the longest wait for an
# answer, which is to stay under one second except while a progress
# dialog is up.
# - paste: the real program (bin/Lumora), driven by keys and clicks as a
#   user does: the first slide turned a quarter turn (Ctrl+R) and its
#   settings copied (Ctrl+Shift+C), slides 1 to 200 selected (a click on
#   the first, Shift+click on the 200th), Paste Settings (Ctrl+Shift+V)
#   and the sheet paged through while the slides render again;
# - drop-slides: 50 slides of a second sheet (a tab of the same program)
#   dropped as copies onto the sheet through the sheet's drop target, as a
#   drag from that tab ends (build/bench/sheet_open_harness: a real drag
#   under Xvfb does not end reliably);
# - drop-files: 50 files dropped as copies onto the sheet the way a file
#   manager's drag ends (the harness again).
# Each case runs on an Xvfb display of its own without a window manager,
# with settings of its own; the sheet is opened and drawn before the pings
# start. With SHOT=DIR each case leaves pictures of the screen there: the
# paste two afterwards, a drop one while it works.
#
#   bench/sheet_paste_drop_watchdog.sh BUILD_DIR [FOLDER] [CASES]
#
# FOLDER: 500 JPEG files (bench/sheet_open_vs_mogrify.sh leaves one with
# KEEP=DIR); without it they are written first. The folder is not changed:
# the drops go into a copy. CASES: any of "paste drop-slides drop-files"
# (default all three). PING_SECONDS=N: how long the pings go on (default 60).
# CPUS=LIST as in the other benchmarks.
# Not part of the tests: it needs minutes and a quiet machine.
set -eu

# The real program with the keys and clicks of the paste case. Slides are
# 178 pixels wide and 210 high in cells of 188 x 220 behind a 10 pixel
# margin, at the default zoom and information strip; the sheet's client
# area starts at SHEET_LEFT, SHEET_TOP in the frame (1, 99 with the
# program's own first-run layout: menu, toolbar, tabs).
paste_on_display() { # build folder seconds work
    build=$1 folder=$2 seconds=$3 work=$4
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
    export LUMORA_WINDOW_TEXTS="$work/texts.txt"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    taskset -c "${CPUS:-2-7}" "$build/bin/Lumora" "$folder" 2>"$work/stderr.txt" &
    program=$!
    frame=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zyn Lumora' | head -1)
    [ -n "$frame" ] || { echo "no frame: $(cat "$work/stderr.txt")" >&2; kill "$program"; exit 1; }
    xdotool windowfocus --sync "$frame"
    eval "$(xdotool getwindowgeometry --shell "$frame")"
    # The sheet's client area: where the first slide's grey cell starts.
    left=$((X + ${SHEET_LEFT:-1})) top=$((Y + ${SHEET_TOP:-99})) width=${SHEET_WIDTH:-$WIDTH}
    columns=$(((width - 20) / 188))
    # Every slide drawn once: paged to the end and back.
    xdotool mousemove $((left + 100)) $((top + 100)) click 1
    i=0
    while [ $i -lt 40 ]; do xdotool key Next; sleep 0.25; i=$((i + 1)); done
    xdotool key Home
    sleep 2
    xdotool mousemove $((left + 10 + 89)) $((top + 10 + 90)) click 1
    sleep 0.5
    xdotool key ctrl+r
    sleep 1
    xdotool key ctrl+shift+c
    # The 200th slide's row brought to the top, line by line.
    rows=$((199 / columns))
    i=0
    while [ $i -lt $rows ]; do xdotool key Down; i=$((i + 1)); done
    sleep 1
    xdotool mousemove $((left + 10 + (199 % columns) * 188 + 89)) $((top + 10 + 90)) keydown shift click 1 keyup shift
    sleep 1
    grep '^status' "$work/texts.txt" >"$work/status-selected.txt" 2>/dev/null || true
    "$build/bin/wmping" "$frame" "$seconds" >"$work/ping.txt" &
    ping=$!
    sleep 1
    xdotool key ctrl+shift+v
    # The pasted slides render again as they come into sight.
    xdotool key Home
    i=0
    while [ $i -lt $((rows + 2)) ]; do xdotool key Down; sleep 0.3; i=$((i + 1)); done
    wait "$ping" || true
    cat "$work/ping.txt"
    echo "columns $columns; before the paste: $(tr '\n' ' ' <"$work/status-selected.txt")"
    # Pictures: the top of the sheet, and the row of the 200th slide, the
    # last one pasted onto.
    xdotool key Home
    sleep 2
    import -window root "$work/after-paste.png" 2>/dev/null || true
    i=0
    while [ $i -lt $rows ]; do xdotool key Down; i=$((i + 1)); done
    sleep 2
    import -window root "$work/after-paste-200.png" 2>/dev/null || true
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
}

# The harness with one drop; the pings start once the sheet is drawn and
# end before the harness does.
harness_on_display() { # build folder seconds work case source
    build=$1 folder=$2 seconds=$3 work=$4 case=$5 source=$6
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    rm -f "$work/ready" "$work/go"
    taskset -c "${CPUS:-2-7}" "$build/bench/sheet_open_harness" "$folder" "--$case" "$source" \
        --ready "$work/ready" --go "$work/go" >"$work/harness.txt" 2>"$work/stderr.txt" &
    harness=$!
    n=0
    while [ ! -e "$work/ready" ]; do
        kill -0 "$harness" 2>/dev/null || { echo "harness ended: $(cat "$work/stderr.txt")" >&2; exit 1; }
        sleep 0.5
        n=$((n + 1))
        [ $n -lt 1200 ] || { echo "harness never ready" >&2; kill "$harness"; exit 1; }
    done
    frame=$(xdotool search --onlyvisible --name '^Zyn Lumora' | head -1)
    "$build/bin/wmping" "$frame" "$seconds" >"$work/ping.txt" &
    ping=$!
    sleep 1
    touch "$work/go"
    # A picture while the drop works (its progress window, when it is up).
    sleep 0.4
    import -window root "$work/$case.png" 2>/dev/null || true
    wait "$ping" || true
    rm -f "$work/go"
    wait "$harness" || true
    cat "$work/ping.txt"
    cat "$work/harness.txt"
}

if [ "${1:-}" = --on-display ]; then
    shift
    case $5 in
    paste) paste_on_display "$1" "$2" "$3" "$4" ;;
    *) harness_on_display "$@" ;;
    esac
    exit 0
fi

build=$(cd "${1:?usage: sheet_paste_drop_watchdog.sh BUILD_DIR [FOLDER] [CASES]}" && pwd)
cases=${3:-paste drop-slides drop-files}
seconds=${PING_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
. "$here/sheet_folders.sh"
folder=$(given_or_new_jpeg_folder "${2:-}" "$work")
for c in $cases; do
    # A fresh copy each time: the paste and the drops change the folder.
    rm -rf "$work/sheet" "$work/drop" "$work/display"
    cp -r "$folder" "$work/sheet"
    mkdir -p "$work/drop" "$work/display"
    n=1
    for f in $(ls "$folder" | head -n 50); do
        cp "$folder/$f" "$work/drop/$(printf 'DRP_%04d.JPG' $n)"
        n=$((n + 1))
    done
    echo "== $c  load: $(cut -d' ' -f1-3 /proc/loadavg)  files: $(ls "$work/sheet" | wc -l)"
    xvfb-run -a -s "-screen 0 1600x1200x24" sh "$0" --on-display "$build" "$work/sheet" "$seconds" \
        "$work/display" "$c" "$work/drop"
    [ -z "${SHOT:-}" ] || cp "$work/display/"*.png "$SHOT/" 2>/dev/null || true
done
