#!/usr/bin/env python3
"""Measures the interface of a widget-heavy frame: the demo match plays in a
window with the demo's interface and 20 extra widgets that draw text and shapes
on every frame (the game bench/Game/widgetframe.qdd, which depends on the
demo), and the interface's cost of each drawn frame is taken while it plays at
the usual speed. Given several programs (say main=... and mine=...), they take
turns, match by match, --rounds times over, each in a data directory of its own
under DIR, so that a change in the machine's load falls on all alike; one table
sets them side by side, each figure the median over the rounds of the median
frame, followed by its ratio to the first program's.

    widget-frame.py --engine [LABEL=]PROGRAM [--engine LABEL=PROGRAM ...] --data-dir DIR
                    [--rounds N] [--frames N] [--widgets N] [--start-frame F]
                    [--size WxH] [--threads N] [--no-perf]

PROGRAM is the windowed program; run the script under a display (xvfb-run -a
-s '-screen 0 1024x768x24'), where Mesa's software renderer draws. Measure
optimised programs: a g++ Release build of each revision, say
`git worktree add ../base main` and `cmake -S ../base -B ../base/build-gcc -G Ninja
-DCMAKE_BUILD_TYPE=Release ... && cmake --build ../base/build-gcc --target tarnel
tarnel_base_content tarnel_demo_content`. The figures of a frame, in
milliseconds:
  cpu     the main thread's processor time in the interface's Lua call-ins (the
          screen drawing, update, console line and pointer call-ins of every
          unsynced Lua handle, with everything they call), from perf's samples
          of the main thread's task clock, one a millisecond of processor time,
          with their call stacks;
  gc      the same for the Lua handles' per-frame garbage collection step
          (every handle's, the rules' too);
  main    the main thread's whole processor time per drawn frame (perf's count);
  luaui   the profiler's wall time of LuaUI's screen drawing ("Draw::Screen::LuaUI";
          a program without that timer shows "-");
  update  the profiler's wall time of the interface's update ("Update::EventHandler");
  widgets the wall time of the extra widgets' drawing, timed by the widgets themselves;
  calls   the draw calls the extra widgets made (gl.Rect, gl.Shape, gl.BeginEnd,
          gl.Text), counted where they make them.
Wall times count the time the thread waited for a processor too; the processor
times do not, and on a loaded machine they are the figures that compare. With
--no-perf (or without perf) only the wall times are taken. A program that ends
before its frames are measured fails the run (exit status 1).
"""
import argparse
import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
GAME_ARCHIVE = os.path.join(HERE, "..", "bench", "Game", "widgetframe.qdd")
GAME = "Widget Frame Bench v1"
# The camera held from the start: over the middle of the map, both bases in view.
CAMERA = "2048 2048 1800 2.4 0"
SHUTDOWN_SECONDS = 60

MEASURING = re.compile(r"\[WidgetFrame\] measuring widgets=(\d+) frame=(\d+)")
FRAME = re.compile(r"\[WidgetFrame\] frame (.*)")
MEASURED = re.compile(r"\[WidgetFrame\] measured frames=(\d+) seconds=([\d.]+) gameframes=(-?\d+)")
UNFINISHED = re.compile(r"\[WidgetFrame\] unfinished")
DONE = re.compile(r"\[WidgetFrame\] done")
TROUBLE = re.compile(r"\b(Error|Fatal):")

# LuaUI's call-ins of a frame on the main thread's stacks; none of them calls another.
INTERFACE = re.compile(r"^CLuaHandle::(Update|DrawScreen\w*|DrawInMiniMap\w*|IsAbove|GetTooltip|AddConsoleLine)$")
COLLECTION = re.compile(r"^CLuaHandle::CollectGarbage$")
# One sample a millisecond of the main thread's processor time.
PERF_PERIOD_NS = 1000000
PERCENT_ROW = re.compile(r"^\s*([\d.]+)%\s+([\d.]+)%\s+(.*\S)\s*$")
EVENT_COUNT = re.compile(r"^# Event count \(approx\.\): (\d+)")
COLUMNS = ("cpu", "gc", "main", "luaui", "update", "widgets", "calls")


