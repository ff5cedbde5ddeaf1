#!/bin/sh
# coreclient export over files of outside writers and a stand-in raw file:
# the TIFF it writes is read by tiffinfo at the asked size and depth, and
# failures print their code and leave no file.
# usage: coreclient_export.sh BUILD_DIR
set -u
bin="$1/bin"
for tool in cjpeg tiffinfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool missing"; exit 0; }
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumora-coreclient-export-XXXXXX")
trap 'chmod -R u+w "$dir"; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A 60 x 40 colour JPEG.
{ printf 'P6\n60 40\n255\n'; head -c 7200 /dev/zero | tr '\0' '\200'; } > "$dir/in.ppm"
cjpeg -outfile "$dir/in.jpg" "$dir/in.ppm" || fail "cjpeg"

out=$("$bin/coreclient" export "$dir/in.jpg" "$dir/out.tif" --tiff --depth 16) || fail "export jpeg: $out"
[ "$out" = '{"code": 0}' ] || fail "export jpeg answer: $out"
info=$(tiffinfo "$dir/out.tif" 2>&1) || fail "tiffinfo: $info"
echo "$info" | grep -q "Image Width: 60 Image Length: 40" || fail "size: $info"
echo "$info" | grep -q "Bits/Sample: 16" || fail "depth: $info"

# A finished file names no working space of its own: the export takes the
# colour engine's and embeds its profile, as the program does, unless told
# not to; a JPEG export too.
if command -v exiftool >/dev/null 2>&1; then
  tiffinfo "$dir/out.tif" 2>&1 | grep -q "ICC Profile: <present>" || fail "no profile in the TIFF"
  profile=$(exiftool -s3 -ICC_Profile:ProfileDescription "$dir/out.tif")
  [ "$profile" = "ORVEX sRGB Display" ] || fail "TIFF profile: $profile"
  out=$("$bin/coreclient" export "$dir/in.jpg" "$dir/out.jpg" --jpeg) || fail "export jpeg to jpeg: $out"
  profile=$(exiftool -s3 -ICC_Profile:ProfileDescription "$dir/out.jpg")
  [ "$profile" = "ORVEX sRGB Display" ] || fail "JPEG profile: $profile"
  "$bin/coreclient" export "$dir/in.jpg" "$dir/bare.tif" --tiff --no-profile >/dev/null || fail "export without profile"
  ! tiffinfo "$dir/bare.tif" 2>&1 | grep -q "ICC Profile" || fail "--no-profile embedded one"
fi

# Further pairs are exported after the first in the same process, with the
# same options and the same bytes as on their own.
out=$("$bin/coreclient" export "$dir/in.jpg" "$dir/m1.tif" --tiff --depth 16 --more "$dir/in.jpg" "$dir/m2.tif") ||
  fail "export --more: $out"
cmp -s "$dir/m1.tif" "$dir/out.tif" && cmp -s "$dir/m2.tif" "$dir/out.tif" || fail "--more wrote other bytes"

out=$("$bin/coreclient" export "$dir/in.jpg" "$dir/pad.tif" --tiff --resize pad 30 30) || fail "export pad: $out"
tiffinfo "$dir/pad.tif" 2>&1 | grep -q "Image Width: 30 Image Length: 30" || fail "padded size"

"$bin/zprowrite" "$dir/raw.zyr" --model 2048 --size 48x32 || fail "zprowrite"
out=$("$bin/coreclient" export "$dir/raw.zyr" "$dir/raw.tif" --tiff) || fail "export raw: $out"
tiffinfo "$dir/raw.tif" 2>&1 | grep -q "Image Width: 48 Image Length: 32" || fail "raw size"

