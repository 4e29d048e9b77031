#!/usr/bin/env bash
# Sets up, checks the include layers, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them. TARNEL_SLOW=1 also runs the slow
# suites. Every oracle program the tests use is installed, so none may be
# missing here: TARNEL_ALLOW_MISSING_ORACLES is for a developer's machine only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# Lower layers never include higher ones; cheap, so it runs before the build.
python3 "$root/scripts/check-layers.py" "$root"
# Two random draws among one call's arguments come out in another order with the other compiler.
python3 "$root/scripts/check-sequenced-draws.py" "$root"
build="${TARNEL_TEST_BUILD:-$root/build-test}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Clones in other folders (CI) share cached objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_SANITIZE=ON \
	-DTARNEL_BUILD_BENCHMARKS=OFF
cmake --build "$build"
unset TARNEL_ALLOW_MISSING_ORACLES
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs="$(nproc)"
if [ "${TARNEL_SLOW:-0}" = 1 ]; then
	ctest --test-dir "$build" --output-on-failure -j "$jobs"
else
	ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE slow
fi

# Thread-bearing code again under ThreadSanitizer, a short stress.
TARNEL_TSAN_REPEAT="${TARNEL_TSAN_REPEAT:-2}" "$root/scripts/tsan.sh"

# The archive readers and the Lua loaders against a few seconds of malformed input each.
"$root/scripts/fuzz-smoke.sh"

# The golden-value cases again from the fuzz build: clang++ must agree with g++.
"$root/scripts/golden-clang.sh"
