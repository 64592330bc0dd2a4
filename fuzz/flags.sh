# How every fuzz build compiles and links the program's sources, sourced by
# build.sh and coverage.sh so that the two cannot drift apart.
# shellcheck shell=bash
fuzz_compile=(-std=c++20 -Isrc -Itests -DLEXIDUMP_LIBDEFLATE)
fuzz_link=(-ldeflate)
# main is renamed only in the program's entry module, so a harness keeps its own main.
fuzz_defs_for() {
  [ "$1" != src/lexidump.cpp ] || echo -Dmain=lexidump_main
}
