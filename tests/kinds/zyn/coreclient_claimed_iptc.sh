#!/bin/sh
# coreclient open and scan over raw files whose IPTC entry claims 0xFFFFFFF0
# bytes: the file opens without the block, and a folder of six of them is
# scanned whole, in memory bounded by the files rather than by the claims.
# The bound: an address-space limit in a plain build; under AddressSanitizer
# (which reserves terabytes of shadow) its own ceiling on one allocation.
# usage: coreclient_claimed_iptc.sh BUILD_DIR
set -u
bin="$1/bin"
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumora-claimediptc-XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() { printf 'FAIL: %s\n' "$*"; exit 1; }
export LUMORA_SYSTEM_DIR="$1/share/lumora/system" TZ=UTC

"$bin/zyrwrite" --sample "$dir/clean.ZYR" --iptc --settings-data > /dev/null || fail "zyrwrite"
# The writer's files are big-endian: tag 33723, type 7, then the count.
at=$(LC_ALL=C grep -obUaP '\x83\xbb\x00\x07' "$dir/clean.ZYR" | head -1 | cut -d: -f1)
[ -n "$at" ] || fail "no IPTC entry"
mkdir "$dir/folder"
for n in 1 2 3 4 5 6; do
  cp "$dir/clean.ZYR" "$dir/folder/IMG_000$n.ZYR"
  printf '\377\377\377\360' | dd of="$dir/folder/IMG_000$n.ZYR" bs=1 seek=$((at + 4)) conv=notrunc 2> /dev/null \
    || fail "patch $n"
done

if grep -q '^LUMORA_SANITIZE:BOOL=ON' "$1/CMakeCache.txt" 2> /dev/null; then
  bounded() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=512" "$@"; }
else
  bounded() { (ulimit -v 1500000 && "$@"); }
fi

clean=$(bounded "$bin/coreclient" open "$dir/clean.ZYR" --kind zyn) || fail "open clean: $clean"
out=$(bounded "$bin/coreclient" open "$dir/folder/IMG_0001.ZYR" --kind zyn) || fail "open claimed: $out"
printf '%s\n' "$out" | grep -q '"code": 0' || fail "claimed: $out"
# Everything but the block reads as in the file without the claim.
[ "$out" = "$clean" ] || fail "claimed differs: $out / $clean"

out=$(bounded "$bin/coreclient" scan "$dir/folder") || fail "scan: $out"
[ "$(printf '%s\n' "$out" | grep -c '"name": "IMG_000[1-6].ZYR"')" -eq 6 ] || fail "six images: $out"
echo ok
