#!/bin/bash
# Runs the Lua benchmark programs under tarnel-lua, Debian's lua5.1 and LuaJIT's
# interpreter with its compiler off (`luajit -joff`, the fastest plain Lua 5.1
# interpreter there is to measure against), in turns, and prints the best of N
# (default 5) processor times of each, the ratios ours/luajit and ours/lua5.1 per
# program, their geometric means per kind and over all programs, and the worst
# ours/luajit of a program and of a kind. A program's kind is its name up to the
# first "-" (nbody-arrays is an nbody): each kind has programs written differently,
# so that no single one steers the work. Every program's output must be the same
# under all three, or the script fails.
#
#   taskset -c 9 scripts/lua-bench.sh [BUILD_DIR] [PROGRAM...]
#
# BUILD_DIR defaults to build-rel (a Release build with the test tools built);
# PROGRAM names select programs of bench/lib/lua/programs (default: all). Pin the
# script to one core, as above, so that every interpreter runs on the same one.
# LUA_BENCH_RUNS sets the number of runs per interpreter; LUA_BENCH_STOCK and
# LUA_BENCH_LUAJIT the other two interpreters. LUA_BENCH_BASE names another build's
# tarnel-lua (the one before a change) to run in the same turns: its figure and
# ours/base join each line, so that a change is measured against the load it ran under.
# The load average is printed before and after.
# LUA_BENCH_MEASURE=instructions counts executed instructions under valgrind's
# cachegrind instead (one run each, LUA_BENCH_JOBS programs at once, default 4):
# on a loaded machine the count is the figure that repeats.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-rel}"
shift || true
ours="$build/test/lib/lua/tarnel-lua"
stock="${LUA_BENCH_STOCK:-/usr/bin/lua5.1}"
luajit="${LUA_BENCH_LUAJIT:-/usr/bin/luajit}"
runs="${LUA_BENCH_RUNS:-5}"
measure="${LUA_BENCH_MEASURE:-time}"
jobs="${LUA_BENCH_JOBS:-4}"
base="${LUA_BENCH_BASE:-}"
progdir="$root/bench/lib/lua/programs"

for exe in "$ours" "$stock" "$luajit" ${base:+"$base"}; do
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every interpreter runs from a copy written here. A linker writes its output in a way
# that can leave the executable in memory pages that slow some programs by a quarter:
# a freshly linked tarnel-lua took 0.34 s of processor time on coroutine.lua where a
# byte-for-byte copy of it in the same folder took 0.25 s, run after run, and copies
# never showed it. Copying every interpreter alike keeps where a build's file happened to
# land out of the ratios.
copy_of() {
	local name="$1" exe="$2"
	cp "$exe" "$work/$name"
	echo "$work/$name"
}
ours=$(copy_of tarnel-lua "$ours")
stock=$(copy_of lua5.1 "$stock")
luajit=$(copy_of luajit "$luajit")
if [[ -n "$base" ]]; then
	base=$(copy_of base-tarnel-lua "$base")
fi
# each interpreter as a command line: the JIT compiler stays off
interp=("$ours" "$stock" "$luajit -joff")
if [[ -n "$base" ]]; then
	interp+=("$base")
fi

# The processor time (user + system) of one run of interpreter $1 on file $2 into
# $work/seconds, its output written to $3; failure fatal. On a shared, loaded machine the wall-clock
# time mostly measures the scheduler.
run_time() {
	local cmd="$1" file="$2" out="$3"
	# rusage in microseconds: time(1) rounds to hundredths, a tenth of the shorter programs
	# shellcheck disable=SC2086 # the command line is split into its words on purpose
	if ! python3 -c '
import resource, subprocess, sys
with open(sys.argv[1], "wb") as out:
	code = subprocess.call(sys.argv[2:], stdout=out)
use = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f" % (use.ru_utime + use.ru_stime))
sys.exit(code)' "$out" $cmd "$file" >"$work/seconds"; then
		echo "failed: $cmd $file" >&2
		exit 1
	fi
}

