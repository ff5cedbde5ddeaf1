#!/usr/bin/env bash
# Kestra's resampling against ImageMagick on one 4000 x 3000 16-bit
# RGB picture, in one run, first on one thread each, then each on all the
# processors it may use (Kestra's worker pool, ImageMagick's own threads):
#   Kestra   BM_Reduce2_* and BM_Enlarge3_* of kestra_bench (strip by strip,
#            256 destination rows), best of the repetitions
#   IM       -resize 50% over raw 16-bit RGB
# Each peer's time is its best of ROUNDS runs less the best time of the same
# program copying the picture through the same files, so that file input and
# output are taken off; the files lie in memory (/dev/shm when there is one).
# Programs that are not installed are skipped.
#   bench/kestra/scale_vs_peers.sh [build dir] [rounds]
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-5}
W=4000
H=3000
SHM=/dev/shm
[ -d "$SHM" ] && [ -w "$SHM" ] || SHM=${TMPDIR:-/tmp}
DIR=$(mktemp -d "$SHM/lumora-scale-XXXXXX")
trap 'rm -rf "$DIR"' EXIT

best_ms() { # best wall time in ms of ROUNDS runs of a command
  local best=""
  for _ in $(seq "$ROUNDS"); do
    local t0 t1 ms
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# Random samples: no peer gains from flat areas.
head -c $((W * H * 6)) /dev/urandom > "$DIR/in.rgb"

kestra() { # LUMORA_CPU_COUNT value ("" for all processors)
  env ${1:+LUMORA_CPU_COUNT=$1} "$BUILD/bench/kestra_bench" --benchmark_filter='Reduce2|Enlarge3' \
    --benchmark_repetitions=3 --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
      name = $1; gsub(/"/, "", name); sub(/\/.*/, "", name)
      ms = $3
      if (!(name in best) || ms < best[name]) best[name] = ms
    } END {
      for (n in best) {
        pixels = (n ~ /Reduce2/) ? 4000 * 3000 : 12000 * 9000
        printf "  %-24s %8.1f ms  %7.1f Mpixel/s\n", n, best[n], pixels / best[n] / 1000
      }
    }' | sort
}

IM=$(command -v convert-im6.q16 || true)
imagemagick() { # thread limit ("" for ImageMagick's own choice)
  [ -n "$IM" ] || return 0
  local raw="-size ${W}x${H} -depth 16 rgb:$DIR/in.rgb" limit=()
  [ -n "$1" ] && limit=(-limit thread "$1")
  # shellcheck disable=SC2086
  copy=$(best_ms "$IM" "${limit[@]}" $raw "rgb:$DIR/copy.rgb")
  # shellcheck disable=SC2086
  half=$(best_ms "$IM" "${limit[@]}" $raw -resize 50% "rgb:$DIR/half.rgb")
  local threads="its own threads"
  [ -n "$1" ] && threads="$1 thread(s)"
  printf "ImageMagick (%s, %s, best of %d, ms):\n" "$IM" "$threads" "$ROUNDS"
  printf "  copy in/out %d; -resize 50%%: %d, less copy %d\n" "$copy" "$half" $((half - copy))
}

echo "Kestra (kestra_bench, one worker, real time per picture, best of 3):"
kestra 1
imagemagick 1
echo "Kestra (kestra_bench, all $(nproc) workers, real time per picture, best of 3):"
kestra ""
imagemagick ""
