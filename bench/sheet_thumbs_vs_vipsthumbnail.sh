#!/bin/sh
# Every thumbnail of a folder of camera-size JPEG files made by the program
# against vipsthumbnail on the same files and the same cores:
# - the program: a contact sheet of the folder opened in its own windows
#   (build/bench/sheet_open_harness on an Xvfb display of its own, without
#   a window manager), from the open command until every slide has been
#   drawn with its thumbnail, paged through as Page Down does; meanwhile
#   the window manager's pings (tools/wmping) go on, and the longest wait
#   for an answer is the window's longest stall;
# - `vipsthumbnail -s 160` over every file of the folder in one process,
#   and in as many processes as the cores given (xargs -P).
# Two folders of FILES JPEG files of 3000 x 2000 (bench/sheet_folders.sh):
# one whose files carry an Exif thumbnail, as camera files do, and the same
# pictures without one (vipsthumbnail decodes the main image either way,
# the program only without one).
# Each round runs the programs in an order one further along than the
# round before, so a change of the machine's load hits them alike; every
# round's figures are printed (milliseconds), then the median of each.
#
#   bench/sheet_thumbs_vs_vipsthumbnail.sh BUILD_DIR [ROUNDS] [FILES]
#
# ROUNDS default 3, FILES default 1000. CPUS=LIST runs everything on those
# cores (a taskset list, default 2-7). KEEP=DIR writes the folders there and
# leaves them; an existing folder of the right size is reused.
# Needs vipsthumbnail (Debian: libvips-tools). Not part of the tests: it
# writes some 5 GB and takes minutes.
set -eu
if [ "${1:-}" = --on-display ]; then
    # One run of the harness with the pings going on until it is done;
    # prints its line and the longest wait of the pings.
    shift
    build=$1 folder=$2 work=$3
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    rm -f "$work/ready" "$work/go" "$work/harness.txt" "$work/ping.txt"
    taskset -c "$CPUS" "$build/bench/sheet_open_harness" "$folder" --ready "$work/ready" --go "$work/go" \
        --watch-open >"$work/harness.txt" 2>"$work/stderr.txt" &
    harness=$!
    i=0
    while [ ! -e "$work/ready" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
    frame=$(xdotool search --onlyvisible --name '^Zyn Lumora' | head -1)
    [ -n "$frame" ] || { echo "no frame: $(cat "$work/stderr.txt")" >&2; kill "$harness"; exit 1; }
    touch "$work/go"
    while ! grep -q all-slides-ms "$work/harness.txt" 2>/dev/null && kill -0 "$harness" 2>/dev/null; do
        "$build/bin/wmping" "$frame" 5 >>"$work/ping.txt" || true
    done
    longest=$(awk '$1 == "pings" { if ($6 > l) l = $6 } END { print l + 0 }' "$work/ping.txt")
    rm -f "$work/go"
    wait "$harness" || echo "harness failed: $(tail -3 "$work/stderr.txt")" >&2
    echo "$(cat "$work/harness.txt") wmping-longest-ms $longest"
    exit 0
fi

build=$(cd "${1:?usage: sheet_thumbs_vs_vipsthumbnail.sh BUILD_DIR [ROUNDS] [FILES]}" && pwd)
rounds=${2:-3}
files=${3:-1000}
CPUS=${CPUS:-2-7}
export CPUS
command -v vipsthumbnail >/dev/null 2>&1 || {
    echo "sheet_thumbs_vs_vipsthumbnail.sh: vipsthumbnail is missing (Debian: apt-get install libvips-tools)" >&2
    exit 1
}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sheet_folders.sh"
export LUMORA_PROGRAM_DIR="$build/bin" LUMORA_SYSTEM_DIR="$build/share/lumora/system" NO_AT_BRIDGE=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
data=${KEEP:-$tmp}
mkdir -p "$data"
[ "$(ls "$data/exif" 2>/dev/null | wc -l)" = "$files" ] || { rm -rf "$data/exif"; make_jpeg_folder "$data/exif" "$files"; }
[ "$(ls "$data/bare" 2>/dev/null | wc -l)" = "$files" ] || { rm -rf "$data/bare"; make_jpeg_folder "$data/bare" "$files" bare; }
# The cores in the list, counted as taskset sees them.
cores=$(taskset -c "$CPUS" nproc)

now_ms() { echo $(($(date +%s%N) / 1000000)); }
field() { echo "$1" | tr ' ' '\n' | grep -A1 -x "$2" | tail -1; }

vips_files() { # processes, folder: ms
    rm -rf "$tmp/out" && mkdir -p "$tmp/out"
    # One process takes every file; several take batches small enough that
    # they end close together.
    batch=$files
    [ "$1" = 1 ] || batch=$(((files + 4 * $1 - 1) / (4 * $1)))
    start=$(now_ms)
    ls "$2" | sed "s|^|$2/|" |
        taskset -c "$CPUS" xargs -P "$1" -n "$batch" vipsthumbnail -s 160 -o "$tmp/out/%s.jpg"
    elapsed=$(($(now_ms) - start))
    [ "$(ls "$tmp/out" | wc -l)" = "$files" ] || { echo "vipsthumbnail: not every thumbnail made" >&2; exit 1; }
    echo "$elapsed"
}

run() { # one program of the round, on one folder
    case $1 in
    lumora)
        line=$(xvfb-run -a -s "-screen 0 1600x1200x24" sh "$0" --on-display "$build" "$data/$2" "$tmp")
        echo "lumora-$2: $line" >&2
        [ "$(field "$line" slides)" = "$files" ] || { echo "lumora: not every file a slide" >&2; exit 1; }
        echo "lumora_$2_all $(field "$line" all-slides-ms)"
        echo "lumora_$2_stall $(field "$line" wmping-longest-ms)" ;;
    vips1) echo "vips1_$2 $(vips_files 1 "$data/$2")" ;;
    vipsN) echo "vips${cores}_$2 $(vips_files "$cores" "$data/$2")" ;;
    esac
}

programs="lumora:exif vips1:exif vipsN:exif lumora:bare vips1:bare vipsN:bare"
count=$(echo "$programs" | wc -w)
r=0
while [ "$r" -lt "$rounds" ]; do
    set -- $programs
    k=0
    while [ $k -lt $((r % count)) ]; do
        first=$1
        shift
        set -- "$@" "$first"
        k=$((k + 1))
    done
    echo "round $((r + 1)): $*" >&2
    for p in "$@"; do run "${p%%:*}" "${p#*:}"; done >>"$tmp/figures"
    r=$((r + 1))
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)  cores: $CPUS ($cores)  files: $files"
print_medians "$tmp/figures"
