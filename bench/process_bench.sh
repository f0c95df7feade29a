#!/usr/bin/env bash
# Whole-process speed, measured side by side in one hyperfine run:
#   avanim   writing an animation of 100 frame items from the sample art,
#   convert  (ImageMagick) and gifsicle assembling the very same 100 indexed
#            90 x 110 frames into one looping GIF with disposal 2,
#   avface   writing a bordered portrait.
# The frames for convert and gifsicle are cut from avanim's own output before
# timing starts, so all three write the same pictures. Prints how many times
# faster avanim is than each (targets: 5x gifsicle, 8x convert).
#
#   bench/process_bench.sh [build dir]      (default: build)
# Run by hand on a quiet machine; it is not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(cd "${1:-build}" && pwd)
avanim=$build/avanim/avanim
avface=$build/avface/avface
art=$build/sample
convert=/usr/bin/convert  # ImageMagick itself, not a wrapper earlier in PATH
[ -x "$convert" ] || convert=$(command -v convert)
for tool in "$avanim" "$avface" "$convert" "$(command -v gifsicle)" "$(command -v hyperfine)"; do
  [ -x "$tool" ] || { echo "missing $tool: build the project and run scripts/install-deps"; exit 1; }
done
for file in player.qpk portrait.qpk quendrel.ini; do
  [ -f "$art/$file" ] || { echo "missing $art/$file: build the project first"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quendrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$art/player.qpk" "$art/portrait.qpk" "$art/quendrel.ini" "$work/"
cd "$work"

# 100 frame items: every pose of the character, five times over.
items=()
for round in 1 2 3 4 5; do
  for direction in S E W N; do
    for position in 0 1 2 3 4; do
      items+=("@$direction$position")
    done
  done
done
"$avanim" ref.gif "${items[@]}" >/dev/null
mkdir frames
gifsicle --unoptimize --explode ref.gif --output frames/f
frames=(frames/f.*)
[ ${#frames[@]} -eq 100 ] || { echo "expected 100 frames, cut ${#frames[@]}"; exit 1; }

hyperfine -N --warmup 3 --min-runs 20 --export-json times.json \
  -n avanim "$avanim out-avanim.gif ${items[*]}" \
  -n gifsicle "gifsicle --no-warnings --disposal=background --delay=100 --loopcount=32760 ${frames[*]} -o out-gifsicle.gif" \
  -n convert "$convert -dispose Background -delay 100 ${frames[*]} -loop 32760 out-convert.gif" \
  -n avface "$avface -b11 face.gif"

python3 - times.json <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
print()
print("how many times faster avanim is            by mean  by median  by min  by user CPU")
for other, target in (("gifsicle", 5), ("convert", 8)):
    a, o = results["avanim"], results[other]
    ratios = [o[key] / a[key] for key in ("mean", "median", "min", "user")]
    print("  avanim than %-8s (target %d x)     %5.1f    %5.1f    %5.1f   %5.1f    %s"
          % (other, target, *ratios, "met" if ratios[1] >= target else "MISSED"))
print("medians: " + ", ".join("%s %.2f ms" % (name, r["median"] * 1e3) for name, r in results.items()))
EOF
