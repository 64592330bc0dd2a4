#!/usr/bin/env bash
# Builds the release of the commit at HEAD into build/dist: the Debian
# package, the Windows ZIP, the page, the source archive and SHA256SUMS, and
# checks each artifact as a user would get it.
#
#   ./release.sh                 build, sum and check
#   ./release.sh --check [DIR]   only check the artifacts in DIR (build/dist)
#
# Everything is built from the source archive itself, so uncommitted changes
# never reach a release. A failed build or check ends the run with status 1
# and a line that names the artifact and the reason.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

# One line, whatever the reason quotes.
fail() { local why=${2//$'\n'/; }; echo "release: $1: $why" >&2; exit 1; }
say() { echo "release: $*"; }

mode=build
dist=$root/build/dist
case "${1-}" in
  '') ;;
  --check) mode=check; dist=$(cd "${2:-$dist}" 2>/dev/null && pwd) || fail "${2:-$dist}" "no such folder" ;;
  *) echo "usage: ./release.sh [--check [DIR]]" >&2; exit 2 ;;
esac

command -v git >/dev/null || fail source "the source archive is made with git, which is not installed"
head=$(git rev-parse --verify HEAD^{commit} 2>&1) || fail source "no commit at HEAD in $root: $head"
version=$(git show HEAD:CMakeLists.txt | sed -n 's/^project(lexidump VERSION \([0-9][0-9.]*\).*/\1/p')
[ -n "$version" ] || fail CMakeLists.txt "no version in the project() line of HEAD"
arch=$(dpkg --print-architecture 2>/dev/null) || fail deb "dpkg is not installed"

deb=lexidump_${version}_${arch}.deb
zip=lexidump-$version-win64.zip
page=lexidump-$version.html
tarball=lexidump-$version.tar.gz
artifacts=("$deb" "$zip" "$page" "$tarball")

# The release's builds and logs, and Wine's prefix; each check unpacks into
# a folder of its own.
work=$root/build/dist-work
logs=$work/logs
mkdir -p "$logs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

need() {
  local artifact=$1 program=$2 package=$3
  command -v "$program" >/dev/null || fail "$artifact" "cannot be built or checked: $program is not installed (Debian: $package)"
}

# Runs a command with its output in a log, which is shown only on failure.
logged() {
  local artifact=$1 log=$2
  shift 2
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    fail "$artifact" "$* failed (whole log: $log)"
  fi
}

if [ "$mode" = build ]; then
  need "$deb" cmake cmake
  need "$deb" g++ g++
  need "$deb" dpkg-shlibdeps dpkg-dev
  need "$deb" file file
  need "$zip" x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  need "$zip" groff groff
  need "$page" emcc emscripten
  need "$tarball" gzip gzip

  commit=$(git rev-parse --short HEAD)
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    say "note: changes not committed are not in the release, which is commit $commit"
  fi
  # File times inside the artifacts, so that a rebuild gives the same bytes.
  export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct HEAD)}

  rm -rf "$dist" "$work/source" "$logs"
  mkdir -p "$dist" "$work/source" "$logs"
  say "lexidump $version from commit $commit"
  git archive --format=tar --prefix="lexidump-$version/" -o "$scratch/source.tar" HEAD ||
    fail "$tarball" "git archive failed"
  gzip -9 -n <"$scratch/source.tar" >"$dist/$tarball"
  tar -xf "$scratch/source.tar" -C "$work/source"
  src=$work/source/lexidump-$version

  say "building $deb"
  (cd "$src" &&
     logged "$deb" "$logs/deb-configure.log" cmake --preset release -DBUILD_TESTING=OFF &&
     logged "$deb" "$logs/deb-build.log" cmake --build --preset release &&
     cd build/release && logged "$deb" "$logs/deb-cpack.log" cpack -G DEB)
  say "building $zip"
  (cd "$src" &&
     logged "$zip" "$logs/zip-configure.log" cmake --preset windows &&
     logged "$zip" "$logs/zip-build.log" cmake --build --preset windows &&
     cd build/windows && logged "$zip" "$logs/zip-cpack.log" cpack -G ZIP)
  say "building $page"
  # The inflater the page bundles, as package-lock.json pins it.
  (cd "$src" &&
     logged "$page" "$logs/page-npm.log" env -C web npm ci --omit=dev --no-audit --no-fund &&
     logged "$page" "$logs/page-configure.log" cmake --preset web &&
     logged "$page" "$logs/page-build.log" cmake --build --preset web)

  cp "$src/build/release/$deb" "$dist/" 2>/dev/null || fail "$deb" "CPack wrote no $deb"
  cp "$src/build/windows/$zip" "$dist/" 2>/dev/null || fail "$zip" "CPack wrote no $zip"
  cp "$src/build/web/lexidump.html" "$dist/$page" 2>/dev/null || fail "$page" "the web build wrote no lexidump.html"
  (cd "$dist" && sha256sum "${artifacts[@]}" >SHA256SUMS)
