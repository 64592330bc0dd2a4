#!/usr/bin/env bash
# Times lexidump against the floor program, which does only the reading and
# writing any lister must do: on one shipped story run many times over, as a
# user lists one game, and on many generated story files in one run.
#
#   bench/run.sh [FILES]        default 1000 files
#
# Environment: RUNS (default 7) runs per median of the many-file rows;
# ONE_RUNS (default 300) runs of each program on the one story; STORY (default
# examples/abbrev8.z8) that story; NO_HYPERFINE=1 times with the shell loop
# even where hyperfine is installed; NO_CALLGRIND=1 skips the instruction
# counts; LEXIDUMP=path times another build of the program, to compare before
# and after a change.  Uses hyperfine when installed, a shell loop otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-1000}
runs=${RUNS:-7}
one_runs=${ONE_RUNS:-300}
one=${STORY:-examples/abbrev8.z8}

cmake --preset release >/dev/null
cmake --build --preset release --target lexidump lexidump_floor >/dev/null
bin=${LEXIDUMP:-build/release/lexidump}
floor=build/release/bench/lexidump_floor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/gen.py "$work/many" "$files"
python3 bench/gen.py "$work/big" 1 65535 0
stories=("$work"/many/*.z5)

have_hyperfine() {
  command -v hyperfine >/dev/null && [ -z "${NO_HYPERFINE:-}" ]
}

# Wall times in microseconds of a command, one a line, its output thrown
# away.  The shell loop reads bash's own clock: a date(1) per run would be
# timed with the command, as long again as a one-file run.
times_us() {
  local n=$1; shift
  if have_hyperfine; then
    hyperfine -N --warmup 2 --runs "$n" --output=null --export-json "$work/t.json" "$*" >/dev/null 2>&1
    python3 -c 'import json,sys; print(*("%d" % (t * 1e6) for t in json.load(open(sys.argv[1]))["results"][0]["times"]), sep="\n")' "$work/t.json"
  else
    "$@" >/dev/null; "$@" >/dev/null
    local a b i
    for ((i = 0; i < n; i++)); do
      a=${EPOCHREALTIME/./}; "$@" >/dev/null; b=${EPOCHREALTIME/./}
      echo $((b - a))
    done
  fi
}

median_ms() {
  sort -n | awk '{v[NR] = $1} END {printf "%.2f\n", v[int((NR + 1) / 2)] / 1000}'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'
}

# Peak resident memory in KB.  A child's count from a Python parent would
# include the parent's pages copied before exec, so only time(1) is asked.
peak_kb() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
  else
    echo n/a
  fi
}

# Instructions executed, from callgrind's summary.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ {print $NF}'
}

# The shared objects a program loads, by name.
shared_objects() {
  ldd "$1" 2>/dev/null | awk '$1 !~ /^(linux-vdso|\/|statically)/ {printf "%s%s", s, $1; s = " "} END {print s ? "" : "none"}'
}

echo "floor: $floor, a C program; shared objects: $(shared_objects "$floor")"
echo "lexidump: $bin; shared objects: $(shared_objects "$bin")"
if have_hyperfine; then echo "timed with hyperfine"; else echo "timed with a shell loop"; fi

echo
# Start-up weighs most here, so the two programs take turns in rounds: a
# change in the machine's load while one of them runs does not fall on it
# alone.
rounds=20
per_round=$(((one_runs + rounds - 1) / rounds))
echo "one story file, $one ($(wc -c <"$one") bytes), run $((per_round * rounds)) times; median"
printf '%-8s %11s %10s %7s %14s\n' options lexidump floor ratio "peak KB"
for opt in none -f -d; do
  o=(); [ "$opt" = none ] || o=("$opt")
  bytes=$("$bin" "${o[@]}" "$one" | wc -c)
  : >"$work/l"; : >"$work/f"
  for ((r = 0; r < rounds; r++)); do
    times_us "$per_round" "$bin" "${o[@]}" "$one" >>"$work/l"
    times_us "$per_round" "$floor" "$bytes" "$one" >>"$work/f"
  done
  t_l=$(median_ms <"$work/l")
  t_f=$(median_ms <"$work/f")
  printf '%-8s %8s ms %7s ms %7s %14s\n' "$opt" "$t_l" "$t_f" "$(ratio "$t_l" "$t_f")" \
    "$(peak_kb "$bin" "${o[@]}" "$one")"
done

echo
# A game as downloaded: its stories in a zip, each inflated before it is
# listed, against the same stories as files. The bound is 1.5.
zipped=(examples/abbrev8.z8 examples/alpha5.z5 examples/alpha5.zblorb)
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for f in sys.argv[2:]: z.write(f, "game/" + f.split("/")[-1])' "$work/game.zip" "${zipped[@]}"
echo "a zip of ${#zipped[@]} stories ($(cat "${zipped[@]}" | wc -c) bytes, $(wc -c <"$work/game.zip") zipped), run $((per_round * rounds)) times; median"
printf '%-8s %11s %10s %7s %14s\n' options zip files ratio "peak KB"
for opt in none -d; do
  o=(); [ "$opt" = none ] || o=("$opt")
  : >"$work/z"; : >"$work/b"
  for ((r = 0; r < rounds; r++)); do
    times_us "$per_round" "$bin" "${o[@]}" "$work/game.zip" >>"$work/z"
    times_us "$per_round" "$bin" "${o[@]}" "${zipped[@]}" >>"$work/b"
  done
  t_z=$(median_ms <"$work/z")
  t_b=$(median_ms <"$work/b")
  printf '%-8s %8s ms %7s ms %7s %14s\n' "$opt" "$t_z" "$t_b" "$(ratio "$t_z" "$t_b")" \
    "$(peak_kb "$bin" "${o[@]}" "$work/game.zip")"
done

echo
echo "$files story files of 100 KB, 700 entries of 7 bytes each, in one run; median of $runs runs"
# The header's widths are the rows' widths, " ms" included.
printf '%-8s %11s %10s %7s %14s %14s\n' options lexidump floor ratio "peak KB/1" "peak KB/$files"
for opt in none -f -d; do
  o=(); [ "$opt" = none ] || o=("$opt")
  bytes=$("$bin" "${o[@]}" "${stories[@]}" | wc -c)
  t_l=$(times_us "$runs" "$bin" "${o[@]}" "${stories[@]}" | median_ms)
  t_f=$(times_us "$runs" "$floor" "$bytes" "${stories[@]}" | median_ms)
  printf '%-8s %8s ms %7s ms %7s %14s %14s\n' "$opt" "$t_l" "$t_f" "$(ratio "$t_l" "$t_f")" \
    "$(peak_kb "$bin" "${o[@]}" "${stories[0]}")" "$(peak_kb "$bin" "${o[@]}" "${stories[@]}")"
done

echo
echo "one dictionary of 65535 entries of 7 bytes"
for opt in none -f; do
  o=(); [ "$opt" = none ] || o=("$opt")
  printf '%-8s %8s ms\n' "$opt" "$(times_us "$runs" "$bin" "${o[@]}" "$work"/big/*.z5 | median_ms)"
done

if command -v valgrind >/dev/null && [ -z "${NO_CALLGRIND:-}" ]; then
  echo
  # Counted, not timed, so the start-up shows without the machine's noise.
  echo "instructions of one run on $one (callgrind, start-up included)"
  printf '%-8s %10s %10s\n' options lexidump floor
  printf '%-8s %10s %10s\n' none "$(instructions "$bin" "$one")" \
    "$(instructions "$floor" "$("$bin" "$one" | wc -c)" "$one")"
  echo
  sample=("${stories[@]:0:100}")
  n=$((${#sample[@]} * 700))
  echo "instructions per listed entry (callgrind, ${#sample[@]} files, everything included)"
  printf '%-8s %10s %10s\n' options lexidump floor
  for opt in none -f -d; do
    o=(); [ "$opt" = none ] || o=("$opt")
    bytes=$("$bin" "${o[@]}" "${sample[@]}" | wc -c)
    printf '%-8s %10s %10s\n' "$opt" \
      $(($(instructions "$bin" "${o[@]}" "${sample[@]}") / n)) \
      $(($(instructions "$floor" "$bytes" "${sample[@]}") / n))
  done
fi