# Reductions of a 16-bit TIFF large enough to be exported in two strips:
# every strip's work area holds the stages of a strong reduction.
{ printf 'P6\n2000 1800\n255\n'; head -c 10800000 /dev/zero | tr '\0' '\200'; } > "$dir/big.ppm"
cjpeg -outfile "$dir/big.jpg" "$dir/big.ppm" || fail "cjpeg big"
rm -f "$dir/big.ppm"
out=$("$bin/coreclient" export "$dir/big.jpg" "$dir/big.tif" --tiff --depth 16) || fail "export big: $out"
for resize in "fit 20000 100:111:100" "percent 10:200:180" "percent 5:100:90" "fit 300 200:222:200"; do
  how=${resize%%:*} size=${resize#*:}
  for depth in 8 16; do
    # $how unquoted: the resize words are separate arguments.
    out=$("$bin/coreclient" export "$dir/big.tif" "$dir/small.tif" --tiff --depth $depth --resize $how) ||
      fail "export $depth-bit $how: $out"
    info=$(tiffinfo "$dir/small.tif" 2>&1) || fail "tiffinfo $depth-bit $how: $info"
    echo "$info" | grep -q "Image Width: ${size%:*} Image Length: ${size#*:}" || fail "size of $how: $info"
    echo "$info" | grep -q "Bits/Sample: $depth" || fail "depth of $how: $info"
  done
done
rm -f "$dir/big.jpg" "$dir/big.tif" "$dir/small.tif"

# A portrait camera JPEG, stored on its side with an Exif Orientation of 6
# or 8, exports upright as the program's Save As writes it: the size turned
# and the picture what jpegtran's lossless turn of the stored one shows. The
# stored picture is four flat quarters of distinct colours, 64 x 48 so that
# the turn is exact on whole blocks.
LC_ALL=C awk 'BEGIN {
  printf "P6\n64 48\n255\n"
  for (y = 0; y < 48; y++) for (x = 0; x < 64; x++)
    if (y < 24) printf "%c%c%c", (x < 32 ? 220 : 30), (x < 32 ? 30 : 200), 30
    else printf "%c%c%c", (x < 32 ? 30 : 230), (x < 32 ? 30 : 220), (x < 32 ? 220 : 30)
}' > "$dir/quarters.ppm"
cjpeg -quality 95 -outfile "$dir/quarters.jpg" "$dir/quarters.ppm" || fail "cjpeg quarters"
# An Exif APP1 right after SOI whose IFD0 holds only the Orientation.
with_orientation() { # ORIENTATION OUT
  { printf '\377\330\377\341\000\042Exif\000\000MM\000\052\000\000\000\010'
    printf '\000\001\001\022\000\003\000\000\000\001\000'"$(printf '\\%03o' "$1")"'\000\000\000\000\000\000'
    tail -c +3 "$dir/quarters.jpg"; } > "$2"
}
# The pixels of an uncompressed 8-bit RGB TIFF of one strip as binary PPM.
tiff_ppm() { # TIFF OUT
  info=$(tiffinfo -s "$1" 2>/dev/null)
  size=$(echo "$info" | sed -n 's/.*Image Width: \([0-9]*\) Image Length: \([0-9]*\).*/\1 \2/p' | head -n 1)
  strip=$(echo "$info" | sed -n 's/^ *0: \[ *\([0-9]*\), *\([0-9]*\)\]$/\1 \2/p' | head -n 1)
  [ -n "$size" ] && [ -n "$strip" ] || fail "no size or strip in $1: $info"
  set -- "$1" "$2" $size $strip
  { printf 'P6\n%s %s\n255\n' "$3" "$4"; tail -c +$(($5 + 1)) "$1" | head -c "$6"; } > "$2"
}
# Two binary PPMs of one header whose samples differ by at most MAX, and by
# at most MEAN on average (JPEG's loss stays at the quarters' edges).
ppm_close() { # A B MAX MEAN
  [ "$(head -n 3 "$1")" = "$(head -n 3 "$2")" ] || fail "$1 is $(head -n 2 "$1" | tail -n 1), not $(head -n 2 "$2" | tail -n 1)"
  [ "$(wc -c < "$1")" -eq "$(wc -c < "$2")" ] || fail "$1 and $2 differ in length"
  diff=$(cmp -l "$1" "$2" | awk -v n="$(wc -c < "$1")" '
    function oct(s,  v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
    { d = oct($2) - oct($3); if (d < 0) d = -d; if (d > m) m = d; t += d } END { printf "%d %d\n", m, t / n }')
  set -- "$1" "$2" "$3" "$4" $diff
  [ "$5" -le "$3" ] && [ "$6" -le "$4" ] || fail "$1 differs from $2 by up to $5, $6 on average"
}
for turn in "6 90" "8 270"; do
  set -- $turn
  with_orientation $1 "$dir/o$1.jpg"
  jpegtran -perfect -rotate $2 -outfile "$dir/ref$1.jpg" "$dir/quarters.jpg" || fail "jpegtran $2"
  djpeg -pnm -outfile "$dir/ref$1.ppm" "$dir/ref$1.jpg" || fail "djpeg ref$1"
  out=$("$bin/coreclient" export "$dir/o$1.jpg" "$dir/o$1.tif" --tiff --no-profile) || fail "export orientation $1 to TIFF: $out"
  tiffinfo "$dir/o$1.tif" 2>&1 | grep -q "Image Width: 48 Image Length: 64" || fail "orientation $1 TIFF size"
  tiff_ppm "$dir/o$1.tif" "$dir/o$1-tif.ppm"
  ppm_close "$dir/o$1-tif.ppm" "$dir/ref$1.ppm" 12 1
  out=$("$bin/coreclient" export "$dir/o$1.jpg" "$dir/o$1-out.jpg" --jpeg --no-profile) ||
    fail "export orientation $1 to JPEG: $out"
  djpeg -pnm -outfile "$dir/o$1-jpg.ppm" "$dir/o$1-out.jpg" || fail "djpeg export $1"
  ppm_close "$dir/o$1-jpg.ppm" "$dir/ref$1.ppm" 64 4
  # Written upright, the files say so: a reader must not turn them again.
  if command -v exiftool >/dev/null 2>&1; then
    for written in "$dir/o$1.tif" "$dir/o$1-out.jpg"; do
      o=$(exiftool -s3 -n -IFD0:Orientation "$written")
      [ -z "$o" ] || [ "$o" = 1 ] || fail "$written says Orientation $o"
    done
  fi
done

# A finished file has no camera balance to write, and answers the presets.
out=$("$bin/coreclient" wb "$dir/in.jpg" "$dir/IN.WB")
[ $? -eq 1 ] && [ "$out" = '{"code": 1725, "reason": 3}' ] && [ ! -e "$dir/IN.WB" ] || fail "wb of a finished file: $out"
out=$("$bin/coreclient" quant "$dir/in.jpg" --chroma 0 --quality 0) || fail "quant: $out"
echo "$out" | grep -q '^{"code": 0, "source": "presets", "quality": 95, "values": \[3, 3, 3, 3, 3, 4, 4, 5,' ||
  fail "quant of a finished file: $out"

# Failures: a cancel, and a folder that is not there.
out=$("$bin/coreclient" export "$dir/in.jpg" "$dir/cancelled.tif" --tiff --cancel-after 0)
[ $? -eq 1 ] && [ "$out" = '{"code": 1711}' ] || fail "cancel: $out"
[ ! -e "$dir/cancelled.tif" ] || fail "cancelled export left a file"
out=$("$bin/coreclient" export "$dir/in.jpg" "$dir/gone/out.tif" --tiff)
[ $? -eq 1 ] && [ "$out" = '{"code": 1802}' ] || fail "missing folder: $out"
[ "$(ls -A "$dir" | grep -c '^\.')" -eq 0 ] || fail "temporary file left: $(ls -A "$dir")"
echo ok
