#!/usr/bin/env bash
# Memcheck over the test suite and the seed corpus; fails on any error report.
#
#   fuzz/valgrind.sh [EXTRA_INPUT_DIR...]     build in $VALGRIND_DIR (default build/valgrind)
#
# 1. Every run of the program that the test suite makes goes through memcheck:
#    a build in build/valgrind whose program is a wrapper that starts the real
#    binary under valgrind, logging to build/valgrind/logs.
# 2. The test binary itself under memcheck.
# 3. The real binary on every corpus file (and every file of the extra input
#    directories, in the harness's format) with every command line the harness
#    knows.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VALGRIND_DIR:-build/valgrind}
logs=$PWD/$dir/logs
vg=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite)

# Linked with the shared libraries, whose heap valgrind can watch.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXIDUMP_STATIC=OFF >/dev/null
cmake --build "$dir" -j 8 >/dev/null
rm -rf "$logs"
mkdir -p "$logs"
bin=$PWD/$dir/lexidump
cp "$bin" "$bin.real"
cat >"$bin" <<WRAP
#!/bin/sh
exec ${vg[*]} --log-file=$logs/test.%p.log "$bin.real" "\$@"
WRAP
chmod +x "$bin"

status=0
# Only memcheck's verdict counts here: the suite's own verdict comes from the
# release and sanitizer runs. The tests left out cannot pass under the wrapper,
# or do not run this binary at all; the log says which and why.
skip='^(CommandLine\.(UsageTextWhenNoFileIsNamed|UsageLineNamesArgumentZeroAsDelivered|QuestionMarkFirstWinsOverFiles|HelpStopsTheRunWhereItStands)|Macros\.ChainsOfReferencesStayBounded|web|web_setup|web_zip|web_display|wine)$'
echo "memcheck: suite without the 4 usage-text tests (under valgrind argument zero is the real binary's path), Macros.ChainsOfReferencesStayBounded (its time bound is not valgrind's), web and web_setup, wine (other builds) and web_zip, web_display (no run of the program)"
ctest --test-dir "$dir" -j 2 -E "$skip" >"$logs/ctest.out" 2>&1 || true
grep -E '^[[:space:]]+[0-9]+ - ' "$logs/ctest.out" | sed 's/^/  not passed under the wrapper:/' || true
cp "$bin.real" "$bin"

"${vg[@]}" --log-file="$logs/suite.log" --trace-children=no "$dir/tests/lexidump_tests" \
  --gtest_brief=1 >"$logs/suite.out" 2>&1 || { status=1; tail -20 "$logs/suite.out"; }

story=$(mktemp)
trap 'rm -f "$story"' EXIT
runs=0
lines=("-d" "-f" "-1f#" "-4" "" "-d1f#")
for f in fuzz/corpus/* $(for d in "$@"; do find "$d" -type f -name 'id:*'; done); do
  tail -c +2 "$f" >"$story"
  for opt in "${lines[@]}" "?"; do
    args=()
    [ -z "$opt" ] || args+=("$opt")
    [ "$opt" = "?" ] || args+=("$story")
    rc=0
    "${vg[@]}" --log-file="$logs/corpus.$runs.log" "$bin" "${args[@]}" >/dev/null 2>&1 || rc=$?
    if [ "$rc" -eq 99 ]; then
      echo "memcheck error: $f with '${args[*]}'"
      status=1
    fi
    runs=$((runs + 1))
  done
done

# valgrind has no model of the pseudo-terminal ioctl behind openpty (the
# terminal tests) and says so in three lines; anything else in a log counts.
noted='^==[0-9]+== +(Warning: noted but unhandled ioctl 0x5441 |This could cause spurious value errors|See README_MISSING_SYSCALL_OR_IOCTL)'
errors=$(for l in $(find "$logs" -name '*.log' -size +0 | sort); do
  grep -qvE "$noted" "$l" && echo "$l"
done || true)
if [ -n "$errors" ]; then
  for l in $errors; do echo "== $l"; head -40 "$l"; done
  status=1
fi
echo "memcheck: test suite, test binary and $runs corpus runs: $([ $status -eq 0 ] && echo clean || echo ERRORS)"
exit $status
