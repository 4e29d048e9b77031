#!/usr/bin/env bash
# Builds the test programs with ThreadSanitizer in a build directory of its own
# and runs their cases that use several threads a few times over as a short
# stress. A program names those cases where it is declared (tarnel_add_test ...
# THREADED in its CMake file); the build gives them ctest entries labelled tsan,
# which are what this script builds and runs.
# TARNEL_TSAN_REPEAT sets the number of runs (default 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_TSAN_BUILD:-$root/build-tsan}"
repeat="${TARNEL_TSAN_REPEAT:-5}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# A directory configured with the other compiler starts afresh: CMake would reset
# its cache itself and drop the options given here while doing so.
grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*g++$' "$build/CMakeCache.txt" || rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
# -O1: the race checks need no more, and it compiles the instrumented code about
# 40 % faster than -O2, which keeps CI's two-core run within its time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
	-DTARNEL_TSAN=ON -DTARNEL_SANITIZE=OFF \
	-DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_TSAN_REPEAT="$repeat"
cmake --build "$build" --target tarnel_tsan_programs

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt"
. "$root/scripts/test-times.sh"
seed_test_times "$build" tsan -L tsan
ctest --test-dir "$build" -L tsan --output-on-failure --no-tests=error -j "$(test_jobs)"
