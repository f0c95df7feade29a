#!/usr/bin/env bash
# Measures avserve with wrk beside running avanim once per picture, on this
# machine in the same run, and prints the figures with their ratios:
#   - uncached renders: every request a different character, one frame;
#     against avanim started once per picture (the same work done the way a
#     site without the service would);
#   - the 304 path (If-None-Match with the current ETag);
#   - a 100-frame animation;
#   - resident memory after the first second and at the end of a long run
#     at full load.
# Beside each wrk figure: the processor time avserve spent per request (from
# /proc, user + system) and its inverse, requests per second per core. The
# client shares the machine, so requests per second depend on how many cores
# are free; the figure per core does not, and is what capacity is planned on.
# Run it by hand on a quiet machine after a build; it is not part of CI.
#
#   bench/serve_bench.sh [BUILD_DIR]     (default: build)
#   Environment: SECONDS_PER_RUN (10), MEMORY_SECONDS (60), CONNECTIONS (32),
#                WRK_THREADS (2)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
avserve=$build/avserve/avserve
avanim=$build/avanim/avanim
art=$build/sample
run_seconds=${SECONDS_PER_RUN:-10}
memory_seconds=${MEMORY_SECONDS:-60}
connections=${CONNECTIONS:-32}
wrk_threads=${WRK_THREADS:-2}

for tool in wrk curl; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/install-deps)"; exit 1; }
done
[ -x "$avserve" ] && [ -x "$avanim" ] && [ -f "$art/player.qpk" ] ||
  { echo "build first: cmake --build $build"; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$avserve" --art "$art" --port 0 --quiet 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
  grep -q 'http://' "$work/server.log" 2>/dev/null && break
  sleep 0.05
done
base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -1)
[ -n "$base" ] || { cat "$work/server.log"; exit 1; }

# avserve's user + system time so far, in clock ticks.
ticks_per_second=$(getconf CLK_TCK)
server_ticks() { sed -E 's/.*\) //' "/proc/$server_pid/stat" | awk '{ print $12 + $13 }'; }
# Requests answered per second of avserve's processor time during a wrk run:
# per_core TICKS_BEFORE TICKS_AFTER WRK_OUTPUT
per_core() {
  awk -v b="$1" -v a="$2" -v hz="$ticks_per_second" '/requests in/ { n = $1 }
    END { s = (a - b) / hz; if (s > 0) printf "%.0f %.1f\n", n / s, s / n * 1e6; else print "- -" }' "$3"
}

# wrk's summary: requests per second and the 99th percentile in ms.
summarize() {
  awk '/Requests\/sec/ { rps = $2 }
       /^ +99%/ { v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v);
                  if (unit == "us") v /= 1000; else if (unit == "s") v *= 1000; p99 = v }
       / Non-2xx or 3xx responses/ { bad = $5 }
       END { printf "%.0f %.2f %d\n", rps, p99, bad }' "$1"
}

echo "== avanim, one process per picture (${run_seconds} s)"
# Different characters made beforehand, as the wrk script sends them, so the
# loop times nothing but the program runs.
cp "$art/player.qpk" "$work/"
for i in $(seq 0 199); do
  printf 'Colors=' >"$work/c$i.ini"
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    printf "\\$(printf %03o $((32 + RANDOM % 96)))" >>"$work/c$i.ini"
  done
  printf '\nSpec=0%d0\n' $((RANDOM % 5)) >>"$work/c$i.ini"
done
count=0
start=$(date +%s.%N)
end=$(echo "$start + $run_seconds" | bc)
while [ "$(echo "$(date +%s.%N) < $end" | bc)" = 1 ]; do
  for i in $(seq 0 9); do
    (cd "$work" && "$avanim" -d$((RANDOM + 1)) out.gif "c$(( (count + i) % 200 )).ini" @E1 >/dev/null)
  done
  count=$((count + 10))
done
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
process_rps=$(echo "$count / $elapsed" | bc -l)
printf '   %.0f pictures/s (%d in %.1f s)\n' "$process_rps" "$count" "$elapsed"