fi

story=$root/examples/bare3.z3
golden=$root/tests/golden/bare3.z3.plain
[ -f "$story" ] && [ -f "$golden" ] || fail release "examples/bare3.z3 or its golden listing is missing"
# The report of a story named without a folder: its name, then the golden
# listing.
expected=$scratch/expected
{ printf 'bare3.z3:\n'; cat "$golden"; } >"$expected"

# Runs a build of the program on bare3.z3 in a folder of its own and holds
# its output to the golden listing.
lists_example() {
  local artifact=$1 dir=$2
  shift 2
  cp "$story" "$dir/bare3.z3"
  local status=0
  (cd "$dir" && "$@" bare3.z3 </dev/null >"$dir/out" 2>"$dir/err") || status=$?
  [ "$status" -eq 0 ] || fail "$artifact" "listing bare3.z3 ended with status $status: $(head -c 300 "$dir/err")"
  # Windows lines end with CR LF.
  sed -i 's/\r$//' "$dir/out"
  cmp -s "$dir/out" "$expected" ||
    fail "$artifact" "its listing of bare3.z3 differs from the golden listing: $(cmp "$dir/out" "$expected" 2>&1 | head -n 1)"
}

checked=()
skipped=()

check_sums() {
  [ -f "$dist/SHA256SUMS" ] || fail SHA256SUMS "missing from $dist"
  local f sum
  for f in "${artifacts[@]}"; do
    [ -f "$dist/$f" ] || fail "$f" "missing from $dist"
    sum=$(sed -n "s/^\([0-9a-f]\{64\}\)  $f\$/\1/p" "$dist/SHA256SUMS")
    [ -n "$sum" ] || fail "$f" "not listed in SHA256SUMS"
    [ "$(sha256sum <"$dist/$f" | cut -d' ' -f1)" = "$sum" ] ||
      fail "$f" "its SHA-256 sum is not the one SHA256SUMS gives"
  done
  # The command a user runs on a download.
  (cd "$dist" && sha256sum -c --strict --quiet SHA256SUMS >/dev/null 2>&1) ||
    fail SHA256SUMS "sha256sum -c does not accept it"
  checked+=("SHA256SUMS")
}

check_deb() {
  need "$deb" dpkg-deb dpkg
  need "$deb" lintian lintian
  local dir=$scratch/deb
  mkdir -p "$dir"
  dpkg-deb -x "$dist/$deb" "$dir/root" 2>"$dir/err" || fail "$deb" "dpkg -x cannot unpack it: $(head -n 3 "$dir/err")"
  local field
  field=$(dpkg-deb -f "$dist/$deb" Package Version 2>/dev/null | tr '\n' ' ')
  [ "$field" = "Package: lexidump Version: $version " ] || fail "$deb" "its control fields are not lexidump $version: $field"
  [ -x "$dir/root/usr/bin/lexidump" ] || fail "$deb" "it holds no executable usr/bin/lexidump"
  lists_example "$deb" "$dir" "$dir/root/usr/bin/lexidump"
  # lintian warns that it runs as root, which is no finding about the package.
  lintian --fail-on error,warning "$dist/$deb" >"$dir/lintian" 2>&1 ||
    fail "$deb" "lintian finds errors or warnings: $(grep -v 'running with root privileges' "$dir/lintian" | head -n 10)"
  checked+=(".deb (unpacked, its listing, lintian)")
}

