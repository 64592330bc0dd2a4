#!/usr/bin/env bash
# Runs the fuzzer for a bounded time and fails on any crash, hang or sanitizer
# report.
#
#   fuzz/run.sh [SECONDS [INSTANCES]]     defaults: 90 seconds, 1 instance
#
# Builds the targets first (fuzz/build.sh). The program's target runs on
# INSTANCES instances, and beside them, for the same time, one instance of the
# finder's target, which aborts where the Glulx finder and the plain rule
# disagree. Findings stay in build/fuzz/out (or $FUZZ_OUT) and in
# build/fuzz/out-finder ($FUZZ_OUT-finder); each one is replayed at the end so
# that the sanitizer's or the finder's report is in the log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-90}
instances=${2:-1}
out=${FUZZ_OUT:-build/fuzz/out}
finder_out=$out-finder

fuzz/build.sh
rm -rf "$out" "$finder_out"
mkdir -p "$out" "$finder_out"

export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1
export AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_SKIP_CRASHES=1
# A slow CI machine must not fail the run before the first input.
export AFL_FORKSRV_INIT_TMOUT=10000
# The hardest story files of 512 KiB take about 0.35 s here under the
# sanitizers, and a run may list the file twice: two seconds leave room for a
# slower machine and still catch anything that does not end.
opts=(-i fuzz/corpus -o "$out" -t 2000 -m none -V "$seconds")
target=(-- build/fuzz/lexidump_fuzz @@)

pids=()
afl-fuzz "${opts[@]}" -M main "${target[@]}" >"$out/main.log" 2>&1 &
pids+=($!)
for ((i = 1; i < instances; i++)); do
  afl-fuzz "${opts[@]}" -S "s$i" "${target[@]}" >"$out/s$i.log" 2>&1 &
  pids+=($!)
done
# The same seeds: their first byte picks the finder's block size instead.
afl-fuzz -i fuzz/corpus -o "$finder_out" -t 2000 -m none -V "$seconds" -M finder \
  -- build/fuzz/lexidump_finder_fuzz @@ >"$finder_out/finder.log" 2>&1 &
pids+=($!)
status=0
for p in "${pids[@]}"; do
  wait "$p" || status=$?
done
if [ "$status" -ne 0 ]; then
  echo "afl-fuzz failed ($status):" >&2
  tail -30 "$out/main.log" "$finder_out/finder.log" >&2
  exit 1
fi

execs=0; speed=0
for d in "$out"/*/ "$finder_out"/*/; do
  [ -f "$d/fuzzer_stats" ] || continue
  e=$(awk '$1 == "execs_done" {print $3}' "$d/fuzzer_stats")
  s=$(awk '$1 == "execs_per_sec" {print $3}' "$d/fuzzer_stats")
  execs=$((execs + e))
  speed=$(awk -v a="$speed" -v b="$s" 'BEGIN {print a + b}')
  echo "$(basename "$d"): $(grep -E '^(execs_done|execs_per_sec|corpus_count|bitmap_cvg|edges_found|total_edges|saved_crashes|saved_hangs|unique_crashes|unique_hangs) ' "$d/fuzzer_stats" | awk '{printf "%s=%s ", $1, $3}')"
done
echo "total: $execs executions, $speed execs/s over $instances instance(s) and the finder's"

findings=$(find "$out" "$finder_out" -path '*/crashes/id:*' -o -path '*/hangs/id:*' | sort)
if [ -n "$findings" ]; then
  echo "findings:" >&2
  for f in $findings; do
    echo "== $f" >&2
    od -A x -t x1z "$f" | head -20 >&2
    replay=build/fuzz/lexidump_fuzz
    case $f in "$finder_out"/*) replay=build/fuzz/lexidump_finder_fuzz ;; esac
    timeout 10 "$replay" "$f" >/dev/null 2>"$out/replay.err" || true
    tail -30 "$out/replay.err" >&2
  done
  exit 1
fi
echo "no crashes, no hangs"
