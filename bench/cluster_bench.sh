#!/usr/bin/env bash
# Throughput through nginx beside the service itself, measured side by side in
# one run with wrk, on one avserve replica started by deploy/local-cluster:
#   direct miss   every request a new character, straight to the replica
#   direct 304    If-None-Match with the picture's ETag, straight to the replica
#   nginx miss    every request a new character, through nginx (cache miss)
#   nginx hit     one picture over and over, answered from nginx's cache
#   nginx 304     If-None-Match through nginx, answered from the cache entry
# Prints requests per second and latency percentiles of each, the processor
# time avserve and nginx spent per request (from /proc, so the figure does
# not depend on how busy the machine was: requests per second per core of
# each is its inverse), then the ratios against "direct miss".
#
#   bench/cluster_bench.sh [build dir] [seconds per run] [connections]
#                          (defaults: build, 10, 32)
# Run by hand on a quiet machine; it is not part of the test suite. Client,
# nginx and service share the machine, so the figures are lower bounds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
connections=${3:-32}
avserve=$build/avserve/avserve
art=$build/sample
for tool in "$avserve" "$(command -v wrk)" "$(command -v curl)"; do
  [ -x "$tool" ] || { echo "missing $tool: build the project and run scripts/install-deps"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quendrel-cluster-bench.XXXXXX")
cluster_pid=""
cleanup() {
  if [ -n "$cluster_pid" ]; then
    kill -TERM "$cluster_pid" 2>/dev/null || true
    wait "$cluster_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkfifo "$work/ready"
"$root/deploy/local-cluster" --art "$art" --replicas 1 --port "$port" --state "$work/state" \
  --avserve "$avserve" --rate 1000000 --burst 1000000 --quiet >"$work/ready" 2>"$work/cluster.err" &
cluster_pid=$!
read -r ready <"$work/ready" || { cat "$work/cluster.err"; exit 1; }
replica=$(sed -E 's/.*replicas 127\.0\.0\.1:([0-9]+).*/\1/' <<<"$ready")
replica_pid=$(sed -E 's/.*\(pid ([0-9]+)\).*/\1/' <<<"$ready")
nginx_pid=$(sed -E 's/.*nginx pid ([0-9]+).*/\1/' <<<"$ready")
ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() {  # user + system time of the given processes, in clock ticks
  local total=0 pid fields
  for pid in "$@"; do
    fields=$(sed -E 's/.*\) //' "/proc/$pid/stat" 2>/dev/null) || continue
    total=$((total + $(awk '{print $12 + $13}' <<<"$fields")))
  done
  echo "$total"
}
stack_ticks() {  # avserve, nginx (master and workers)
  echo "$(cpu_ticks "$replica_pid") $(cpu_ticks "$nginx_pid" $(ps -o pid= --ppid "$nginx_pid"))"
}
echo "$ready"

picture="/v1/anim.gif?colors=8,6,5,3,21,9,25,15,2,26&gender=1&species=3&name=Bench"
etag=$(curl -sfI "http://127.0.0.1:$replica$picture" | tr -d '\r' | sed -n 's/^[Ee][Tt]ag: //p')
[ -n "$etag" ] || { echo "no ETag from the service"; exit 1; }
curl -sf -o /dev/null "http://127.0.0.1:$port$picture"  # into the cache

declare -A rate
run() {  # name, url, extra wrk arguments...
  local name=$1 url=$2
  shift 2
  local out before after
  before=$(stack_ticks)
  out=$(wrk "$url" -t1 -c"$connections" -d"${seconds}s" --latency "$@")
  after=$(stack_ticks)
  if grep -q -e "Non-2xx" -e "Socket errors" -e "bad [1-9]" <<<"$out"; then
    echo "$name: failed requests"; echo "$out"; exit 1
  fi
  rate[$name]=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  local requests
  requests=$(awk '/requests in/ {print $1}' <<<"$out")
  printf '%-12s %10s req/s   p50 %8s   p99 %8s' "$name" "${rate[$name]}" \
    "$(awk '$1 == "50%" {print $2}' <<<"$out")" "$(awk '$1 == "99%" {print $2}' <<<"$out")"
  awk -v b="$before" -v a="$after" -v n="$requests" -v hz="$ticks_per_second" 'BEGIN {
    split(b, x, " "); split(a, y, " ")
    s = (y[1] - x[1]) / hz; g = (y[2] - x[2]) / hz
    printf "   cpu/request: avserve %7.1f us, nginx %6.1f us", s / n * 1e6, g / n * 1e6
    printf "   per core:"
    if (s > 0) printf " avserve %7.0f req/s", n / s
    if (g > 0) printf " nginx %7.0f req/s", n / g
    printf "\n" }'

}

misses=$root/tests/deploy/misses.lua
run "direct miss" "http://127.0.0.1:$replica" -s "$misses" -- get
run "direct 304" "http://127.0.0.1:$replica$picture" -H "If-None-Match: $etag"
run "nginx miss" "http://127.0.0.1:$port" -s "$misses" -- get
run "nginx hit" "http://127.0.0.1:$port$picture"
run "nginx 304" "http://127.0.0.1:$port$picture" -H "If-None-Match: $etag"

echo "ratios to direct miss:"
for name in "direct 304" "nginx miss" "nginx hit" "nginx 304"; do
  awk -v n="$name" -v a="${rate[$name]}" -v b="${rate[direct miss]}" \
    'BEGIN { printf "  %-12s %6.2fx\n", n, a / b }'
done