check_zip() {
  local dir=$scratch/zip folder=lexidump-$version-win64 f
  mkdir -p "$dir"
  (cd "$dir" && cmake -E tar xf "$dist/$zip") 2>"$dir/err" || fail "$zip" "it cannot be unpacked: $(head -n 3 "$dir/err")"
  for f in lexidump.exe README.md LICENSE.txt lexidump.txt; do
    [ -f "$dir/$folder/$f" ] || fail "$zip" "it holds no $folder/$f"
  done
  # Debian keeps wine64 off the PATH.
  local wine wineserver
  wine=$(PATH=$PATH:/usr/lib/wine command -v wine64) || {
    skipped+=("the ZIP's listing under Wine: Wine is not installed (Debian: wine64)")
    checked+=("ZIP (unpacked)")
    return 0
  }
  wineserver=$(PATH=$(dirname "$wine"):$PATH command -v wineserver) || fail "$zip" "Wine has no wineserver"
  export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all LC_ALL=C
  mkdir -p "$WINEPREFIX"
  # A hung Wine must not hold the release; whatever it leaves running ends
  # with its server.
  local status=0
  (lists_example "$zip" "$dir/$folder" timeout 300 "$wine" lexidump.exe) || status=$?
  "$wineserver" -k 2>/dev/null || true
  unset WINEPREFIX WINEDEBUG LC_ALL
  [ "$status" -eq 0 ] || exit "$status"
  checked+=("ZIP (unpacked, its listing under Wine)")
}

check_page() {
  local file=$dist/$page hit
  hit=$(grep -o -i -a -E '.{0,30}https?:.{0,30}' "$file" | head -n 1) || true
  [ -z "$hit" ] || fail "$page" "it holds an http: or https: reference: $hit"
  # Anything a src= names must be inside the page: a data: URL or a fragment.
  hit=$(grep -o -i -a -E "src[[:space:]]*=[[:space:]]*(\"[^\"]*|'[^']*|[^[:space:]>]+)" "$file" |
          grep -v -i -E "=[[:space:]]*[\"']?(data:|#|$)" | head -n 1) || true
  [ -z "$hit" ] || fail "$page" "it names a file outside itself: $hit"
  if ! command -v node >/dev/null; then
    skipped+=("the page's listing in Chromium: Node is not installed (Debian: nodejs)")
    checked+=("page (self-contained)")
    return 0
  fi
  if [ ! -d "$root/web/node_modules/puppeteer-core" ] && command -v npm >/dev/null && command -v chromium >/dev/null; then
    logged "$page" "$logs/npm.log" env -C "$root/web" npm ci --no-audit --no-fund
  fi
  local dir=$scratch/page out status=0
  mkdir -p "$dir"
  cp "$story" "$dir/bare3.z3"
  out=$(node "$root/tests/release_page.mjs" "$file" "$dir/bare3.z3" "$expected" 2>&1) || status=$?
  case $status in
    0) checked+=("page (self-contained, its listing in Chromium)") ;;
    77) skipped+=("the page's listing in Chromium: $out"); checked+=("page (self-contained)") ;;
    *) fail "$page" "$out" ;;
  esac
}

check_source() {
  need "$tarball" cmake cmake
  local dir=$scratch/source top=lexidump-$version
  mkdir -p "$dir"
  tar -xzf "$dist/$tarball" -C "$dir" 2>"$dir/err" || fail "$tarball" "it cannot be unpacked: $(head -n 3 "$dir/err")"
  [ -f "$dir/$top/README.md" ] || fail "$tarball" "it holds no $top/README.md"
  # The manual page carries the version too, and must follow project().
  grep -q "^\.TH .* \"lexidump $version\"" "$dir/$top/man/lexidump.1" ||
    fail "$tarball" "its manual page does not name lexidump $version in its .TH line: $(grep -m 1 "^\.TH" "$dir/$top/man/lexidump.1")"
  local first
  first=$(sed -n 's/^    \(.*[^ ]\) *$/\1/p' "$dir/$top/README.md" | head -n 1)
  [ -n "$first" ] || fail "$tarball" "its README gives no command"
  say "checking $tarball with the README's first command: $first"
  logged "$tarball" "$logs/source-check.log" env -C "$dir/$top" bash -c "$first"
  lists_example "$tarball" "$dir" "$dir/$top/build/release/lexidump"
  checked+=("source archive (unpacked, the README's first command, its listing)")
}

say "checking the artifacts in $dist"
check_sums
check_deb
check_page
check_zip
check_source

say "checked: $(IFS=';'; echo "${checked[*]}" | sed 's/;/, /g')"
for s in ${skipped[@]+"${skipped[@]}"}; do
  say "skipped: $s"
done
say "$([ "$mode" = build ] && echo "the release is in" || echo "every check passed for") $dist:"
for f in "${artifacts[@]}" SHA256SUMS; do
  printf '  %-32s %9d bytes\n' "$f" "$(stat -c %s "$dist/$f")"
done
