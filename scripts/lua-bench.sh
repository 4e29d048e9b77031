#!/bin/bash
# Runs the Lua benchmark programs under tarnel-lua and under the stock lua5.1
# in the same run, best of N (default 3) processor times each, and prints the
# times, the ratio ours/stock per program and the geometric mean of the ratios.
#
#   scripts/lua-bench.sh [BUILD_DIR] [PROGRAM...]
#
# BUILD_DIR defaults to build-rel (a Release build with the test tools built);
# PROGRAM names select programs of bench/lib/lua/programs (default: all).
# LUA_BENCH_RUNS sets the number of runs per interpreter.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-rel}"
shift || true
ours="$build/test/lib/lua/tarnel-lua"
stock="${LUA_BENCH_STOCK:-/usr/bin/lua5.1}"
runs="${LUA_BENCH_RUNS:-3}"
progdir="$root/bench/lib/lua/programs"

for exe in "$ours" "$stock"; do
	if [[ ! -x "$exe" ]]; then
		echo "missing interpreter: $exe" >&2
		exit 2
	fi
done

if [[ $# -gt 0 ]]; then
	programs=("$@")
else
	programs=()
	for f in "$progdir"/*.lua; do
		programs+=("$(basename "$f" .lua)")
	done
fi

# best time of $runs runs of "$1 $2", output discarded, failure fatal. The time is
# the processor time (user + system) of the run: on a shared, loaded machine the
# wall-clock time mostly measures the scheduler.
best_time() {
	local exe="$1" file="$2" best="" t tf
	tf=$(mktemp)
	for ((r = 0; r < runs; r++)); do
		if ! /usr/bin/time -o "$tf" -f "%U %S" "$exe" "$file" >/dev/null; then
			echo "failed: $exe $file" >&2
			rm -f "$tf"
			exit 1
		fi
		t=$(awk 'END { print $1 + $2 }' "$tf")
		if [[ -z "$best" ]] || (($(echo "$t < $best" | bc -l))); then
			best="$t"
		fi
	done
	rm -f "$tf"
	echo "$best"
}

printf "%-14s %10s %10s %8s\n" "program" "tarnel-lua" "lua5.1" "ratio"
logsum=0
count=0
worst=0
for name in "${programs[@]}"; do
	file="$progdir/$name.lua"
	tOurs=$(best_time "$ours" "$file")
	tStock=$(best_time "$stock" "$file")
	ratio=$(echo "$tOurs / $tStock" | bc -l)
	printf "%-14s %10.3f %10.3f %8.3f\n" "$name" "$tOurs" "$tStock" "$ratio"
	logsum=$(echo "$logsum + l($ratio)" | bc -l)
	count=$((count + 1))
	if (($(echo "$ratio > $worst" | bc -l))); then
		worst="$ratio"
	fi
done
geomean=$(echo "e($logsum / $count)" | bc -l)
printf "%-14s %10s %10s %8.3f\n" "geomean" "" "" "$geomean"
printf "%-14s %10s %10s %8.3f\n" "worst" "" "" "$worst"
