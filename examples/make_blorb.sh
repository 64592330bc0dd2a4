#!/usr/bin/env bash
# Packs a story file into a Blorb file, after a small placeholder picture so
# that the story does not start right after the index.  A Glulx story goes
# in a GLUL chunk, any other in a ZCOD one.
#   make_blorb.sh STORY OUT
set -euo pipefail
story=$1
out=$2

be32() { printf "\\$(printf %03o $(($1 >> 24 & 255)))\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 & 255)))"; }

pict_len=8
story_len=$(stat -c %s "$story")
story_pad=$((story_len % 2))
if cmp -s -n 4 "$story" <(printf Glul); then exec_type=GLUL; else exec_type=ZCOD; fi
index_len=$((4 + 2 * 12))
pict_at=$((12 + 8 + index_len))
story_at=$((pict_at + 8 + pict_len))
form_len=$((4 + 8 + index_len + 8 + pict_len + 8 + story_len + story_pad))

{
  printf 'FORM'; be32 $form_len; printf 'IFRS'
  printf 'RIdx'; be32 $index_len; be32 2
  printf 'Pict'; be32 1; be32 $pict_at
  printf 'Exec'; be32 0; be32 $story_at
  printf 'PNG '; be32 $pict_len; printf '\211PNG\r\n\032\n'
  printf '%s' "$exec_type"; be32 "$story_len"; cat "$story"
  if [ $story_pad = 1 ]; then printf '\0'; fi
} > "$out"
