#!/bin/sh
# A contact sheet of 500 files opened in the program's own windows
# (build/bench/sheet_open_harness, on an Xvfb display of its own) against
# the outside thumbnailers over the same files:
# - 500 JPEG files of 3000 x 2000 with Exif thumbnails: the time from the
#   open command to the last slide of the first screen drawn, and to every
#   slide drawn (paged through as Page Down does), against
#   `mogrify -thumbnail 160x120` over the first screen's files and over all
#   500; then Paste Settings onto the first 200 slides until each has
#   rendered its thumbnail again, against mogrify over those 200 files;
# - 500 raw files of zyrwrite: the same two times, against coreclient's
#   thumbnail render (`coreclient render F OUT --thumbnail`, a process per
#   file) of the first screen's files and of all 500.
# Each round runs the programs in an order one further along than the
# round before, so a change of the machine's load hits them alike; every
# round's figures are printed (milliseconds), then the median of each.
#
#   bench/sheet_open_vs_mogrify.sh BUILD_DIR [ROUNDS] [FILES]
#
# CPUS=LIST runs everything on those cores (a taskset list, default 2-7).
# KEEP=DIR writes the folders there and leaves them (for
# bench/sheet_watchdog.sh); an existing folder of the right size is reused.
# Not part of the tests: it writes some 5 GB and takes minutes.
set -eu
build=$(cd "${1:?usage: sheet_open_vs_mogrify.sh BUILD_DIR [ROUNDS] [FILES]}" && pwd)
rounds=${2:-3}
files=${3:-500}
paste=200
cpus=${CPUS:-2-7}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sheet_folders.sh"
export LUMORA_PROGRAM_DIR="$build/bin" LUMORA_SYSTEM_DIR="$build/share/lumora/system" NO_AT_BRIDGE=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
data=${KEEP:-$tmp}
mkdir -p "$data"
[ "$(ls "$data/jpeg" 2>/dev/null | wc -l)" = "$files" ] || { rm -rf "$data/jpeg"; make_jpeg_folder "$data/jpeg" "$files"; }
[ "$(ls "$data/raw" 2>/dev/null | wc -l)" = "$files" ] || { rm -rf "$data/raw"; make_raw_folder "$build" "$data/raw" "$files"; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The first COUNT files of a folder, in name order.
first_files() { ls "$1" | head -n "$2" | sed "s|^|$1/|"; }

harness() { # folder, extra arguments; prints the harness's line
    taskset -c "$cpus" xvfb-run -a -s "-screen 0 1600x1200x24" "$build/bench/sheet_open_harness" "$@" 2>/dev/null
}
field() { echo "$1" | tr ' ' '\n' | grep -A1 -x "$2" | tail -1; }

mogrify_files() { # count, folder: ms
    rm -rf "$tmp/out" && mkdir -p "$tmp/out"
    start=$(now_ms)
    first_files "$2" "$1" | xargs taskset -c "$cpus" mogrify -path "$tmp/out" -thumbnail 160x120
    echo $(($(now_ms) - start))
}
coreclient_files() { # count, folder: ms (a process per file: render takes one)
    rm -rf "$tmp/out" && mkdir -p "$tmp/out"
    first_files "$2" "$1" >"$tmp/list"
    start=$(now_ms)
    n=0
    while read -r f; do
        n=$((n + 1))
        out=$(taskset -c "$cpus" "$build/bin/coreclient" render "$f" "$tmp/out/$n.ppm" --thumbnail)
        [ -z "$out" ] || { echo "coreclient: $out" >&2; exit 1; }
    done <"$tmp/list"
    echo $(($(now_ms) - start))
}

run() { # one program of the round
    case $1 in
    lumora-jpeg)
        line=$(harness "$data/jpeg" --paste $paste)
        echo "lumora-jpeg: $line" >&2
        shown=$(field "$line" first-screen-slides)
        echo "$shown" >"$tmp/shown-jpeg"
        echo "lumora_jpeg_first $(field "$line" first-screen-ms)"
        echo "lumora_jpeg_all $(field "$line" all-slides-ms)"
        echo "lumora_jpeg_paste200 $(field "$line" paste-ms)" ;;
    lumora-raw)
        line=$(harness "$data/raw")
        echo "lumora-raw: $line" >&2
        echo "$(field "$line" first-screen-slides)" >"$tmp/shown-raw"
        echo "lumora_raw_first $(field "$line" first-screen-ms)"
        echo "lumora_raw_all $(field "$line" all-slides-ms)" ;;
    mogrify)
        shown=$(cat "$tmp/shown-jpeg" 2>/dev/null || echo 28)
        echo "mogrify_first $(mogrify_files "$shown" "$data/jpeg")"
        echo "mogrify_all $(mogrify_files "$files" "$data/jpeg")"
        echo "mogrify_200 $(mogrify_files $paste "$data/jpeg")" ;;
    coreclient)
        shown=$(cat "$tmp/shown-raw" 2>/dev/null || echo 28)
        echo "coreclient_first $(coreclient_files "$shown" "$data/raw")"
        echo "coreclient_all $(coreclient_files "$files" "$data/raw")" ;;
    esac
}

programs="lumora-jpeg mogrify lumora-raw coreclient"
r=0
while [ "$r" -lt "$rounds" ]; do
    set -- $programs
    k=0
    while [ $k -lt $((r % 4)) ]; do
        first=$1
        shift
        set -- "$@" "$first"
        k=$((k + 1))
    done
    echo "round $((r + 1)): $*" >&2
    for p in "$@"; do run "$p"; done >>"$tmp/figures"
    r=$((r + 1))
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)  cores: $cpus"
print_medians "$tmp/figures"
