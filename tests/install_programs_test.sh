#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix and runs the installed
# programs from there, far from the build tree.
#   install_test.sh <build dir> <bin dir> <man dir> [<sample art dir>]
# The bin and man dirs are relative to the prefix (GNUInstallDirs); the sample
# art dir holds player.qpk, portrait.qpk and quendrel.ini for a real run.
set -euo pipefail

build=$1
bindir=$2
mandir=$3
art=${4:-}
[ -z "$art" ] || art=$(cd "$art" && pwd)

prefix=$(mktemp -d "${TMPDIR:-/tmp}/quendrel-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

cmake --install "$build" --prefix "$prefix/usr" >"$prefix/install.log" ||
  { cat "$prefix/install.log"; fail "cmake --install failed"; }

for file in "$bindir/avanim" "$bindir/avface" "$bindir/qpk" "$bindir/avserve" \
  "$mandir/man1/avanim.1" "$mandir/man1/avface.1" "$mandir/man1/qpk.1" "$mandir/man1/avserve.1"; do
  [ -f "$prefix/usr/$file" ] || fail "$file was not installed under the prefix"
done
for program in avanim avface qpk avserve; do
  [ -x "$prefix/usr/$bindir/$program" ] || fail "$program was installed without execute permission"
  cmp -s "$prefix/usr/$mandir/man1/$program.1" "$(dirname "$0")/../docs/$program.1" ||
    fail "the installed $program.1 differs from docs/$program.1"
done

# Run from an empty directory through PATH, as a user would, so nothing of
# the build or source tree can be found by accident.
work="$prefix/work"
mkdir "$work"
cd "$work"
export PATH="$prefix/usr/$bindir:/usr/bin:/bin"

# expect <status> <first lines of standard output> -- <command...>
# Standard error must hold exactly $want_err (by default nothing).
expect() {
  local want_status=$1 want_head=$2
  shift 3
  local output status=0
  output=$("$@" </dev/null 2>"$prefix/stderr") || status=$?
  [ "$status" -eq "$want_status" ] ||
    fail "$* exited with $status, expected $want_status; it printed:"$'\n'"$output"
  [ "${output:0:${#want_head}}" = "$want_head" ] ||
    fail "$* printed:"$'\n'"$output"$'\n'"expected it to begin with:"$'\n'"$want_head"
  [ "$(cat "$prefix/stderr")" = "${want_err:-}" ] ||
    fail "$* wrote to the error stream: $(cat "$prefix/stderr")"
}

expect 2 $'Quendrel Player to GIF v0.1\navanim [-s#] [-d#] <GIF> [INI] [@D# @D# @D# @D#...]\n -s#:' -- avanim
expect 2 $'Quendrel Portrait to GIF v0.1\navface [-b#] <GIF> [INI]\n -b#:' -- avface
want_err='avanim: quendrel.ini: No such file or directory' \
  expect 1 $'Quendrel Player to GIF v0.1\n     INI: quendrel.ini\nCan\'t read quendrel.ini' -- avanim anim.gif
[ -z "$(ls -A "$work")" ] || fail "a failed run left files behind: $(ls -A "$work")"

if [ -n "$art" ]; then
  cp "$art/player.qpk" "$art/portrait.qpk" "$art/quendrel.ini" "$work/"
  expect 0 'Quendrel Player to GIF v0.1' -- avanim -s36 walk.gif @S2 @S3 @E1 @W4
  expect 0 'Quendrel Portrait to GIF v0.1' -- avface -b11 face.gif
  # An outside decoder must read what the installed programs wrote.
  frames=$(gifsicle --info walk.gif | grep -c '^  + image') || true
  [ "$frames" = 4 ] || fail "walk.gif holds $frames images, expected 4: $(gifsicle --info walk.gif 2>&1)"
  gifsicle --info face.gif | grep -q '^  + image #0 100x100$' ||
    fail "face.gif is not one 100x100 image: $(gifsicle --info face.gif 2>&1)"
  # The installed qpk takes the figures apart and puts them together again.
  expect 0 'player.qpk: unpacked into frames' -- qpk unpack player.qpk frames
  expect 0 'again.qpk: packed from frames' -- qpk pack frames again.qpk
  cmp -s player.qpk again.qpk || fail "qpk pack did not give back player.qpk"

  # The installed service answers the same picture, then stops on SIGTERM.
  avserve --art "$work" --port 0 --quiet 2>"$prefix/serve.log" &
  serve_pid=$!
  for _ in $(seq 200); do
    grep -q 'http://' "$prefix/serve.log" && break
    sleep 0.05
  done
  base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$prefix/serve.log" | head -1)
  [ -n "$base" ] || fail "avserve did not start: $(cat "$prefix/serve.log")"
  curl -sf "$base/v1/face.gif?colors=8,6,5,3,21,9,25,15,2,26&gender=1&species=3&border=11" \
    -o served.gif || fail "avserve did not answer"
  kill -TERM $serve_pid
  wait $serve_pid || fail "avserve did not stop cleanly on SIGTERM"
  cmp -s served.gif face.gif || fail "the served portrait differs from face.gif"
fi

echo "PASS: installed under a temporary prefix; the installed programs run"
