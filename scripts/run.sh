#!/usr/bin/env bash
# Sets up, builds the engine (optimised) with its base content and runs it.
# Under Xvfb when there is no display. Extra arguments go to the engine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${TARNEL_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF
cmake --build "$build"
engine="$build/rts/Game/tarnel"
run() {
	if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
		xvfb-run -a "$@"
	else
		"$@"
	fi
}
if [ $# -gt 0 ]; then
	run "$engine" "$@"
else
	# What the engine can do so far: its version text, then a start that finds
	# the data directories (the base content the build packed beside the engine
	# among them), scans them on the "vfsi" thread, writes the archive cache and
	# the log into the writable one, and ends.
	run "$engine" --version
	run "$engine"
fi
