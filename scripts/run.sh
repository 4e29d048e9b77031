#!/usr/bin/env bash
# Sets up, builds the engine (optimised) with its base content and the demo,
# then plays the demo match headless and checks that its replay reproduces it
# (scripts/demo-match.py). `--window` plays the match in the windowed program
# where a display exists, at the speed of a game (`--window --speed N` for N
# times that), and checks the replay headless. `--play` starts a match in which a person plays Verdant against the
# scripted Crimson (`--difficulty easy|normal|hard`, easy by default; `--opponent Steward` gives
# Crimson to the skirmish AI instead); `--host` and `--join ADDRESS` let two people play each other
# (scripts/play.py; they need a display). Any other arguments go to the engine
# itself: the headless program where there is no display. TARNEL_DEMO_DIR names the data directory the
# match writes to (its log, archive cache and replay), by default the engine's
# own writable one.
# The build (TARNEL_BUILD, by default build/) holds both programs, the skirmish AI
# and AI interface they list, and the base and demo content; the benchmarks and
# the lobby and download libraries build there on request (`cmake --build build`).
# TARNEL_BUILD_ONLY=1 stops after the build: CI builds the run's configuration so
# (scripts/optimised.sh), in a fresh directory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${TARNEL_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF
cmake --build "$build" --target tarnel tarnel-headless tarnel_base_content tarnel_demo_content
if [ "${TARNEL_BUILD_ONLY:-0}" = 1 ]; then
	exit 0
fi
headless="$build/rts/Game/tarnel-headless"
windowed="$build/rts/Game/tarnel"
has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }
data="${TARNEL_DEMO_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/tarnel}"

if [ $# -eq 0 ]; then
	echo "data directory: $data"
	exec python3 "$root/scripts/demo-match.py" --engine "$headless" --data-dir "$data"
fi
if [ "$1" = --window ] && { [ $# -eq 1 ] || { [ $# -eq 3 ] && [ "$2" = --speed ]; }; }; then
	speed=()
	if [ $# -eq 3 ]; then
		speed=(--speed "$3")
	fi
	echo "data directory: $data"
	if ! has_display; then
		echo "no display: playing headless"
		exec python3 "$root/scripts/demo-match.py" --engine "$headless" --data-dir "$data"
	fi
	exec python3 "$root/scripts/demo-match.py" --engine "$windowed" --engine-arg=--window \
		--replay-engine "$headless" --data-dir "$data" "${speed[@]}"
fi
case "$1" in
--play | --host | --join)
	if ! has_display; then
		echo "no display: a person plays the demo in a window; run this where a display exists" >&2
		exit 1
	fi
	echo "data directory: $data"
	exec python3 "$root/scripts/play.py" --engine "$windowed" --data-dir "$data" "$@"
	;;
esac
engine="$headless"
if has_display; then
	engine="$windowed"
fi
exec "$engine" "$@"