min_of() {
	if [[ -z "$1" ]] || (($(echo "$2 < $1" | bc -l))); then
		echo "$2"
	else
		echo "$1"
	fi
}

# The outputs of a program under every interpreter, $1.0 to $1.N, must be equal.
same_outputs() {
	local name="$1" prefix="$2" k
	for ((k = 1; k < ${#interp[@]}; k++)); do
		if ! cmp -s "$prefix.0" "$prefix.$k"; then
			echo "output of $name differs between ${interp[0]} and ${interp[$k]}:" >&2
			diff "$prefix.0" "$prefix.$k" >&2 || true
			exit 1
		fi
	done
}

# Best times of $runs runs of each interpreter, one run of each in turn, so that a
# change in the machine's load during the measurement weighs on all alike; written to
# $work/best (not printed: a failure inside a command substitution would not stop us).
best_times() {
	local name="$1" file="$progdir/$1.lua" r k
	local -a best=("" "" "" "")
	for ((r = 0; r < runs; r++)); do
		for ((k = 0; k < ${#interp[@]}; k++)); do
			run_time "${interp[k]}" "$file" "$work/out.$k"
			best[k]=$(min_of "${best[k]}" "$(<"$work/seconds")")
		done
		if ((r == 0)); then
			same_outputs "$name" "$work/out"
		fi
	done
	echo "${best[*]}" >"$work/best"
}

# The instructions one run of interpreter $1 on file $2 executes, output to $3,
# failure fatal.
run_count() {
	local cmd="$1" file="$2" out="$3" log
	log=$(mktemp -p "$work")
	# shellcheck disable=SC2086 # the command line is split into its words on purpose
	if ! valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
		--log-file="$log" $cmd "$file" >"$out"; then
		echo "failed: $cmd $file" >&2
		exit 1
	fi
	awk '/I *refs:/ { gsub(",", "", $NF); print $NF }' "$log"
}

# Counts of every program, each program in its own background job, written to
# $work/NAME; the outputs to $work/NAME.out.K.
count_all() {
	local name running=0
	for name in "${programs[@]}"; do
		(
			counts=()
			for ((k = 0; k < ${#interp[@]}; k++)); do
				counts+=("$(run_count "${interp[k]}" "$progdir/$name.lua" "$work/$name.out.$k")")
			done
			echo "${counts[*]}" >"$work/$name"
		) &
		running=$((running + 1))
		if ((running >= jobs)); then
			wait -n
			running=$((running - 1))
		fi
	done
	wait
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ "$measure" == instructions ]]; then
	count_all
	columns="%-14s %14d %14d %14d %8.3f %8.3f"
	heads="%-14s %14s %14s %14s %8s %8s"
	baseColumns=" %14d %8.3f\n"
	baseHeads=" %14s %8s\n"
else
	columns="%-14s %10.4f %10.4f %12.4f %8.3f %8.3f"
	heads="%-14s %10s %10s %12s %8s %8s"
	baseColumns=" %10.4f %8.3f\n"
	baseHeads=" %10s %8s\n"
fi
if [[ -z "$base" ]]; then
	baseColumns="\n"
	baseHeads="\n"
fi
# shellcheck disable=SC2059 # the formats are the ones above
printf "$heads$baseHeads" "program" "tarnel-lua" "lua5.1" "luajit -joff" "/luajit" "/lua5.1" ${base:+"base" "/base"}
logBase=0
logJit=0
logStock=0
count=0
worst=0
worstName=""
declare -A kindJit kindStock kindBase kindCount
kinds=()
for name in "${programs[@]}"; do
	if [[ "$measure" == instructions ]]; then
		[[ -s "$work/$name" ]] || exit 1
		same_outputs "$name" "$work/$name.out"
		read -r tOurs tStock tJit tBase <"$work/$name"
	else
		best_times "$name"
		read -r tOurs tStock tJit tBase <"$work/best"
	fi
	rJit=$(echo "$tOurs / $tJit" | bc -l)
	rStock=$(echo "$tOurs / $tStock" | bc -l)
	baseFigures=()
	if [[ -n "$base" ]]; then
		rBase=$(echo "$tOurs / $tBase" | bc -l)
		baseFigures=("$tBase" "$rBase")
		logBase=$(echo "$logBase + l($rBase)" | bc -l)
	fi
	# shellcheck disable=SC2059
	printf "$columns$baseColumns" "$name" "$tOurs" "$tStock" "$tJit" "$rJit" "$rStock" "${baseFigures[@]}"
	logJit=$(echo "$logJit + l($rJit)" | bc -l)
	logStock=$(echo "$logStock + l($rStock)" | bc -l)
	count=$((count + 1))
	if (($(echo "$rJit > $worst" | bc -l))); then
		worst="$rJit"
		worstName="$name"
	fi
	kind="${name%%-*}"
	if [[ -z "${kindCount[$kind]:-}" ]]; then
		kinds+=("$kind")
		kindJit[$kind]=0
		kindStock[$kind]=0
		kindBase[$kind]=0
		kindCount[$kind]=0
	fi
	kindJit[$kind]=$(echo "${kindJit[$kind]} + l($rJit)" | bc -l)
	kindStock[$kind]=$(echo "${kindStock[$kind]} + l($rStock)" | bc -l)
	if [[ -n "$base" ]]; then
		kindBase[$kind]=$(echo "${kindBase[$kind]} + l($rBase)" | bc -l)
	fi
	kindCount[$kind]=$((kindCount[$kind] + 1))
done
kindHeads="%-14s %8s %8s %8s"
kindColumns="%-14s %8d %8.3f %8.3f"
if [[ -n "$base" ]]; then
	kindHeads+=" %8s"
	kindColumns+=" %8.3f"
fi
# shellcheck disable=SC2059 # the formats are the ones above
printf "\n$kindHeads\n" "kind" "programs" "/luajit" "/lua5.1" ${base:+"/base"}
worstKind=0
worstKindName=""
logKinds=0
for kind in "${kinds[@]}"; do
	gJit=$(echo "e(${kindJit[$kind]} / ${kindCount[$kind]})" | bc -l)
	gStock=$(echo "e(${kindStock[$kind]} / ${kindCount[$kind]})" | bc -l)
	gBase=()
	if [[ -n "$base" ]]; then
		gBase=("$(echo "e(${kindBase[$kind]} / ${kindCount[$kind]})" | bc -l)")
	fi
	# shellcheck disable=SC2059
	printf "$kindColumns\n" "$kind" "${kindCount[$kind]}" "$gJit" "$gStock" "${gBase[@]}"
	logKinds=$(echo "$logKinds + l($gJit)" | bc -l)
	if (($(echo "$gJit > $worstKind" | bc -l))); then
		worstKind="$gJit"
		worstKindName="$kind"
	fi
done
gBase=()
if [[ -n "$base" ]]; then
	gBase=("$(echo "e($logBase / $count)" | bc -l)")
fi
# shellcheck disable=SC2059
printf "$kindColumns\n" "geomean" "$count" "$(echo "e($logJit / $count)" | bc -l)" \
	"$(echo "e($logStock / $count)" | bc -l)" "${gBase[@]}"
printf "%-14s %8d %8.3f\n" "kinds' geomean" "${#kinds[@]}" "$(echo "e($logKinds / ${#kinds[@]})" | bc -l)"
printf "%-14s %8s %8.3f  (%s)\n" "worst program" "" "$worst" "$worstName"
printf "%-14s %8s %8.3f  (%s)\n" "worst kind" "" "$worstKind" "$worstKindName"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
