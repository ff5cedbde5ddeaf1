#!/bin/sh
# The contact sheet's batch save of 20 JPEG files of 3000 x 2000 (save_bench)
# beside ImageMagick's convert over the same files in one run: 8-bit TIFF
# with the working-space profile embedded against
# `convert IN -profile WORKSPACE.icc OUT.tif`, and JPEG of quality "high"
# against `convert IN -quality 90 OUT.jpg`. The profile given to convert is
# the one the batch embedded. Each round runs the batch and convert once, the
# rounds alternating which goes first; prints the best wall milliseconds of
# each and the ratios.
#
#   bench/save_vs_convert.sh BUILD_DIR [FOLDER] [ROUNDS]
#
# CPUS=LIST runs everything on those cores (a taskset list such as 2-7,
# default all).
# Not part of the tests: the timings depend on the machine's load.
set -eu
build=${1:?usage: save_vs_convert.sh BUILD_DIR [FOLDER] [ROUNDS]}
rounds=${3:-3}
cpus=${CPUS:-$(taskset -pc $$ | sed 's/.*: //')}
tmp=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/lumora-save-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
for i in $(seq -w 1 20); do
    convert -size 3000x2000 -seed "$i" plasma:red-blue -quality 90 "$tmp/IN$i.jpg"
done
ms() { # command...: wall milliseconds of one run
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
ours() { # one run of both batches: "tiff_ms jpeg_ms"
    LUMORA_BENCH_SAVE_DIR=$tmp taskset -c "$cpus" "$build/bench/save_bench" --benchmark_min_time=0 2>/dev/null |
        awk '/^BM_.*AsTiff/ { t = $2 } /^BM_.*AsJpeg/ { j = $2 } END { printf "%d %d\n", t, j }'
}
tiff_convert() { for f in "$tmp"/IN*.jpg; do taskset -c "$cpus" convert "$f" -profile "$tmp/ws.icc" "${f%.jpg}.cv.tif"; done; }
jpeg_convert() { for f in "$tmp"/IN*.jpg; do taskset -c "$cpus" convert "$f" -quality 90 "${f%.jpg}.cv.jpg"; done; }
theirs() { echo "$(ms tiff_convert) $(ms jpeg_convert)"; }

# The working-space profile the batch embeds, for convert.
ours >/dev/null
exiftool -b -ICC_Profile "$tmp/out-tiff/IN01.tif" >"$tmp/ws.icc"
r=0
while [ "$r" -lt "$rounds" ]; do
    if [ $((r % 2)) -eq 0 ]; then
        ours >>"$tmp/ours.runs"
        theirs >>"$tmp/theirs.runs"
    else
        theirs >>"$tmp/theirs.runs"
        ours >>"$tmp/ours.runs"
    fi
    r=$((r + 1))
done
best() { sort -n -k"$2" "$tmp/$1.runs" | head -1 | cut -d' ' -f"$2"; }
ours_tiff=$(best ours 1)
ours_jpeg=$(best ours 2)
tiff_ms=$(best theirs 1)
jpeg_ms=$(best theirs 2)
echo "cores $cpus, best of $rounds rounds"
echo "TIFF: batch ${ours_tiff} ms, convert ${tiff_ms} ms, ratio $(echo "scale=2; $ours_tiff / $tiff_ms" | bc)"
echo "JPEG: batch ${ours_jpeg} ms, convert ${jpeg_ms} ms, ratio $(echo "scale=2; $ours_jpeg / $jpeg_ms" | bc)"
