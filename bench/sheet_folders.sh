# Sourced by the contact-sheet benchmarks: writes the folders they open,
# and prints their figures.
#
# make_jpeg_folder DIR COUNT: COUNT JPEG files of 3000 x 2000 made by
# ImageMagick (ten different pictures, cycled), each with a 160 x 120 Exif
# thumbnail added by exiftool, named IMG_0001.JPG ...; with a third
# argument "bare", without the Exif thumbnail (the same pictures).
# make_raw_folder BUILD DIR COUNT: COUNT raw files of our own container
# (zyrwrite, a 3000 x 2000 lossless-JPEG sensor with a 160 x 120
# thumbnail and camera settings), named RAW_0001.ZYR ...
# given_or_new_jpeg_folder [FOLDER] WORK: the folder given, or 500 new JPEG
# files in WORK/jpeg.
# Ten distinct files are written and the rest copied from them: the
# programs read every file whole either way.

make_jpeg_folder() {
    dir=$1
    count=$2
    mkdir -p "$dir/.base"
    i=0
    while [ $i -lt 10 ]; do
        base="$dir/.base/b$i.jpg"
        convert -size 3000x2000 -seed $((i + 1)) "gradient:#$((i % 10))0$((9 - i % 10))0a0-#f0$((i % 10))0$((i % 10))0" \
            +noise Gaussian -attenuate 0.3 -quality 90 "$base"
        if [ "${3:-}" != bare ]; then
            convert "$base" -thumbnail 160x120 "$dir/.base/t$i.jpg"
            exiftool -q -overwrite_original "-ThumbnailImage<=$dir/.base/t$i.jpg" "$base"
        fi
        i=$((i + 1))
    done
    n=1
    while [ $n -le "$count" ]; do
        cp "$dir/.base/b$((n % 10)).jpg" "$dir/$(printf 'IMG_%04d.JPG' $n)"
        n=$((n + 1))
    done
    rm -rf "$dir/.base"
}

make_raw_folder() {
    build=$1
    dir=$2
    count=$3
    mkdir -p "$dir/.base"
    i=0
    while [ $i -lt 10 ]; do
        "$build/bin/zyrwrite" --sample "$dir/.base/b$i.zyr" --sensor 3000x2000 --ljpeg --thumb 160x120 \
            --settings-data --tag-word $((i % 2)) >/dev/null
        i=$((i + 1))
    done
    n=1
    while [ $n -le "$count" ]; do
        cp "$dir/.base/b$((n % 10)).zyr" "$dir/$(printf 'RAW_%04d.ZYR' $n)"
        n=$((n + 1))
    done
    rm -rf "$dir/.base"
}

# The folder given (as an absolute path), or, without one, 500 new JPEG
# files in WORK/jpeg; prints the folder's path.
given_or_new_jpeg_folder() { # [FOLDER] WORK
    if [ -n "$1" ]; then
        (cd "$1" && pwd)
    else
        make_jpeg_folder "$2/jpeg" 500 >&2
        echo "$2/jpeg"
    fi
}

# print_medians FIGURES: the figures file's lines ("NAME MS", a round's
# run each) as a table, each name once in its first order, with every
# run's figure and their median.
print_medians() {
    echo "figure                 runs (ms)                    median"
    for name in $(cut -d' ' -f1 "$1" | awk '!seen[$0]++'); do
        values=$(grep "^$name " "$1" | cut -d' ' -f2 | tr '\n' ' ')
        median=$(grep "^$name " "$1" | cut -d' ' -f2 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
        printf '%-22s %-28s %s\n' "$name" "$values" "$median"
    done
}
