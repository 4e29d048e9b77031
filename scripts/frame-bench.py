#!/usr/bin/env python3
"""Measures the frame time of the windowed demo match: the demo game plays in a
window with the demo's interface, as fast as it runs until as many units as a
count asks for are alive, and then at the usual speed while the interface logs
each drawn frame's wall time and the engine's profiler timers in it (the game
bench/Game/framebench.qdd, which depends on the demo). Prints one table: for
each count the units alive, the frames measured, the game speed held, and the
median and 99th percentile of the whole frame and of its simulation, drawing
and interface; then, for each count, the mean of each part and of its pieces,
drawing's time as a ratio of the simulation's, and the largest drawing and
simulation timers.

    frame-bench.py --engine PROGRAM --data-dir DIR [--units 500,2000]
                   [--queue-multiplier K[,K...]] [--frames N] [--time-limit MINUTES]
                   [--threads N] [--size WxH] [--camera "x z distance pitch heading"]
                   [--audio-driver dummy|disk|...] [--perf COUNT] [--give-up SECONDS]

PROGRAM is the windowed program; run it under a display (xvfb-run). The match is
the demo's, scaled up by --queue-multiplier: one multiplier plays every count in
one match, one per count plays each count in a match of its own (by default
twice the usual queues for 500 units, where that match stays for minutes, and
twenty times for 2,000, which the scaled-up match passes on its way up). The parts of a frame, all wall time of the main
thread in milliseconds:
  sim   the simulation frames run in it ("Sim"): at the usual speed one or none
        while frames are drawn fast, several to catch up after a slow one;
  draw  the world drawn ("Draw" less "Draw::Screen"), the world drawers' update
        ("Update::WorldDrawer") and the buffer swap ("Misc::SwapBuffers"), where
        a software renderer waits for its own threads;
  UI    the screen drawn over the world ("Draw::Screen": panels, LuaUI's drawing,
        documents, cursor), LuaUI's update ("Update::EventHandler") and the rest
        of the frame's update (the camera, consoles, mouse, command menu, the
        minimap's textures, the shadow and model uploaders' updates);
  other what is left of the whole frame: input, the network, the loop itself.
The "units" column is the mean alive while a count was measured. The sound plays
through SDL's --audio-driver (dummy by default: no sound card needed, the mixing
still runs). With --perf COUNT, perf records the process (every thread) while
that count is measured, and the busiest threads and symbols are printed. A count
the match never reaches is reported so, and the exit status is then 1.
"""
import argparse
import collections
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
GAME_ARCHIVE = os.path.join(HERE, "..", "bench", "Game", "framebench.qdd")
GAME = "Frame Bench v1"
DEMO = "Tarnel Demo v1"

FRAME = re.compile(r"\[FrameBench\] frame (.*)")
MEASURING = re.compile(r"\[FrameBench\] measuring count=(\d+) units=(\d+)")
MEASURED = re.compile(r"\[FrameBench\] measured count=(\d+) frames=(\d+) seconds=([\d.]+) gameframes=(-?\d+)")
TIMER = re.compile(r"\[FrameBench\] timer count=(\d+) ms=(-?[\d.]+) name=(.*)")
UNREACHED = re.compile(r"\[FrameBench\] unreached count=(\d+) units=(\d+)")
DONE = re.compile(r"\[FrameBench\] done")
TROUBLE = re.compile(r"\b(Error|Fatal):")
# How long the engine may take to shut down once asked.
SHUTDOWN_SECONDS = 60
# Over the battlefield's middle, where the armies meet, from high enough to see
# both ramps up to the plateau: focus x and z, distance, pitch and heading.
CAMERA = "2048 2048 1800 2.4 0"


