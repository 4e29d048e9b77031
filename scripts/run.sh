#!/usr/bin/env bash
# Sets up, builds the engine (optimised) with its base content and runs it:
# the headless program where there is no display. Extra arguments go to the engine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${TARNEL_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF
cmake --build "$build"
engine="$build/rts/Game/tarnel"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
	engine="$build/rts/Game/tarnel-headless"
fi
if [ $# -gt 0 ]; then
	"$engine" "$@"
else
	# What the engine can do so far: its version text, then a start that finds
	# the data directories (the base content the build packed beside the engine
	# among them), scans them on the "vfsi" thread, writes the archive cache and
	# the log into the writable one, and ends.
	"$engine" --version
	"$engine"
fi
