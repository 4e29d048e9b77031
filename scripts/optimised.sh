#!/usr/bin/env bash
# Builds the shipped configuration (optimised, no sanitizer, the process
# allocator behind every allocation) with g++ in a build directory of its own:
# both programs with every engine library, whose warnings fail the build as
# clang's do in scripts/test.sh's build, the test programs labelled `optimised`,
# the benchmarks and the other test programs' objects. Then builds the run
# command's configuration afresh (TARNEL_RUN_BUILD, by default build-run/). Runs
# the test programs labelled `optimised` (platform, crash reports and
# fatal exits, the allocator, the deterministic math and the any-thread-count
# determinism tests, which hold every golden-value case: g++ must compute the
# values clang's build checks) and every benchmark once for a moment: a benchmark
# that no longer builds or that crashes fails the run. TARNEL_SLOW=1 adds the
# slow golden-value cases.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_OPTIMISED_BUILD:-$root/build-optimised}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# The run command (scripts/run.sh) takes the default compiler, c++, which is g++ on
# Debian. Where it is, this build calls g++ by that name too: ccache tells compilers
# apart by the name they are called by, and the run's configuration below then
# finds every object it compiles already compiled here.
cc="$(command -v gcc)"
cxx="$(command -v g++)"
if [[ "$(readlink -f "$(command -v c++)")" == *g++* && "$(readlink -f "$(command -v cc)")" == *gcc* ]]; then
	cc="$(command -v cc)"
	cxx="$(command -v c++)"
fi
# A directory configured with another compiler starts afresh: CMake would reset
# its cache itself and drop the options given here while doing so.
grep -qsx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$build/CMakeCache.txt" || rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
	-DTARNEL_BUILD_TESTS=ON -DTARNEL_BUILD_BENCHMARKS=ON -DTARNEL_GOLDEN_RUN=ON -DTARNEL_TEST_SYNTAX_ONLY=ON >/dev/null
targets=(tarnel tarnel-headless tarnel_optimised_tests tarnel_benchmarks)
if [ "${TARNEL_SLOW:-0}" = 1 ]; then
	targets+=(tarnel_golden_slow_programs)
fi
cmake --build "$build" --target "${targets[@]}"
# Every test program compiles with g++'s warnings too; those this build does not run
# (scripts/test.sh's clang build runs them) are parsed and checked only, with no
# object written (TARNEL_TEST_SYNTAX_ONLY, tarnel_test_optimisation in
# cmake/TarnelTargets.cmake): their units are the objects the whole build would make
# below test/ (not the planted warnings, which are outside it). Their outputs stay
# missing, so ninja checks them again at every run; ccache answers the unchanged ones.
mapfile -t test_objects < <(ninja -C "$build" -t inputs all | grep -E '^test/.*\.o$')
ninja -C "$build" "${test_objects[@]}"
# The run command's configuration (no tests, the default compiler), afresh in a
# directory of its own as on a newcomer's first run: a configuration error, or a
# program or benchmark that leans on a test-only library, fails here. Its objects
# are this build's, so it costs the configuration and the links.
run_build="${TARNEL_RUN_BUILD:-$root/build-run}"
rm -rf "$run_build"
TARNEL_BUILD="$run_build" TARNEL_BUILD_ONLY=1 bash "$root/scripts/run.sh"
unset TARNEL_ALLOW_MISSING_ORACLES
# Saves cross between the compilers: the clang build's headless program (scripts/test.sh
# names its build) loads this build's demo save, and this build the one the clang build kept.
if [ -n "${TARNEL_CLANG_BUILD:-}" ] && [ -x "$TARNEL_CLANG_BUILD/rts/Game/tarnel-headless" ]; then
	export TARNEL_OTHER_HEADLESS="$TARNEL_CLANG_BUILD/rts/Game/tarnel-headless"
	if [ -f "$TARNEL_CLANG_BUILD/test/Net/Save/demo-save.qsf" ]; then
		export TARNEL_OTHER_DEMO_SAVE="$TARNEL_CLANG_BUILD/test/Net/Save/demo-save.qsf"
	fi
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L 'optimised|benchmark'
if [ "${TARNEL_SLOW:-0}" = 1 ]; then
	ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L slow -R '[.]golden$' --no-tests=error
fi
