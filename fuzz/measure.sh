#!/usr/bin/env bash
# Times the release program on the worst cases of fuzz/worst_cases.cpp with
# several command lines and flags any run above 0.5 s or 10 MB peak RSS.
#
#   fuzz/measure.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/measure
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j 8 --target lexidump >/dev/null
c++ -std=c++20 -O1 -Itests fuzz/worst_cases.cpp tests/story.cpp -o "$dir/worst_cases"
rm -rf "$dir/cases"
mkdir -p "$dir/cases"
"$dir/worst_cases" "$dir/cases"

status=0
printf '%-18s %-7s %8s %8s %10s %s\n' file options seconds "RSS KiB" "out bytes" exit
for f in "$dir"/cases/*; do
  for opt in "" -d -d1f# -1f# -f; do
    args=()
    [ -z "$opt" ] || args+=("$opt")
    rc=0
    # time -v shows the wall clock in hundredths only.
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$dir/time.txt" "$dir/lexidump" "${args[@]}" "$f" >"$dir/out.txt" 2>/dev/null || rc=$?
    t1=$(date +%s%N)
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
    rss=$(awk '/Maximum resident set size/ {print $6}' "$dir/time.txt")
    size=$(stat -c %s "$dir/out.txt")
    flag=""
    if awk -v s="$secs" -v r="$rss" 'BEGIN {exit !(s > 0.5 || r > 10240)}'; then
      flag="  OVER"
      status=1
    fi
    printf '%-18s %-7s %8s %8s %10s %s%s\n' "$(basename "$f")" "${opt:-none}" "$secs" "$rss" "$size" "$rc" "$flag"
  done
done
exit $status
