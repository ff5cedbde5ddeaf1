#!/bin/sh
# A contact sheet of 1,000 files of every kind the program reads, scrolled
# fast in the program's own windows (build/bench/sheet_scroll_harness on an
# Xvfb display of its own): the longest single hold of the user-interface
# thread, all holds added up, and the holds over 100 ms, per round. Each
# round starts the program twice on the folder: cold, with the folder's
# files put out of the system's cache first, as on a fresh start after the
# files were copied in; then warm, with the files cached by the cold run.
# A last line per round: Undo and Redo of a tag on every slide, selected
# (sheet_scroll_harness --undo-tag, no scroll).
#
#   bench/sheet_scroll.sh BUILD_DIR [ROUNDS] [FILES]
#
# The files, cycled: raw files of model families 1, 2 and 3 (with 160 x 120
# thumbnails), a camera JPEG of the raw container, a newest-model file and
# a finished JPEG file of ImageMagick. (Files of the oldest family, the raw
# container's RGB TIFF and ImageMagick's TIFF written as below do not show
# as slides in the harness yet, so they are left out.) KEEP=DIR writes the
# folder there and leaves it; an existing folder of the right size is
# reused. CPUS=LIST runs the harness on those cores (a taskset list; all by
# default). Not part of the tests.
set -eu
build=$(cd "${1:?usage: sheet_scroll.sh BUILD_DIR [ROUNDS] [FILES]}" && pwd)
rounds=${2:-3}
files=${3:-1000}
work=${KEEP:-$(mktemp -d)}
dir="$work/every-kind"

make_every_kind_folder() {
    mkdir -p "$dir/.base"
    b="$dir/.base"
    "$build/bin/zyrwrite" --sample "$b/k0.zyr" --model ZYNM11 --sensor 1500x1000 --ljpeg --thumb 160x120 \
        --settings-data >/dev/null
    "$build/bin/zyrwrite" --sample "$b/k1.zyr" --model ZYNM13 --sensor 1500x1000 --thumb 160x120 \
        --settings-data >/dev/null
    "$build/bin/zyrwrite" --sample "$b/k2.zyr" --model ZYNM16 --sensor 1500x1000 --thumb 160x120 \
        --settings-data >/dev/null
    "$build/bin/zyrwrite" --sample "$b/k3.jpg" --camera-jpeg --model ZYNM11 --sensor 1500x1000 \
        --thumb 160x120 >/dev/null
    "$build/bin/zprowrite" "$b/k4.zpx" --model 16384 --size 1536x1024 >/dev/null
    convert -size 3000x2000 gradient:'#204060-#f0c080' -quality 90 "$b/k5.jpg"
    n=1
    while [ "$n" -le "$files" ]; do
        k=$((n % 6))
        base=$(ls "$b"/k$k.*)
        ext=${base##*.}
        case $k in 0 | 1 | 2) ext=ZYR ;; 3 | 5) ext=JPG ;; 4) ext=ZPX ;; esac
        cp "$base" "$dir/$(printf 'F_%04d' "$n").$ext"
        n=$((n + 1))
    done
    rm -rf "$b"
}

# Puts the folder's files out of the system's cache (no privileges needed:
# the kernel is asked to drop what it holds of each file).
uncache_folder() {
    for f in "$dir"/*; do dd if="$f" iflag=nocache count=0 status=none; done
}

harness() {
    if [ -n "${CPUS:-}" ]; then
        set -- taskset -c "$CPUS" "$@"
    fi
    LUMORA_PROGRAM_DIR="$build/bin" xvfb-run -a -s "-screen 0 1600x1200x24" "$@"
}

if [ "$(ls "$dir" 2>/dev/null | wc -l)" -ne "$files" ]; then
    rm -rf "$dir"
    make_every_kind_folder
fi
r=1
while [ "$r" -le "$rounds" ]; do
    uncache_folder
    printf 'round %d cold: ' "$r"
    harness "$build/bench/sheet_scroll_harness" "$dir"
    printf 'round %d warm: ' "$r"
    harness "$build/bench/sheet_scroll_harness" "$dir"
    printf 'round %d undo: ' "$r"
    harness "$build/bench/sheet_scroll_harness" "$dir" --passes 0 --undo-tag
    r=$((r + 1))
done
[ -n "${KEEP:-}" ] || rm -rf "$work"
