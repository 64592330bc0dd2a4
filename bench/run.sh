#!/usr/bin/env bash
# Times lexidump over many generated story files against the floor program,
# which does only the reading and writing any lister must do.
#
#   bench/run.sh [FILES]        default 1000 files
#
# Environment: RUNS (default 7) runs per median; NO_HYPERFINE=1 times with
# the shell loop even where hyperfine is installed; NO_CALLGRIND=1 skips the
# instruction counts; LEXIDUMP=path times another build of the program, to
# compare before and after a change.  Uses hyperfine when installed, a shell
# loop otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-1000}
runs=${RUNS:-7}

cmake --preset release >/dev/null
cmake --build --preset release --target lexidump lexidump_floor >/dev/null
bin=${LEXIDUMP:-build/release/lexidump}
floor=build/release/bench/lexidump_floor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/gen.py "$work/many" "$files"
python3 bench/gen.py "$work/big" 1 65535 0
stories=("$work"/many/*.z5)

# Median wall time in milliseconds of a command, its output thrown away.
median_ms() {
  if command -v hyperfine >/dev/null && [ -z "${NO_HYPERFINE:-}" ]; then
    hyperfine -N --warmup 2 --runs "$runs" --output=null --export-json "$work/t.json" "$*" >/dev/null 2>&1
    python3 -c 'import json,sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$work/t.json"
  else
    "$@" >/dev/null; "$@" >/dev/null
    local t=() a b
    for ((i = 0; i < runs; i++)); do
      a=$(date +%s%N); "$@" >/dev/null; b=$(date +%s%N)
      t+=($(((b - a) / 1000)))
    done
    printf '%s\n' "${t[@]}" | sort -n | awk '{v[NR]=$1} END {printf "%.2f\n", v[int((NR+1)/2)]/1000}'
  fi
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

echo "$files story files of 100 KB, 700 entries of 7 bytes each; median of $runs runs"
# The header's widths are the rows' widths, " ms" included.
printf '%-8s %11s %10s %7s %14s %14s\n' options lexidump floor ratio "peak KB/1" "peak KB/$files"
for opt in none -f -d; do
  o=(); [ "$opt" = none ] || o=("$opt")
  bytes=$("$bin" "${o[@]}" "${stories[@]}" | wc -c)
  t_l=$(median_ms "$bin" "${o[@]}" "${stories[@]}")
  t_f=$(median_ms "$floor" "$bytes" "${stories[@]}")
  printf '%-8s %8s ms %7s ms %7.2f %14s %14s\n' "$opt" "$t_l" "$t_f" \
    "$(awk -v a="$t_l" -v b="$t_f" 'BEGIN {print a / b}')" \
    "$(peak_kb "$bin" "${o[@]}" "${stories[0]}")" "$(peak_kb "$bin" "${o[@]}" "${stories[@]}")"
done

echo
echo "one dictionary of 65535 entries of 7 bytes"
for opt in none -f; do
  o=(); [ "$opt" = none ] || o=("$opt")
  printf '%-8s %8s ms\n' "$opt" "$(median_ms "$bin" "${o[@]}" "$work"/big/*.z5)"
done

if command -v valgrind >/dev/null && [ -z "${NO_CALLGRIND:-}" ]; then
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
