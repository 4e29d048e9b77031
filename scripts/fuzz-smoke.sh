#!/usr/bin/env bash
# Builds every libFuzzer program with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in a build directory of its own, or in the one of
# scripts/test.sh (TARNEL_FUZZ_BUILD), and runs each for
# a few seconds from a small seed corpus. Any crash, leak, timeout or allocation
# past the limit fails the run; the offending input is kept for replay.
#
# The programs are those the build lists in fuzz-programs.txt: a directory adds
# one with tarnel_add_fuzzer (cmake/TarnelTargets.cmake), and its seeds.sh writes
# the seeds, called as `seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT`; it makes the
# directory SEED_ROOT/<program>/ of each of its programs itself.
# Programs run side by side, as many as there are processors (TARNEL_FUZZ_JOBS
# sets another number): each still gets its seconds of a processor of its own.
# TARNEL_FUZZ_SECONDS sets the time per program (default 5). TARNEL_FUZZ_TOTAL_SECONDS
# instead bounds the whole run: its processor seconds are shared among the programs,
# at least one second and at most TARNEL_FUZZ_SECONDS each, so that a small machine's
# run takes the same time whatever the number of programs, and a large one fuzzes longer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${TARNEL_FUZZ_SECONDS:-5}"
parallel="${TARNEL_FUZZ_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# The configuration of scripts/test.sh, whose build directory it may share.
# A directory configured with the other compiler starts afresh: CMake would reset
# its cache itself and drop the options given here while doing so.
grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$build/CMakeCache.txt" || rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_SANITIZE=ON \
	-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARNEL_FUZZ=ON -DTARNEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target tarnel_fuzz_programs

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Kept in the build directory, so that a failing run can be repeated from them.
seeds="$build/fuzz-seeds"
rm -rf "$seeds"

# name, program, source directory, binary directory: one line per program
mapfile -t programs <"$build/fuzz-programs.txt"
if [ -n "${TARNEL_FUZZ_TOTAL_SECONDS:-}" ]; then
	shared=$((TARNEL_FUZZ_TOTAL_SECONDS * parallel / ${#programs[@]}))
	seconds=$((shared < 1 ? 1 : (shared < seconds ? shared : seconds)))
	echo "fuzzing ${#programs[@]} programs, $seconds s each, $parallel at a time"
fi
declare -A seeded
# Each seeds.sh makes the directories it writes: nothing is made for it here, so a
# script that needs them made by someone else fails this run, as on a fresh clone.
mkdir -p "$seeds"
for line in "${programs[@]}"; do
	IFS=$'\t' read -r _ _ src bin <<<"$line"
	[ -n "${seeded[$src]:-}" ] && continue
	seeded[$src]=1
	if [ -f "$src/seeds.sh" ] && ! bash "$src/seeds.sh" "$seeds" "$bin" "$root"; then
		echo "$src/seeds.sh failed (it makes each directory it writes: mkdir -p \"\$1/PROGRAM\")"
		exit 1
	fi
done

# A program without seeds starts from nothing and reaches little in its seconds.
unseeded=0
for line in "${programs[@]}"; do
	IFS=$'\t' read -r name _ src _ <<<"$line"
	if [ ! -d "$seeds/$name" ] || [ -z "$(ls -A "$seeds/$name")" ]; then
		echo "$name has no seeds: $src/seeds.sh writes none into its directory"
		unseeded=1
	fi
done
[ "$unseeded" = 0 ] || exit 1

artifacts="$build/fuzz-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"
# a smaller quarantine of freed blocks keeps the resident-size limit about the program
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=32"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One program's run; its log and its exit status are left in the work directory.
fuzz_one() {
	local program="$1" path="$2" corpus="$work/corpus/$1" result=0
	mkdir -p "$corpus"
	"$path" -max_total_time="$seconds" -rss_limit_mb=256 -malloc_limit_mb=256 -timeout=10 -max_len=65536 \
		-print_final_stats=1 -artifact_prefix="$artifacts/$program-" "$corpus" "$seeds/$program" \
		>"$work/$program.log" 2>&1 || result=$?
	echo "$result" >"$work/$program.status"
}
for line in "${programs[@]}"; do
	IFS=$'\t' read -r program path _ _ <<<"$line"
	while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
		wait -n || true
	done
	fuzz_one "$program" "$path" &
done
wait
# why the programs that do a whole job per input run slowly
declare -A slow
while IFS=$'\t' read -r name why; do
	[ -n "$name" ] && [ "${name:0:1}" != "#" ] && slow[$name]="$why"
done <"$root/scripts/fuzz-slow.txt"
# a reason for a program that is gone would hide a new one's missing reason under its name
declare -A listed
for line in "${programs[@]}"; do
	IFS=$'\t' read -r name _ <<<"$line"
	listed[$name]=1
done
for name in "${!slow[@]}"; do
	if [ -z "${listed[$name]:-}" ]; then
		echo "scripts/fuzz-slow.txt names $name, which is no fuzz program of this build"
		exit 1
	fi
done
# reported in the manifest's order, whatever order the runs ended in
status=0
for line in "${programs[@]}"; do
	IFS=$'\t' read -r program path _ _ <<<"$line"
	echo "== $program (${seconds}s)"
	if [ "$(cat "$work/$program.status")" != 0 ]; then
		tail -n 60 "$work/$program.log"
		# Each run draws its own random seed: the seed repeats the run, the kept
		# input repeats the failure, and the input is printed as well, since a CI
		# machine's build directory is gone after the run.
		seed="$(sed -n 's/^INFO: Seed: \([0-9]*\).*/\1/p' "$work/$program.log" | head -n 1)"
		echo "$program failed; run again with: $path -seed=${seed:-?} -max_total_time=$seconds $seeds/$program"
		found=0
		for input in "$artifacts/$program"-*; do
			[ -f "$input" ] || continue
			found=1
			echo "replay with: $path $input"
			echo "the input ($(stat -c %s "$input") bytes, base64):"
			base64 -w 76 "$input"
		done
		[ "$found" = 1 ] || echo "no input was kept (the program ended without libFuzzer's report)"
		status=1
	else
		runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$program.log")"
		rss="$(sed -n 's/^stat::peak_rss_mb: *//p' "$work/$program.log")"
		rate=$((${runs:-0} / seconds))
		echo "${runs:-?} runs, $rate a second, peak ${rss:-?} MB"
		# A slow program says why; the figure depends on the machine, so none fails for it.
		if [ "$rate" -lt 100 ]; then
			if [ -n "${slow[$program]:-}" ]; then
				echo "  under 100 a second: ${slow[$program]}"
			else
				echo "  under 100 a second, and scripts/fuzz-slow.txt does not say why"
			fi
		fi
	fi
done
exit "$status"