def load_demo_match():
    import importlib.util
    spec = importlib.util.spec_from_file_location("demo_match", os.path.join(HERE, "demo-match.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


class Perf:
    """perf on the engine's main thread (its id is the process's) while the frames are measured."""

    def __init__(self, pid, out):
        self.pid, self.out, self.process = pid, out, None

    def start(self):
        self.process = subprocess.Popen(
            ["perf", "record", "-q", "-e", "task-clock", "-c", str(PERF_PERIOD_NS), "-t", str(self.pid),
             "--call-graph", "dwarf,32768", "-o", self.out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            self.process.wait()

    def milliseconds(self):
        """(the interface's, the collection's, the whole thread's) processor time in ms, or None."""
        if self.process is None or not os.path.exists(self.out):
            return None
        # without --no-inline perf asks addr2line about every frame, for minutes
        report = subprocess.run(["perf", "report", "-i", self.out, "--stdio", "--no-inline", "--children", "--sort",
                                 "sym", "-g", "none", "--percent-limit", "0.01"], capture_output=True, text=True).stdout
        total, interface, collection = None, 0.0, 0.0
        for line in report.splitlines():
            if m := EVENT_COUNT.match(line):
                total = int(m.group(1)) / 1e6
            elif m := PERCENT_ROW.match(line):
                sym = m.group(3).split("] ", 1)[-1]
                if INTERFACE.match(sym):
                    interface += float(m.group(1))
                elif COLLECTION.match(sym):
                    collection += float(m.group(1))
        if total is None:
            return None
        return total * interface / 100, total * collection / 100, total


def play(args, demo, engine, data_dir):
    """One match of the engine: ({figure: median per frame}, the frames measured) or a failure's text."""
    data_dir = os.path.abspath(data_dir)
    games = os.path.join(data_dir, "games")
    os.makedirs(games, exist_ok=True)
    shutil.copytree(GAME_ARCHIVE, os.path.join(games, os.path.basename(GAME_ARCHIVE)), dirs_exist_ok=True)
    # As fast as it runs to the start frame, the usual speed while measured: the
    # interface sets the speed between the two.
    script_text = demo.start_script(args.seed, 30, 1, GAME)
    fixed = f"minspeed={demo.MATCH_SPEED};"
    if fixed not in script_text:
        raise SystemExit("the demo's start script no longer sets its minimum speed so")
    script = os.path.join(data_dir, "widget-frame-script.txt")
    with open(script, "w") as f:
        f.write(script_text.replace(fixed, "minspeed=1;"))
    width, height = (int(v) for v in args.size.lower().split("x"))
    settings = demo.write_settings(data_dir, "widget-frame-settings.cfg", {
        "WorkerThreadCount": args.threads, "XResolutionWindowed": width, "YResolutionWindowed": height,
        "WidgetFrameWidgets": args.widgets, "WidgetFrameStart": args.start_frame,
        "WidgetFrameFrames": args.frames, "DemoCamera": CAMERA, "DemoHints": 0, "UseSDLAudio": 1})
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    process = subprocess.Popen([engine, "--write-dir", data_dir, "--config", settings, "--window", script],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", env=env)
    watchdog = threading.Timer(args.give_up, process.kill)
    watchdog.start()
    perf = Perf(process.pid, os.path.join(data_dir, "widget-frame.perf.data")) if args.perf else None
    frames, measured, failure = [], None, None
    try:
        for line in process.stdout:
            if MEASURING.search(line):
                frames = []
                if perf:
                    perf.start()
            elif m := FRAME.search(line):
                frames.append({k: float(v) for k, v in (w.split("=", 1) for w in m.group(1).split())})
            elif m := MEASURED.search(line):
                if perf:
                    perf.stop()
                measured = int(m.group(1))
            elif UNFINISHED.search(line):
                failure = "the game ended before the frames were measured"
            elif DONE.search(line):
                process.send_signal(signal.SIGINT)
            elif TROUBLE.search(line):
                print("  engine: " + line.rstrip(), flush=True)
        try:
            status = process.wait(timeout=SHUTDOWN_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
    finally:
        watchdog.cancel()
        if perf:
            perf.stop()
    log = os.path.join(data_dir, "infolog.txt")
    if os.path.exists(log):
        shutil.copyfile(log, os.path.join(data_dir, "widget-frame.log"))
    if failure or measured is None or not frames:
        return failure or f"the engine ended (exit status {status}) before the frames were measured", 0
    # a timer the program lacks reads 0 in every frame (earlier programs had no "Draw::Screen::LuaUI")
    figures = {key: median([f[key] for f in frames]) for key in ("luaui", "update", "widgets", "calls")
               if any(f[key] for f in frames)}
    if perf and (cpu := perf.milliseconds()) is not None:
        interface, collection, whole = cpu
        figures.update(cpu=interface / len(frames), gc=collection / len(frames), main=whole / len(frames))
    return figures, len(frames)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, action="append",
                        help="the windowed program, [LABEL=]PROGRAM; again for each program to compare")
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--rounds", type=int, default=3, help="how often each program plays its match")
    parser.add_argument("--frames", type=int, default=150, help="drawn frames measured")
    parser.add_argument("--widgets", type=int, default=20, help="the extra widgets")
    parser.add_argument("--start-frame", type=int, default=450, help="the game frame the measurement waits for")
    parser.add_argument("--size", default="1024x768", help="the window's size")
    parser.add_argument("--threads", type=int, default=2, help="worker threads")
    parser.add_argument("--seed", type=int, default=20261219)
    parser.add_argument("--no-perf", dest="perf", action="store_false", help="take the wall times only")
    parser.add_argument("--give-up", type=float, default=1800.0, help="seconds after which an engine is ended")
    args = parser.parse_args(argv[1:])
    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        parser.error("no display: run it under one (xvfb-run -a -s '-screen 0 1024x768x24' ...)")
    if args.perf and shutil.which("perf") is None:
        print("perf not found: the wall times only", flush=True)
        args.perf = False
    engines = []
    for text in args.engine:
        label, _, program = text.rpartition("=")
        if not os.access(program, os.X_OK):
            parser.error(f"--engine: no program at {program}")
        engines.append((label or os.path.basename(program), os.path.abspath(program)))
    if len({label for label, _ in engines}) != len(engines):
        parser.error("--engine: each program needs a label of its own")
    demo = load_demo_match()

    results = collections.OrderedDict((label, []) for label, _ in engines)
    failures = []
    for round_number in range(1, args.rounds + 1):
        for label, program in engines:
            data_dir = args.data_dir if len(engines) == 1 else os.path.join(args.data_dir, label)
            figures, n = play(args, demo, program, data_dir)
            if isinstance(figures, str):
                failures.append(f"{label}, round {round_number}: {figures}")
                print(failures[-1], flush=True)
                continue
            results[label].append(figures)
            print(f"{label}, round {round_number}: {n} frames, " +
                  ", ".join(f"{k} {figures[k]:.3f}" for k in COLUMNS if k in figures), flush=True)

    labels = [label for label, rounds in results.items() if rounds]
    if labels:
        first = labels[0]
        print(f"the interface of a frame with {args.widgets} extra widgets, {args.size}, ms per drawn frame "
              f"(calls: per frame), the median over the rounds of each match's median frame (cpu, gc, main: "
              f"the match's mean); after the first program's figure, the ratio to it")
        print("%-9s" % "" + "".join("%20s" % label for label in labels))
        for key in COLUMNS:
            cells, base = [], None
            for label in labels:
                values = [r[key] for r in results[label] if key in r]
                if not values:
                    cells.append("%20s" % "-")
                    continue
                value = median(values)
                if label == first:
                    base = value
                    cells.append("%20.3f" % value)
                else:
                    cells.append("%20s" % (f"{value:.3f} ({value / base:.2f}x)" if base else f"{value:.3f}"))
            print("%-9s" % key + "".join(cells))
        print("rounds: " + ", ".join(f"{label} {len(results[label])}" for label in labels) +
              f"; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    for line in failures:
        print(line)
    return 1 if failures or not labels else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