def load_demo_match():
    import importlib.util
    spec = importlib.util.spec_from_file_location("demo_match", os.path.join(HERE, "demo-match.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def percentile(values, share):
    """The nearest-rank percentile of a list of numbers."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def parts(frame):
    """The parts of one frame line's fields, and their pieces (see the docstring)."""
    world = frame["draw"] - frame["screen"]
    rest = frame["update"] - frame["worldupdate"] - frame["luaupdate"]
    sim = frame["sim"]
    draw = world + frame["worldupdate"] + frame["swap"]
    ui = frame["screen"] + frame["luaupdate"] + rest
    return {"whole": frame["whole"], "sim": sim, "draw": draw, "ui": ui, "other": frame["whole"] - sim - draw - ui,
            "world": world, "worldupdate": frame["worldupdate"], "swap": frame["swap"], "screen": frame["screen"],
            "luaupdate": frame["luaupdate"], "restupdate": rest}


class Measurement:
    def __init__(self, count, units):
        self.count = count
        self.units_at_start = units
        self.frames = []
        self.units = []
        self.seconds = 0.0
        self.game_frames = 0
        self.timers = {}
        self.done = False


def read_log(process, measurements, unreached, on_measuring, on_measured):
    current = None
    done = False
    for line in process.stdout:
        if m := FRAME.search(line):
            fields = dict(word.split("=", 1) for word in m.group(1).split())
            if current is not None:
                current.units.append(int(fields.pop("units")))
                current.frames.append(parts({k: float(v) for k, v in fields.items()}))
        elif m := MEASURING.search(line):
            current = Measurement(int(m.group(1)), int(m.group(2)))
            measurements.append(current)
            on_measuring(current.count)
        elif m := MEASURED.search(line):
            if current is not None:
                current.seconds, current.game_frames = float(m.group(3)), int(m.group(4))
                current.done = True
                on_measured(current.count)
        elif m := TIMER.search(line):
            if current is not None:
                current.timers[m.group(3).strip()] = float(m.group(2))
        elif m := UNREACHED.search(line):
            unreached.append((int(m.group(1)), int(m.group(2))))
        elif DONE.search(line):
            if not done:
                done = True
                process.send_signal(signal.SIGINT)
        elif TROUBLE.search(line):
            print("  engine: " + line.rstrip(), flush=True)
    return done


def table(measurements):
    lines = ["frame time of the windowed demo match, ms of wall time per drawn frame",
             "%6s %6s %7s %6s  %15s  %15s  %15s  %15s" % ("count", "units", "frames", "speed", "whole med  p99",
                                                        "sim med  p99", "draw med  p99", "UI med  p99")]
    for m in measurements:
        if not m.frames:
            continue
        speed = m.game_frames / 30.0 / m.seconds if m.seconds > 0 else 0.0
        cells = []
        for part in ("whole", "sim", "draw", "ui"):
            values = [f[part] for f in m.frames]
            cells.append("%7.2f %7.2f" % (percentile(values, 0.5), percentile(values, 0.99)))
        units = round(sum(m.units) / len(m.units))
        lines.append("%6d %6d %7d %5.2fx  %s" % (m.count, units, len(m.frames), speed, "  ".join(cells)))
    for m in measurements:
        if not m.frames:
            continue
        n = len(m.frames)
        mean = collections.defaultdict(float)
        for frame in m.frames:
            for part, value in frame.items():
                mean[part] += value / n
        ratio = "%.2f" % (mean["draw"] / mean["sim"]) if mean["sim"] > 0 else "-"
        lines.append(f"at {m.count} units, mean ms per frame: whole {mean['whole']:.2f}; sim {mean['sim']:.2f}; "
                     f"draw {mean['draw']:.2f} (world {mean['world']:.2f}, world update {mean['worldupdate']:.2f}, "
                     f"swap {mean['swap']:.2f}); UI {mean['ui']:.2f} (screen {mean['screen']:.2f}, "
                     f"LuaUI update {mean['luaupdate']:.2f}, other update {mean['restupdate']:.2f}); "
                     f"other {mean['other']:.2f}; drawing / simulation {ratio}")
        for title, keep in (("drawing", lambda name: name.startswith(("Draw::World", "Update::WorldDrawer",
                                                                       "Misc::SwapBuffers"))),
                            ("simulation", lambda name: name.startswith("Sim::"))):
            top = sorted(((ms / n, name) for name, ms in m.timers.items() if keep(name)), reverse=True)[:8]
            if top:
                lines.append(f"  largest {title} timers (ms per frame, nested ones overlap): " +
                             ", ".join(f"{name} {ms:.2f}" for ms, name in top))
    return lines


class Perf:
    """perf record on the engine's process while one count is measured."""

    def __init__(self, pid, count, out_dir):
        self.pid, self.count = pid, count
        self.data = os.path.join(out_dir, "frame-bench.perf.data")
        self.process = None

    def start(self, count):
        if count == self.count and self.process is None:
            self.process = subprocess.Popen(["perf", "record", "-q", "-F", "499", "-o", self.data, "-p",
                                             str(self.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self, count):
        if count == self.count and self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            self.process.wait()

    def report(self):
        if self.process is None or not os.path.exists(self.data):
            return [f"perf: nothing recorded at {self.count} units"]

        def rows(sort, top, *extra):
            out = subprocess.run(["perf", "report", "-i", self.data, "--stdio", "--no-children", "--sort", sort,
                                  "--percent-limit", "0.3", *extra], capture_output=True, text=True).stdout
            return [row.strip() for row in out.splitlines() if row.strip() and not row.startswith("#")][:top]

        threads = rows("comm", 12)
        lines = [f"perf at {self.count} units, shares of all the process's samples, by thread:"]
        lines += ["  " + row for row in threads]
        lines += ["by program or library:"] + ["  " + row for row in rows("dso", 8)]
        lines += ["by symbol:"] + ["  " + row for row in rows("dso,sym", 25)]
        if threads:
            busiest = threads[0].split()[-1]
            lines += [f"by symbol, thread {busiest} alone:"]
            lines += ["  " + row for row in rows("dso,sym", 25, "--comms", busiest)]
        return lines


def play(args, demo, counts, multiplier):
    """One match measured at the counts: (measurements, unreached counts, whether the
    interface was done, the engine's exit status, the perf report's lines)."""
    data_dir = os.path.abspath(args.data_dir)
    games = os.path.join(data_dir, "games")
    os.makedirs(games, exist_ok=True)
    shutil.copytree(GAME_ARCHIVE, os.path.join(games, os.path.basename(GAME_ARCHIVE)), dirs_exist_ok=True)
    # The demo's start script, whose speed the interface may change: as fast as it
    # runs on the way to a count, the usual speed while it is measured.
    script_text = demo.start_script(args.seed, args.time_limit, multiplier, GAME)
    fixed = f"minspeed={demo.MATCH_SPEED};"
    if fixed not in script_text:
        raise SystemExit("the demo's start script no longer sets its minimum speed so")
    script = os.path.join(data_dir, "frame-bench-script.txt")
    with open(script, "w") as f:
        f.write(script_text.replace(fixed, "minspeed=1;"))
    width, height = (int(v) for v in args.size.lower().split("x"))
    settings = demo.write_settings(data_dir, "frame-bench-settings.cfg", {
        "WorkerThreadCount": args.threads, "XResolutionWindowed": width, "YResolutionWindowed": height,
        "FrameBenchUnits": " ".join(str(c) for c in counts), "FrameBenchFrames": args.frames,
        "DemoCamera": args.camera, "UseSDLAudio": 1})
    env = dict(os.environ, SDL_AUDIODRIVER=args.audio_driver)
    if args.audio_driver == "disk":
        env["SDL_DISKAUDIOFILE"] = os.devnull

    print(f"measuring {GAME} (the demo, queue multiplier {multiplier}) at {', '.join(str(c) for c in counts)} "
          f"units, {args.frames} frames each, {args.threads} worker threads, {width}x{height}", flush=True)
    process = subprocess.Popen([args.engine, "--write-dir", data_dir, "--config", settings, "--window", script],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", env=env)
    watchdog = threading.Timer(args.give_up, process.kill)
    watchdog.start()
    perf = Perf(process.pid, args.perf, data_dir) if args.perf in counts else None
    measurements, unreached = [], []
    try:
        done = read_log(process, measurements, unreached, perf.start if perf else lambda c: None,
                        perf.stop if perf else lambda c: None)
        try:
            status = process.wait(timeout=SHUTDOWN_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
    finally:
        watchdog.cancel()
        if perf is not None and perf.process is not None and perf.process.poll() is None:
            perf.process.send_signal(signal.SIGINT)
            perf.process.wait()
    return measurements, unreached, done, status, perf.report() if perf else []


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, help="the windowed program")
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--units", default="500,2000", help="the counts of units alive to measure at")
    parser.add_argument("--queue-multiplier", default="2,20",
                        help="the match's multiplier, or one for each count (each in a match of its own)")
    parser.add_argument("--frames", type=int, default=200, help="drawn frames measured at each count")
    parser.add_argument("--time-limit", type=int, default=30, help="minutes of game time")
    parser.add_argument("--threads", type=int, default=2, help="worker threads")
    parser.add_argument("--size", default="1024x768", help="the window's size")
    parser.add_argument("--camera", default=CAMERA, help="the camera held from the start")
    parser.add_argument("--seed", type=int, default=20261219)
    parser.add_argument("--audio-driver", default="dummy", help="SDL's sound output (dummy needs no sound card)")
    parser.add_argument("--perf", type=int, metavar="COUNT", help="record perf while this count is measured")
    parser.add_argument("--give-up", type=float, default=3600.0, help="seconds after which an engine is ended")
    args = parser.parse_args(argv[1:])
    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        parser.error("no display: run it under one (xvfb-run -a -s '-screen 0 1024x768x24' ...)")
    counts = [int(c) for c in args.units.replace(",", " ").split()]
    multipliers = [int(k) for k in args.queue_multiplier.replace(",", " ").split()]
    if len(multipliers) == 1:
        matches = [(multipliers[0], counts)]
    elif len(multipliers) == len(counts):
        matches = [(k, [c]) for k, c in zip(multipliers, counts)]
    else:
        parser.error("--queue-multiplier: one, or one for each count")
    demo = load_demo_match()

    measured, unreached, perf_lines, failures = [], [], [], []
    for multiplier, match_counts in matches:
        measurements, match_unreached, done, status, lines = play(args, demo, match_counts, multiplier)
        match_measured = [m for m in measurements if m.done and m.frames]
        measured += match_measured
        unreached += match_unreached
        perf_lines += lines
        missing = sorted(set(match_counts) - {m.count for m in match_measured} - {c for c, _ in match_unreached})
        if not done:
            failures.append(f"the engine ended (exit status {status}) before the measurements were done")
        if missing:
            failures.append("not measured: " + ", ".join(str(c) for c in missing))

    for line in table(measured) + perf_lines:
        print(line)
    for count, units in unreached:
        print(f"the match ended with {units} units alive, before {count} were")
    for line in failures:
        print(line)
    return 0 if not unreached and not failures else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
