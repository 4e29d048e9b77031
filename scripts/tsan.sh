#!/usr/bin/env bash
# Builds the thread-bearing code and its tests with ThreadSanitizer in a build
# directory of its own and runs them a few times over as a short stress.
# TARNEL_TSAN_REPEAT sets the number of runs (default 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_TSAN_BUILD:-$root/build-tsan}"
repeat="${TARNEL_TSAN_REPEAT:-5}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TSAN=ON -DTARNEL_SANITIZE=OFF \
	-DTARNEL_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target test_threading test_platform_threads test_system test_net_protocol

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for program in System/Threading/test_threading System/Platform/test_platform_threads System/test_system \
	Net/Protocol/test_net_protocol; do
	"$build/test/$program" --gtest_repeat="$repeat" --gtest_brief=1
done
