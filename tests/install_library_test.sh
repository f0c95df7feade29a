#!/usr/bin/env bash
# Installs the library into a scratch prefix, builds the examples against it
# twice (CMake package, pkg-config) and runs them: gifframes on a small GIF,
# renderanim on the sample art, whose GIF must be avanim's to the byte.
#   install_test.sh <build dir> <source dir> [extra compiler flags]
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
flags=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
test -f "$scratch/prefix/include/quendrel/agif.h"
test ! -e "$scratch/prefix/include/quendrel/gif_format.h"

cmake -S "$source/examples" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$scratch/cmake" >/dev/null

pcdir=$(dirname "$(find "$scratch/prefix" -name quendrel.pc)")
for example in gifframes renderanim; do
  # shellcheck disable=SC2046,SC2086
  c++ -std=c++17 $flags "$source/examples/$example.cpp" -o "$scratch/$example-pc" \
    $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs quendrel)
done

# Two frames: a 1 x 1 frame on the global table, then an interlaced 2 x 1
# frame with a local table after a graphic control extension; the looping
# extension before them and a comment after them.
printf 'GIF89a\x03\x00\x02\x00\x80\x07\x00\x00\x00\x00\xff\xff\xff' >"$scratch/two.gif"
printf '\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00' >>"$scratch/two.gif"
printf '\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00' >>"$scratch/two.gif"
printf '\x21\xf9\x04\x09\x32\x00\x01\x00' >>"$scratch/two.gif"
printf '\x2c\x01\x00\x01\x00\x02\x00\x01\x00\xc1' >>"$scratch/two.gif"
printf '\x00\x00\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99' >>"$scratch/two.gif"
printf '\x02\x02\x4c\x0a\x00' >>"$scratch/two.gif"
printf '\x21\xfe\x0dmade by hand.\x00\x3b' >>"$scratch/two.gif"

expected="$scratch/two.gif: screen 3 x 2, background 7, global colour table of 2 colours
frame 1: 1 x 1 at 0,0, not interlaced, delay 1000, disposal 0, no transparent index, global colour table of 2 colours
frame 2: 2 x 1 at 1,1, interlaced, delay 50, disposal 2, transparent index 1, local colour table of 4 colours
2 frames, looping forever
comment after frame 2: made by hand."
for program in "$scratch/cmake/gifframes" "$scratch/gifframes-pc"; do
  actual=$("$program" "$scratch/two.gif")
  if [ "$actual" != "$expected" ]; then
    echo "$program printed:"
    echo "$actual"
    echo "expected:"
    echo "$expected"
    exit 1
  fi
done
# The same animation from the installed library and from avanim.
art=$build/sample
items=(@S1 @E2 @W3 @N4 @S0 @Q1)
mkdir "$scratch/avanim"
cp "$art/player.qpk" "$art/feline.ini" "$scratch/avanim/"
# @Q1 ends the animation: both write the frames before it and end with 1.
status=0
(cd "$scratch/avanim" && "$build/avanim/avanim" anim.gif feline.ini "${items[@]}" >/dev/null) ||
  status=$?
if [ "$status" -ne 1 ] || [ ! -s "$scratch/avanim/anim.gif" ]; then
  echo "avanim ended with $status"
  exit 1
fi
for program in "$scratch/cmake/renderanim" "$scratch/renderanim-pc"; do
  rm -f "$scratch/rendered.gif"
  status=0
  "$program" "$art/player.qpk" "$art/feline.ini" "$scratch/rendered.gif" "${items[@]}" \
    >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 1 ] || ! cmp "$scratch/rendered.gif" "$scratch/avanim/anim.gif"; then
    echo "$program rendered another GIF than avanim"
    exit 1
  fi
done
echo "installed package and pkg-config file both build the examples"
