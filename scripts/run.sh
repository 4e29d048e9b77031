#!/usr/bin/env bash
# Sets up, builds the engine (optimised) and runs it on the bundled demo content.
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
	# What the engine can do so far: its version texts and its settings.
	run "$engine" --version
	run "$engine" --sync-version
	run "$engine" --list-config-vars
fi
