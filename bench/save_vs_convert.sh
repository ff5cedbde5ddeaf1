#!/bin/sh
# The contact sheet's batch save of 20 JPEG files of 3000 x 2000 (save_bench)
# beside ImageMagick's convert over the same files in one run: 8-bit TIFF
# with the working-space profile embedded against
# `convert IN -profile WORKSPACE.icc OUT.tif`, and JPEG of quality "high"
# against `convert IN -quality 90 OUT.jpg`. The profile given to convert is
# the one the batch embedded. Prints the wall milliseconds and the ratios.
#
#   bench/save_vs_convert.sh BUILD_DIR [FOLDER]
#
# Not part of the tests: the timings depend on the machine's load.
set -eu
build=${1:?usage: save_vs_convert.sh BUILD_DIR [FOLDER]}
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
LUMORA_BENCH_SAVE_DIR=$tmp "$build/bench/save_bench" --benchmark_min_time=1 2>/dev/null |
    awk '/^BM_/ { print $1, $2 }' >"$tmp/bench.txt"
exiftool -b -ICC_Profile "$tmp/out-tiff/IN01.tif" >"$tmp/ws.icc"
tiff_convert() { for f in "$tmp"/IN*.jpg; do convert "$f" -profile "$tmp/ws.icc" "${f%.jpg}.cv.tif"; done; }
jpeg_convert() { for f in "$tmp"/IN*.jpg; do convert "$f" -quality 90 "${f%.jpg}.cv.jpg"; done; }
tiff_ms=$(ms tiff_convert)
jpeg_ms=$(ms jpeg_convert)
ours_tiff=$(awk '/AsTiff/ { printf "%d", $2 }' "$tmp/bench.txt")
ours_jpeg=$(awk '/AsJpeg/ { printf "%d", $2 }' "$tmp/bench.txt")
echo "TIFF: batch ${ours_tiff} ms, convert ${tiff_ms} ms, ratio $(echo "scale=2; $ours_tiff / $tiff_ms" | bc)"
echo "JPEG: batch ${ours_jpeg} ms, convert ${jpeg_ms} ms, ratio $(echo "scale=2; $ours_jpeg / $jpeg_ms" | bc)"
if command -v vips >/dev/null 2>&1; then
    vips_ms=$(ms sh -c "for f in '$tmp'/IN*.jpg; do vips copy \"\$f\" \"\${f%.jpg}.vips.tif\"; done")
    echo "vips copy to TIFF: ${vips_ms} ms"
else
    echo "vips: not installed"
fi
