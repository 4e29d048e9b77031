#!/usr/bin/env bash
# Sets up, checks the include layers, builds the tests and the fuzz programs with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs the tests and
# the fuzz smoke run from that one build. TARNEL_SLOW=1 also runs the slow suites.
# Then the optimised run, built with the other compiler (g++), and ThreadSanitizer.
# Every oracle program the tests use is installed, so none may be missing here:
# TARNEL_ALLOW_MISSING_ORACLES is for a developer's machine only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Each stage reports its wall-clock and processor seconds: CI has a time budget
# on a small machine, and the processor time tells a slow stage from a busy machine.
stage() {
	local TIMEFORMAT="== stage $1: %0R s wall, %0U s user, %0S s system"
	shift
	time "$@"
}
stage setup "$root/scripts/setup.sh"
# Lower layers never include higher ones; cheap, so it runs before the build.
python3 "$root/scripts/check-layers.py" "$root"
# Two random draws among one call's arguments come out in another order with the other compiler.
python3 "$root/scripts/check-sequenced-draws.py" "$root"
build="${TARNEL_TEST_BUILD:-$root/build-test}"
# A full disk stops the build deep inside a compile or a link, with a message that
# names neither the disk nor the need: say it first. From nothing, the builds write
# about 11 GB (the clang one 8.5) and the compiler cache up to 5 more.
free_gb="$(df -Pk "$root" | awk 'NR == 2 { print int($4 / 1048576) }')"
if [ ! -f "$build/build.ninja" ] && [ "$free_gb" -lt 20 ]; then
	echo "warning: $free_gb GB free under $root; a run from nothing writes about 11 GB of builds (the clang one 8.5) and up to 5 GB of compiler cache" >&2
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Clones in other folders (CI) share cached objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# One clang build serves the tests, the fuzz programs (whose libraries carry the
# fuzzer's coverage hooks, harmless elsewhere) and clang's golden values; g++
# builds the optimised run below, so each compiler builds the engine once. The
# compilers are named, not taken from CC and CXX, so a directory configured with
# the other one is configured again.
# A directory configured with the other compiler starts afresh: CMake would reset
# its cache itself and drop the options given here while doing so.
grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$build/CMakeCache.txt" || rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_SANITIZE=ON \
	-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARNEL_FUZZ=ON -DTARNEL_BUILD_BENCHMARKS=OFF
stage build-test cmake --build "$build"
unset TARNEL_ALLOW_MISSING_ORACLES
# The sanitizer runtime of this clang misreads a dynamic TLS block that the GL driver's
# libraries leave (seen as "DTLS 16 at 0x2cce-..." and "Tracer caught signal 11" when the
# leak check starts); whether it happens depends on the environment's size, so it came and
# went with TMPDIR. Not tracking __tls_get_addr keeps the leak check from reading it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
. "$root/scripts/test-times.sh"
seed_test_times "$build" test -LE slow
jobs="$(test_jobs)"
if [ "${TARNEL_SLOW:-0}" = 1 ]; then
	stage ctest ctest --test-dir "$build" --output-on-failure -j "$jobs"
else
	stage ctest ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE slow
fi

# The archive readers, the Lua loaders and the other readers of outside input
# against malformed input, from the same build. The programs share two minutes of
# each processor, from one to five seconds each: a cold run on two processors has to
# fit CI's budget however many programs there are.
TARNEL_FUZZ_BUILD="$build" TARNEL_FUZZ_SECONDS="${TARNEL_FUZZ_SECONDS:-5}" \
	TARNEL_FUZZ_TOTAL_SECONDS="${TARNEL_FUZZ_TOTAL_SECONDS:-120}" stage fuzz "$root/scripts/fuzz-smoke.sh"

# The shipped configuration, built with g++: optimised, without sanitizers, with
# the process allocator; the tests that need no sanitizer (g++'s golden values
# among them) and a short run of each benchmark. Each build loads the demo save
# the other made (test/Net/Save/DemoSaveTest.cpp).
TARNEL_CLANG_BUILD="$build" stage optimised "$root/scripts/optimised.sh"

# Thread-bearing code again under ThreadSanitizer, each case once: a race shows in
# one run often enough for CI, and a second doubled the stage (scripts/tsan.sh
# alone repeats more).
TARNEL_TSAN_REPEAT="${TARNEL_TSAN_REPEAT:-1}" stage tsan "$root/scripts/tsan.sh"
