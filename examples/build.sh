#!/bin/sh
# Rebuilds every example story file from its source, plus the compiler's
# own dictionary listing of it (NAME.dict), which is the reference a
# vocabulary listing can be compared with.  Each source fixes its serial
# number with a Serial directive, so rebuilding with the same compiler
# gives byte-identical story files whatever the date.
set -eu

INFORM6=${INFORM6:-inform6}
LIB=${INFORM6_LIBRARY:-/usr/share/inform6/library}

cd "$(dirname "$0")"

build() {
    src=$1 out=$2
    shift 2
    "$INFORM6" "$@" '$!DICT=2' "$src" "$out" > "${src%.inf}.dict"
    echo "built $out"
}

# The 6.12 library does not compile for version 3, so this one uses none.
build bare3.inf   bare3.z3   -v3
build alpha5.inf  alpha5.z5  -v5 "+include_path=$LIB"
build abbrev8.inf abbrev8.z8 -v8 -e "+include_path=$LIB"
# Glulx ones need no library: the 6.12 library has no Glulx support.
build latin.inf   latin.ulx   -G
build unicode.inf unicode.ulx -G

# The same stories packaged the way most story files are published today.
./make_blorb.sh alpha5.z5 alpha5.zblorb
echo "built alpha5.zblorb"
./make_blorb.sh latin.ulx latin.gblorb
echo "built latin.gblorb"
