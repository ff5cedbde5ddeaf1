#!/bin/sh
# Side-by-side whole-process comparison: one synthetic lossless-JPEG family-1
# file rendered to 16-bit RGB by vqclient, with one worker and (given more than
# one core) with all of them, and the same sensor stream wrapped as a DNG for
# LibRaw's dcraw_emu with bilinear interpolation (-q 0) and with its default
# AHD. Each round runs every program once, starting one further along the list
# than the round before, so a change of load hits them alike; the best of the
# rounds is printed (wall s, CPU s, peak MB), then the ratios:
#   all workers / dcraw_emu AHD wall          (aim: at most 0.3)
#   one worker / dcraw_emu -q 0 wall          (aim: at most 0.5)
#   peak memory / (1.3 x output + 16 MB per worker)  (aim: at most 1)
#
#   bench/compare_peers.sh BUILD_DIR [MPIXELS] [ROUNDS]
#
# CPUS=LIST runs them on those cores (a taskset list such as 2-7); CPU=N is
# one core, core 0 unless set (on a shared machine, pick cores that nothing
# else is pinned to). Outside CI (CI unset) a missing dcraw_emu is installed
# from the libraw-bin package.
#
# Not part of the tests: the timings depend on the machine's load.
set -eu
build=${1:?usage: compare_peers.sh BUILD_DIR [MPIXELS] [ROUNDS]}
mp=${2:-12}
rounds=${3:-3}
cpus=${CPUS:-${CPU:-0}}
cores=$(taskset -c "$cpus" nproc)
bin=$build/bin
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 4:3 sensor of about MPIXELS million samples, even sides.
width=$(awk -v m="$mp" 'BEGIN { w = int(sqrt(m * 1e6 * 4 / 3)); print w - w % 16 }')
height=$((width * 3 / 4))
height=$((height - height % 16))

if ! command -v dcraw_emu >/dev/null && [ -z "${CI:-}" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y libraw-bin >/dev/null || echo "libraw-bin could not be installed" >&2
fi

"$bin/zyrwrite" --sample "$tmp/image.zyr" --model ZYNM11 --version 1.0 --sensor "${width}x$height" --ljpeg >/dev/null
# The peers get the same scene, coded by the same encoder, as a DNG.
LUMORA_PROGRAM_DIR=$bin "$bin/vqclient" --render "$tmp/raw.pgm" --type 0 "$tmp/image.zyr" >/dev/null
tail -c $((width * height * 2)) "$tmp/raw.pgm" | python3 -c '
import sys
d = sys.stdin.buffer.read()
o = bytearray(len(d))
o[0::2] = d[1::2]; o[1::2] = d[0::2]  # the any-map is big-endian
sys.stdout.buffer.write(o)' >"$tmp/raw.u16"
"$bin/ljpegenc" -w "$width" -h "$height" -c 1 -p 12 -d "$tmp/raw.u16" "$tmp/image.dng"

# One run of a program: "wall CPU peakMB" into $tmp/NAME.best when better.
run() { # name command...
    name=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$tmp/time" taskset -c "$cpus" "$@" >/dev/null 2>&1 || {
        echo "$name: failed" >&2
        return
    }
    awk '{ printf "%.3f %.3f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$tmp/time" >>"$tmp/$name.runs"
}

names=""
add() { names="$names $1"; }
add lumora_1
[ "$cores" -gt 1 ] && add lumora_all
command -v dcraw_emu >/dev/null && add dcraw_emu_bilinear && add dcraw_emu_ahd
count=$(echo $names | wc -w)

i=0
while [ $i -lt "$rounds" ]; do
    # This round's order: the list turned by the round's number.
    order=$(echo $names | tr ' ' '\n' | awk -v n="$count" -v r="$i" '{ a[NR - 1] = $0 } END { for (k = 0; k < n; k++) print a[(k + r) % n] }')
    for name in $order; do
        case $name in
        lumora_1) run "$name" env LUMORA_CPU_COUNT=1 LUMORA_PROGRAM_DIR="$bin" "$bin/vqclient" --render "$tmp/out1.ppm" --type 6 "$tmp/image.zyr" ;;
        lumora_all) run "$name" env -u LUMORA_CPU_COUNT LUMORA_PROGRAM_DIR="$bin" "$bin/vqclient" --render "$tmp/out.ppm" --type 6 "$tmp/image.zyr" ;;
        dcraw_emu_bilinear) run "$name" dcraw_emu -4 -T -q 0 -Z "$tmp/out.tiff" "$tmp/image.dng" ;;
        dcraw_emu_ahd) run "$name" dcraw_emu -4 -T -Z "$tmp/ahd.tiff" "$tmp/image.dng" ;;
        esac
    done
    i=$((i + 1))
done

echo "sensor ${width}x$height, cores $cpus ($cores), best of $rounds rounds (wall s, CPU s, peak MB)"
for name in $names; do
    [ -f "$tmp/$name.runs" ] && echo "$name: $(sort -n "$tmp/$name.runs" | head -1)"
done
# The two Lumora renders give the same bytes.
[ -f "$tmp/out1.ppm" ] && [ -f "$tmp/out.ppm" ] && { cmp -s "$tmp/out1.ppm" "$tmp/out.ppm" && echo "lumora_1 and lumora_all: same bytes" || echo "lumora_1 and lumora_all: DIFFERENT bytes"; }
# Lumora's best wall time against each peer's, and its peak memory against the
# 16-bit RGB output it wrote and against the budget of 1.3 x output + 16 MB per
# worker.
for lumora in lumora_1 lumora_all; do
    [ -f "$tmp/$lumora.runs" ] || continue
    best=$(sort -n "$tmp/$lumora.runs" | head -1)
    for name in $names; do
        case $name in lumora*) continue ;; esac
        [ -f "$tmp/$name.runs" ] &&
            echo "$best $(sort -n "$tmp/$name.runs" | head -1)" | awk -v l="$lumora" -v n="$name" '{ printf "%s / %s wall: %.2f\n", l, n, $1 / $4 }'
    done
    workers=1
    [ "$lumora" = lumora_all ] && workers=$cores
    echo "$best" | awk -v l="$lumora" -v out=$((width * height * 6)) -v w="$workers" '{
        budget = 1.3 * out / 1048576 + 16 * w
        printf "%s peak / output: %.2f (output %.1f MB); peak / budget: %.2f (budget %.1f MB for %d workers)\n", l, $3 * 1048576 / out, out / 1048576, $3 / budget, budget, w }'
done
