#!/usr/bin/env bash
# Builds every libFuzzer program with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in a build directory of its own and runs each for
# a few seconds from a small seed corpus. Any crash, leak, timeout or allocation
# past the limit fails the run; the offending input is kept for replay.
#
# The programs are those the build lists in fuzz-programs.txt: a directory adds
# one with tarnel_add_fuzzer (cmake/TarnelTargets.cmake), and its seeds.sh writes
# the seeds, called as `seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT` with an empty
# SEED_ROOT/<program>/ made for each of its programs.
# TARNEL_FUZZ_SECONDS sets the time per program (default 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${TARNEL_FUZZ_SECONDS:-5}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_SANITIZE=ON \
	-DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_FUZZ=ON >/dev/null
cmake --build "$build" --target tarnel_fuzz_programs
# Warnings fail this compiler's build too: a planted one must stop it.
ctest --test-dir "$build" --output-on-failure -R '^PlantedWarningsFailTheBuild$'

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# name, program, source directory, binary directory: one line per program
mapfile -t programs <"$build/fuzz-programs.txt"
declare -A seeded
for line in "${programs[@]}"; do
	IFS=$'\t' read -r name _ _ _ <<<"$line"
	mkdir -p "$work/seeds/$name"
done
for line in "${programs[@]}"; do
	IFS=$'\t' read -r _ _ src bin <<<"$line"
	[ -n "${seeded[$src]:-}" ] && continue
	seeded[$src]=1
	if [ -f "$src/seeds.sh" ]; then
		bash "$src/seeds.sh" "$work/seeds" "$bin" "$root"
	fi
done

artifacts="$build/fuzz-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"
# a smaller quarantine of freed blocks keeps the resident-size limit about the program
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=32"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for line in "${programs[@]}"; do
	IFS=$'\t' read -r program path _ _ <<<"$line"
	corpus="$work/corpus/$program"
	mkdir -p "$corpus"
	echo "== $program (${seconds}s)"
	if ! "$path" -max_total_time="$seconds" -rss_limit_mb=256 -malloc_limit_mb=256 -timeout=10 -max_len=65536 \
		-print_final_stats=1 -artifact_prefix="$artifacts/$program-" "$corpus" "$work/seeds/$program" \
		>"$work/$program.log" 2>&1; then
		tail -n 60 "$work/$program.log"
		echo "$program failed; replay with: $path $artifacts/$program-<crash|leak|oom|timeout>-*"
		status=1
	else
		grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$program.log" | tr '\n' ' '
		echo
	fi
done
exit "$status"
