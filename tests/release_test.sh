#!/usr/bin/env bash
# After ./release.sh: a second run on the same commit gives the same source
# archive and page, and a copy of the release with one byte flipped in an
# artifact fails the check with status 1 and a message that names it, both
# where SHA256SUMS still holds the good sum and where it was written for the
# broken file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$root/build/dist

fail() { echo "release_test: $*" >&2; exit 1; }

[ -f "$dist/SHA256SUMS" ] || fail "no release in $dist: run ./release.sh first"
sum_of() { sed -n "s/^\([0-9a-f]\{64\}\)  $1\$/\1/p" "$2"; }
name_of() { sed -n "s/^[0-9a-f]\{64\}  \($1\)\$/\1/p" "$dist/SHA256SUMS"; }
deb=$(name_of 'lexidump_.*\.deb')
zip=$(name_of 'lexidump-.*-win64\.zip')
page=$(name_of 'lexidump-.*\.html')
tarball=$(name_of 'lexidump-.*\.tar\.gz')
[ -n "$deb" ] && [ -n "$zip" ] && [ -n "$page" ] && [ -n "$tarball" ] ||
    fail "SHA256SUMS in $dist does not name all four artifacts"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cp "$dist/SHA256SUMS" "$scratch/first"
"$root/release.sh" >"$scratch/second.log" 2>&1 || { cat "$scratch/second.log"; fail "the second run failed"; }
for f in "$tarball" "$page"; do
    [ "$(sum_of "$f" "$scratch/first")" = "$(sum_of "$f" "$dist/SHA256SUMS")" ] ||
        fail "$f: the second run on the same commit gave other bytes"
done
also=()
for f in "$deb" "$zip"; do
    [ "$(sum_of "$f" "$scratch/first")" = "$(sum_of "$f" "$dist/SHA256SUMS")" ] && also+=("$f") ||
        echo "release_test: $f differs between the two runs"
done
echo "release_test: the second run gave the same $tarball and $page${also[*]:+, and the same ${also[*]}}"

flip() {
    local file=$1 at=$2 byte
    byte=$(od -An -tu1 -j "$at" -N1 "$file" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}

# The page's second byte of WebAssembly, so that the program in it cannot
# load; the package's middle, inside its compressed files.
wasm=$(grep -o -b -a 'base64,AGFzbQ' "$dist/$page" | head -n 1 | cut -d: -f1)
[ -n "$wasm" ] || fail "$page holds no WebAssembly in base64"
flips=(
    "$page $((wasm + 8)) shipped"
    "$deb $(($(stat -c %s "$dist/$deb") / 2)) shipped"
    "$page $((wasm + 8)) rewritten"
    "$deb $(($(stat -c %s "$dist/$deb") / 2)) rewritten"
)
for row in "${flips[@]}"; do
    read -r name at sums <<<"$row"
    copy=$scratch/dist
    rm -rf "$copy"
    cp -r "$dist" "$copy"
    flip "$copy/$name" "$at"
    if [ "$sums" = rewritten ]; then
        (cd "$copy" && sha256sum "$deb" "$zip" "$page" "$tarball" >SHA256SUMS)
    fi
    status=0
    "$root/release.sh" --check "$copy" >"$scratch/out" 2>"$scratch/err" || status=$?
    last=$(tail -n 1 "$scratch/err")
    [ "$status" -eq 1 ] || fail "$name with byte $at flipped, sums $sums: status $status, not 1"
    case $last in
        "release: $name: "*) echo "release_test: byte $at of $name flipped, sums $sums: ${last#release: }" ;;
        *) fail "$name with byte $at flipped, sums $sums: the failure does not name it: $last" ;;
    esac
done
echo "release_test: ${#flips[@]} corrupted artifacts failed the check"
