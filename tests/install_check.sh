#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR the way a packager would and
# checks that what lands there is usable.
set -euo pipefail

build_dir=${1:?usage: install_check.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

DESTDIR=$(mktemp -d)
export DESTDIR
trap 'rm -rf "$DESTDIR"' EXIT

fail() { echo "install_check: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix /usr >/dev/null

bin=$DESTDIR/usr/bin/lexidump
page=$DESTDIR/usr/share/man/man1/lexidump.1

[ -x "$bin" ] || fail "$bin missing or not executable"
usage=$("$bin") || fail "$bin without arguments exited with status $?"
[ "${usage%%$'\n'*}" = "lexidump -- an Infocom(tm) game vocabulary dumper" ] ||
    fail "unexpected usage text: ${usage%%$'\n'*}"

[ -f "$page" ] || fail "$page missing"
cmp -s "$page" "$source_dir/man/lexidump.1" || fail "$page differs from man/lexidump.1"
if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the installed page: $warnings"
fi

# The package-only files must not leak into an ordinary install.
[ ! -e "$page.gz" ] || fail "$page.gz installed outside the package"
echo "install_check: ok"
