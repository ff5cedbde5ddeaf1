#!/bin/sh
# Raw files exported by coreclient to 16-bit TIFF and to JPEG, one after
# another in one process per format, with one worker and with all the
# workers of the cores given; the rounds alternate which goes first. Prints
# the best and the median total wall time of each over the rounds and checks
# that both give the same bytes.
#
#   bench/export_cores.sh BUILD_DIR [FILES] [ROUNDS] [WxH]
#
# CPUS=LIST runs them on those cores (a taskset list such as 2-7, default all).
# Not part of the tests: the timings depend on the machine's load.
set -eu
build=${1:?usage: export_cores.sh BUILD_DIR [FILES] [ROUNDS] [WxH]}
files=${2:-5}
rounds=${3:-3}
size=${4:-4000x3000}
cpus=${CPUS:-$(taskset -pc $$ | sed 's/.*: //')}
bin=$build/bin
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LUMORA_PROGRAM_DIR="$bin" LUMORA_SYSTEM_DIR="$build/share/lumora/system"

i=0
while [ $i -lt "$files" ]; do
    "$bin/zyrwrite" --sample "$tmp/in$i.zyr" --tag-word 1 --settings-data --sensor "$size" --ljpeg >/dev/null
    i=$((i + 1))
done

# One batch: every file to TIFF in one process, then every file to JPEG in
# another; wall ms into NAME.runs.
batch() { # name [workers]: without a count, the processors of the cores given
    name=$1
    count=${2:-}
    mkdir -p "$tmp/$name"
    start=$(date +%s%N)
    for kind in tiff jpeg; do
        ext=tif
        [ $kind = jpeg ] && ext=jpg
        set -- "$tmp/in0.zyr" "$tmp/$name/out0.$ext" --$kind
        [ $kind = tiff ] && set -- "$@" --depth 16
        i=1
        while [ $i -lt "$files" ]; do
            set -- "$@" --more "$tmp/in$i.zyr" "$tmp/$name/out$i.$ext"
            i=$((i + 1))
        done
        if [ -n "$count" ]; then
            out=$(LUMORA_CPU_COUNT=$count taskset -c "$cpus" "$bin/coreclient" export "$@")
        else
            out=$(env -u LUMORA_CPU_COUNT taskset -c "$cpus" "$bin/coreclient" export "$@")
        fi
        [ "$out" = '{"code": 0}' ] || { echo "$name: export to $kind: $out" >&2; exit 1; }
    done
    end=$(date +%s%N)
    echo $(((end - start) / 1000000)) >>"$tmp/$name.runs"
}

r=0
while [ $r -lt "$rounds" ]; do
    if [ $((r % 2)) -eq 0 ]; then
        batch one 1
        batch all
    else
        batch all
        batch one 1
    fi
    r=$((r + 1))
done

one=$(sort -n "$tmp/one.runs" | head -1)
all=$(sort -n "$tmp/all.runs" | head -1)
# The middle run of each (the upper one of the middle two for an even count).
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }
oneMedian=$(median "$tmp/one.runs")
allMedian=$(median "$tmp/all.runs")
echo "$files raw files of $size to 16-bit TIFF and to JPEG, cores $cpus ($(taskset -c "$cpus" nproc)), $rounds rounds"
echo "best: one worker: $one ms, all workers: $all ms" | awk -v a="$one" -v b="$all" '{ printf "%s (%.2fx)\n", $0, a / b }'
echo "median: one worker: $oneMedian ms, all workers: $allMedian ms" |
    awk -v a="$oneMedian" -v b="$allMedian" '{ printf "%s (%.2fx)\n", $0, a / b }'
same=yes
for f in "$tmp"/one/*; do cmp -s "$f" "$tmp/all/$(basename "$f")" || same=no; done
echo "same bytes: $same"
