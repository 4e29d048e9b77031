#!/usr/bin/env bash
# Runs the golden-value cases (tarnel_add_test ... GOLDEN) from a clang build.
# Clients built by either compiler play one game, so both must compute the values
# the tests keep; the other runs of scripts/test.sh check them with g++. It reuses
# the fuzz build directory of scripts/fuzz-smoke.sh, whose engine libraries are
# clang-built already, and builds only the programs of those cases.
# TARNEL_SLOW=1 adds the slow crossings.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_FUZZ_BUILD:-$root/build-fuzz}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_SANITIZE=ON \
	-DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_FUZZ=ON -DTARNEL_GOLDEN_RUN=ON >/dev/null
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ "${TARNEL_SLOW:-0}" = 1 ]; then
	cmake --build "$build" --target tarnel_golden_programs tarnel_golden_slow_programs
	ctest --test-dir "$build" -L golden --output-on-failure --no-tests=error -j "$(nproc)"
else
	cmake --build "$build" --target tarnel_golden_programs
	ctest --test-dir "$build" -L golden -LE slow --output-on-failure --no-tests=error -j "$(nproc)"
fi