echo "== avserve, uncached one-frame renders, $connections connections (${run_seconds} s)"
before=$(server_ticks)
wrk -t"$wrk_threads" -c"$connections" -d"${run_seconds}s" --latency \
  -s bench/serve_random.lua "$base" >"$work/random.txt"
read -r random_core random_cpu < <(per_core "$before" "$(server_ticks)" "$work/random.txt")
read -r random_rps random_p99 random_bad < <(summarize "$work/random.txt")
printf '   %s requests/s, p99 %s ms, non-2xx %s; %s us cpu/request = %s requests/s per core\n' \
  "$random_rps" "$random_p99" "$random_bad" "$random_cpu" "$random_core"

echo "== avserve, 304 Not Modified, $connections connections (${run_seconds} s)"
target="/v1/anim.gif?colors=8,6,5,3,21,9,25,15,2,26&species=3&frames=E1"
etag=$(curl -sI "$base$target" | tr -d '\r' | awk -F': ' 'tolower($1) == "etag" { print $2 }')
before=$(server_ticks)
wrk -t"$wrk_threads" -c"$connections" -d"${run_seconds}s" --latency \
  -H "If-None-Match: $etag" "$base$target" >"$work/304.txt"
read -r nm_core nm_cpu < <(per_core "$before" "$(server_ticks)" "$work/304.txt")
read -r nm_rps nm_p99 _ < <(summarize "$work/304.txt")
printf '   %s requests/s, p99 %s ms; %s us cpu/request = %s requests/s per core\n' \
  "$nm_rps" "$nm_p99" "$nm_cpu" "$nm_core"

echo "== avserve, 100-frame animation, $connections connections (${run_seconds} s)"
frames=$(for i in $(seq 25); do printf 'S2,S3,E2,E3,'; done)
frames=${frames%,}
before=$(server_ticks)
wrk -t"$wrk_threads" -c"$connections" -d"${run_seconds}s" --latency \
  "$base/v1/anim.gif?colors=8,6,5,3,21,9,25,15,2,26&species=3&frames=$frames" >"$work/100.txt"
read -r long_core long_cpu < <(per_core "$before" "$(server_ticks)" "$work/100.txt")
read -r long_rps long_p99 _ < <(summarize "$work/100.txt")
printf '   %s requests/s, p99 %s ms; %s us cpu/request = %s requests/s per core\n' \
  "$long_rps" "$long_p99" "$long_cpu" "$long_core"

echo "== avserve, resident memory under ${memory_seconds} s of uncached renders"
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$server_pid/status"; }
wrk -t"$wrk_threads" -c"$connections" -d"${memory_seconds}s" \
  -s bench/serve_random.lua "$base" >"$work/memory.txt" &
wrk_pid=$!
sleep 1
rss_first=$(rss)
wait $wrk_pid
rss_last=$(rss)
read -r memory_rps _ _ < <(summarize "$work/memory.txt")
printf '   RSS %d kB after 1 s, %d kB after %d s (%s requests/s)\n' \
  "$rss_first" "$rss_last" "$memory_seconds" "$memory_rps"

echo
echo "== summary"
printf 'uncached renders vs avanim per picture: %.1fx (%s vs %.0f /s)   target >= 10x\n' \
  "$(echo "$random_rps / $process_rps" | bc -l)" "$random_rps" "$process_rps"
printf 'uncached p99 at %d connections: %s ms   target <= 20 ms\n' "$connections" "$random_p99"
printf '304 path: %s /s (%.1fx the uncached renders), p99 %s ms\n' "$nm_rps" \
  "$(echo "$nm_rps / $random_rps" | bc -l)" "$nm_p99"
printf '100-frame animation: %s /s, p99 %s ms\n' "$long_rps" "$long_p99"
printf 'per core of avserve: %s uncached renders/s, %s 304s/s, %s 100-frame animations/s\n' \
  "$random_core" "$nm_core" "$long_core"
printf 'RSS at the end / after 1 s: %.3f   target <= 1.10\n' "$(echo "$rss_last / $rss_first" | bc -l)"
