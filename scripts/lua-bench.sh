#!/bin/bash
# Runs the Lua benchmark programs under tarnel-lua and under the stock lua5.1
# in the same run, best of N (default 5) processor times each, and prints the
# times, the ratio ours/stock per program and the geometric mean of the ratios.
#
#   scripts/lua-bench.sh [BUILD_DIR] [PROGRAM...]
#
# BUILD_DIR defaults to build-rel (a Release build with the test tools built);
# PROGRAM names select programs of bench/lib/lua/programs (default: all).
# LUA_BENCH_RUNS sets the number of runs per interpreter.
# LUA_BENCH_MEASURE=instructions counts executed instructions under valgrind's
# cachegrind instead (one run each, LUA_BENCH_JOBS programs at once, default 4):
# on a loaded machine the count is the figure that repeats.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-rel}"
shift || true
ours="$build/test/lib/lua/tarnel-lua"
stock="${LUA_BENCH_STOCK:-/usr/bin/lua5.1}"
runs="${LUA_BENCH_RUNS:-5}"
measure="${LUA_BENCH_MEASURE:-time}"
jobs="${LUA_BENCH_JOBS:-4}"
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

# The processor time (user + system) of one run of "$1 $2", output discarded, failure
# fatal: on a shared, loaded machine the wall-clock time mostly measures the scheduler.
run_time() {
	local exe="$1" file="$2" tf
	tf=$(mktemp)
	if ! /usr/bin/time -o "$tf" -f "%U %S" "$exe" "$file" >/dev/null; then
		echo "failed: $exe $file" >&2
		rm -f "$tf"
		exit 1
	fi
	awk 'END { print $1 + $2 }' "$tf"
	rm -f "$tf"
}

min_of() {
	if [[ -z "$1" ]] || (($(echo "$2 < $1" | bc -l))); then
		echo "$2"
	else
		echo "$1"
	fi
}

# Best times of $runs runs of each interpreter, taken in turns, so that a change in the
# machine's load during the measurement weighs on both alike.
best_times() {
	local file="$1" bestOurs="" bestStock="" r
	for ((r = 0; r < runs; r++)); do
		bestOurs=$(min_of "$bestOurs" "$(run_time "$ours" "$file")")
		bestStock=$(min_of "$bestStock" "$(run_time "$stock" "$file")")
	done
	echo "$bestOurs $bestStock"
}

# The instructions one run of "$1 $2" executes, output discarded, failure fatal.
run_count() {
	local exe="$1" file="$2" log
	log=$(mktemp)
	if ! valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
		--log-file="$log" "$exe" "$file" >/dev/null; then
		echo "failed: $exe $file" >&2
		rm -f "$log"
		exit 1
	fi
	awk '/I *refs:/ { gsub(",", "", $NF); print $NF }' "$log"
	rm -f "$log"
}

# Counts of every program, each pair in its own background job, written to $1/NAME.
count_all() {
	local dir="$1" name running=0
	for name in "${programs[@]}"; do
		(echo "$(run_count "$ours" "$progdir/$name.lua") $(run_count "$stock" "$progdir/$name.lua")" \
			>"$dir/$name") &
		running=$((running + 1))
		if ((running >= jobs)); then
			wait -n
			running=$((running - 1))
		fi
	done
	wait
}

if [[ "$measure" == instructions ]]; then
	countdir=$(mktemp -d)
	trap 'rm -rf "$countdir"' EXIT
	count_all "$countdir"
	columns="%-14s %14d %14d %8.3f\n"
	printf "%-14s %14s %14s %8s\n" "program" "tarnel-lua" "lua5.1" "ratio"
else
	columns="%-14s %10.3f %10.3f %8.3f\n"
	printf "%-14s %10s %10s %8s\n" "program" "tarnel-lua" "lua5.1" "ratio"
fi
logsum=0
count=0
worst=0
for name in "${programs[@]}"; do
	if [[ "$measure" == instructions ]]; then
		read -r tOurs tStock <"$countdir/$name"
	else
		read -r tOurs tStock <<<"$(best_times "$progdir/$name.lua")"
	fi
	ratio=$(echo "$tOurs / $tStock" | bc -l)
	# shellcheck disable=SC2059 # the format is one of the two above
	printf "$columns" "$name" "$tOurs" "$tStock" "$ratio"
	logsum=$(echo "$logsum + l($ratio)" | bc -l)
	count=$((count + 1))
	if (($(echo "$ratio > $worst" | bc -l))); then
		worst="$ratio"
	fi
done
geomean=$(echo "e($logsum / $count)" | bc -l)
printf "%-14s %10s %10s %8.3f\n" "geomean" "" "" "$geomean"
printf "%-14s %10s %10s %8.3f\n" "worst" "" "" "$worst"
