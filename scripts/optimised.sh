#!/usr/bin/env bash
# Builds the shipped configuration (optimised, no sanitizer, the process
# allocator behind every allocation) in a build directory of its own, runs the
# test programs labelled `optimised` there (platform, crash reports and fatal
# exits, the allocator, the deterministic math and the any-thread-count
# determinism tests), and runs every benchmark once for a moment: a benchmark
# that no longer builds or that crashes fails the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_OPTIMISED_BUILD:-$root/build-optimised}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=ON \
	-DTARNEL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target tarnel_optimised_tests tarnel_benchmarks
unset TARNEL_ALLOW_MISSING_ORACLES
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L 'optimised|benchmark'
