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

    frame-bench.py --engine [LABEL=]PROGRAM [--engine LABEL=PROGRAM ...] --data-dir DIR
                   [--units 500,2000] [--rounds N]
                   [--queue-multiplier K[,K...]] [--frames N] [--time-limit MINUTES]
                   [--threads N] [--size WxH] [--camera "x z distance pitch heading"]
                   [--audio-driver dummy|disk|...] [--perf COUNT] [--perf-frequency HZ]
                   [--give-up SECONDS]

PROGRAM is the windowed program; run it under a display (xvfb-run). With more
than one --engine (say before=... and after=...) the programs take turns, match
by match, --rounds times over (by default once each), each in a data directory
of its own under DIR, so that a change in the machine's load falls on both
alike; the tables then follow per program, and a comparison of each program
with the first closes the output. The match is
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
The "units" column is the mean alive while a count was measured. The table of
passes gives each world and screen pass's main-thread time per frame from the
profiler's timers (see PASSES), in the order of their cost, the largest first.
A software renderer shades the pixels on its own threads and the main thread
waits for them in the buffer swap and wherever a pass reads back; the passes'
figures hold the main thread's work (vertex processing, uploads, the calls) and
--perf tells the rasterizer's threads apart. The sound plays
through SDL's --audio-driver (dummy by default: no sound card needed, the mixing
still runs). With --perf COUNT, perf records the process while that count is
measured: every thread's samples, and the main thread's with their call stacks,
at --perf-frequency samples a second (199 by default).
The CPU time of each part follows from them: the rasterizer's threads (a
software renderer's) and the main thread's drawing are drawing, the worker
pool and the main thread's simulation frames are the simulation, the main
thread's screen drawing and interface update are the interface; then the main
thread's busiest functions (with their callees), the libraries and the engine's
busiest symbols. Each count also gives the main thread's processor time per drawn
frame (from the system's account of the thread) and, with --perf, its parts: the
engine's own drawing code, the GL driver's code, the renderer's compiled shaders
(on a software renderer the main thread shades the vertices), the simulation, the
interface and the rest; and the engine's own count of its GL calls per drawn frame
(draw calls, a multi-draw counting once; state changes; uniform uploads), which
the engine logs at each swap when TARNEL_GL_CALL_LOG is set, as this script sets
it. A count the match never reaches is reported so, and the exit status is then 1.
"""
import argparse
import collections
import math
import os
import re
import shutil
import signal
import statistics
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
# The engine's count of its GL calls in each drawn frame, logged at the frame's
# swap when TARNEL_GL_CALL_LOG is set.
GL_CALLS = re.compile(r"\[GLCalls\] frame draws=(\d+) states=(\d+) uniforms=(\d+)")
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
        # the machine's load average over a minute, as the measurement started and ended
        self.load = [os.getloadavg()[0]]
        # (draw calls, state changes, uniform uploads) of each frame drawn while measured
        self.calls = []
        # the main thread's processor seconds (user and system) while measured
        self.main_cpu = None
        # with --perf: the shares of the main thread's samples by part (see Perf.main_parts)
        self.perf = None


def thread_cpu_seconds(pid, tid):
    """A thread's processor time so far (user and system), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/task/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    # utime and stime, the 14th and 15th fields, the 12th and 13th after the name
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def read_log(process, measurements, unreached, on_measuring, on_measured):
    current = None
    done = False
    cpu_at_start = None
    for line in process.stdout:
        if m := FRAME.search(line):
            fields = dict(word.split("=", 1) for word in m.group(1).split())
            if current is not None:
                current.units.append(int(fields.pop("units")))
                current.frames.append(parts({k: float(v) for k, v in fields.items()}))
        elif m := MEASURING.search(line):
            current = Measurement(int(m.group(1)), int(m.group(2)))
            measurements.append(current)
            # the main thread's id is the process's
            cpu_at_start = thread_cpu_seconds(process.pid, process.pid)
            on_measuring(current.count)
        elif m := MEASURED.search(line):
            if current is not None:
                current.seconds, current.game_frames = float(m.group(3)), int(m.group(4))
                current.load.append(os.getloadavg()[0])
                cpu = thread_cpu_seconds(process.pid, process.pid)
                if cpu is not None and cpu_at_start is not None:
                    current.main_cpu = cpu - cpu_at_start
                current.done = True
                on_measured(current.count)
        elif m := TIMER.search(line):
            if current is not None:
                current.timers[m.group(3).strip()] = float(m.group(2))
        elif m := GL_CALLS.search(line):
            if current is not None and not current.done:
                current.calls.append(tuple(int(v) for v in m.groups()))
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
    lines = [f"frame time of the windowed demo match, ms of wall time per drawn frame (the machine has "
             f"{os.cpu_count()} cores; its load average as each count was measured follows the table)",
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
    lines.append("load average: " + ", ".join(f"{m.count} units {' to '.join('%.1f' % v for v in m.load)}"
                                              for m in measurements if m.frames))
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
        lines += cost_lines(m)
        for title, keep in (("drawing", lambda name: name.startswith(("Draw::World", "Update::WorldDrawer",
                                                                       "Misc::SwapBuffers"))),
                            ("simulation", lambda name: name.startswith("Sim::"))):
            top = sorted(((ms / n, name) for name, ms in m.timers.items() if keep(name)), reverse=True)[:8]
            if top:
                lines.append(f"  largest {title} timers (ms per frame, nested ones overlap): " +
                             ", ".join(f"{name} {ms:.2f}" for ms, name in top))
    return lines


def frame_costs(m):
    """{figure: mean per drawn frame} of the main thread's processor time (ms), its
    parts where perf recorded them, and the engine's GL calls."""
    n = len(m.frames)
    out = {}
    if m.main_cpu is not None and n:
        cpu = 1000.0 * m.main_cpu / n
        out["main cpu"] = cpu
        if m.perf:
            for part in MAIN_PARTS:
                out[part + " cpu"] = cpu * m.perf.get(part, 0.0) / 100.0
    if m.calls:
        for i, name in enumerate(("draw calls", "state changes", "uniforms")):
            out[name] = sum(c[i] for c in m.calls) / len(m.calls)
    return out


def cost_lines(m):
    costs = frame_costs(m)
    lines = []
    if "main cpu" in costs:
        text = f"at {m.count} units, the main thread's processor time per drawn frame: {costs['main cpu']:.2f} ms"
        if m.perf:
            text += " (" + ", ".join(f"{MAIN_PARTS[p]} {costs[p + ' cpu']:.2f}" for p in MAIN_PARTS) + ")"
        lines.append(text)
    if "draw calls" in costs:
        lines.append(f"at {m.count} units, the engine's GL calls per drawn frame ({len(m.calls)} frames): draw calls "
                     f"{costs['draw calls']:.0f}, state changes {costs['state changes']:.0f}, uniform uploads "
                     f"{costs['uniforms']:.0f}")
    return lines


# The passes of a frame and the profiler timers each one's time is the sum of;
# no timer of a pass nests inside another of the same pass.
PASSES = (
    ("terrain", ("Draw::World::Terrain",)),
    ("water", ("Draw::World::Water", "Draw::World::UpdateReflTex", "Update::WorldDrawer::{Sky,Water}")),
    ("shadows", ("Draw::World::CreateShadows",)),
    ("models", ("Draw::World::Models::Opaque", "Draw::World::Models::Alpha", "CUnitDrawerBase::Update",
                "CFeatureDrawerBase::Update")),
    ("projectiles", ("Draw::World::Models::Projectiles", "Draw::World::Particles")),
    ("decals", ("Draw::World::Decals",)),
    ("grass", ("Draw::World::Foliage",)),
    ("sky", ("Draw::World::Sky",)),
    ("lighting", ("Draw::World::UpdateSpecTex", "Draw::World::UpdateSkyTex", "Draw::World::UpdateShadingTex")),
    ("panels", ("Draw::Screen::Receivers",)),
    ("documents", ("Draw::Screen::Documents",)),
    ("LuaUI screen", ("Draw::Screen::LuaUI",)),
    ("minimap", ("Update::MiniMap",)),
    ("swap", ("Misc::SwapBuffers",)),
)


def pass_means(m):
    """{pass: mean ms per frame, or None where none of its timers ran}"""
    n = len(m.frames)
    means = {}
    for name, timers in PASSES:
        found = [m.timers[t] for t in timers if t in m.timers]
        means[name] = sum(found) / n if found else None
    return means


def pass_table(measurements):
    lines = []
    for m in measurements:
        if not m.frames:
            continue
        means = pass_means(m)
        ranked = sorted(((v, k) for k, v in means.items() if v is not None), reverse=True)
        lines.append(f"at {m.count} units, passes in ms of main-thread time per frame, largest first: " +
                     ", ".join(f"{k} {v:.2f}" for v, k in ranked) +
                     ("; no timer for: " + ", ".join(k for k, v in means.items() if v is None)
                      if any(v is None for v in means.values()) else ""))
    return lines


def summary(m):
    """The figures a comparison of programs sets side by side, for one measurement."""
    n = len(m.frames)
    out = {}
    for part in ("whole", "sim", "draw", "ui"):
        values = [f[part] for f in m.frames]
        out[part + " med"] = percentile(values, 0.5)
        out[part + " p99"] = percentile(values, 0.99)
        out[part + " mean"] = sum(values) / n
    for name, value in pass_means(m).items():
        if value is not None:
            out[name] = value
    out.update(frame_costs(m))
    return out


def comparison(results):
    """results: [(label, measurements)]: each program's figures beside the first's, per count,
    the medians of the rounds."""
    if len(results) < 2:
        return []
    by_label = collections.OrderedDict()
    for label, measurements in results:
        for m in measurements:
            if m.frames:
                by_label.setdefault(label, collections.defaultdict(list))[m.count].append(summary(m))
    labels = list(by_label)
    if len(labels) < 2:
        return []
    first = labels[0]
    lines = [f"side by side, the median over the rounds (of an even number, the mean of the middle two); each figure of a program after the first is followed "
             f"by its ratio to {first}'s"]
    for count in sorted({c for rounds in by_label.values() for c in rounds}):
        keys = []
        for rounds in by_label.values():
            for s in rounds.get(count, []):
                keys += [k for k in s if k not in keys]
        lines.append(f"at {count} units (rounds: " + ", ".join(f"{l} {len(by_label[l].get(count, []))}"
                                                               for l in labels) + ")")
        lines.append("  %-14s" % "ms" + "".join("%18s" % l for l in labels))
        for key in keys:
            cells = []
            base = None
            for label in labels:
                values = [s[key] for s in by_label[label].get(count, []) if key in s]
                if not values:
                    cells.append("%18s" % "-")
                    continue
                value = statistics.median(values)
                if label == first:
                    base = value
                    cells.append("%18.2f" % value)
                else:
                    ratio = f" ({value / base:.2f}x)" if base else ""
                    cells.append("%18s" % (f"{value:.2f}{ratio}"))
            lines.append("  %-14s" % key + "".join(cells))
        for label in labels[1:]:
            a, b = by_label[first].get(count, []), by_label[label].get(count, [])
            if a and b:
                med = lambda rs, k: statistics.median(r[k] for r in rs)
                lines.append(f"  {label}: median frame {med(b, 'whole med') / med(a, 'whole med'):.2f} of {first}'s, "
                             f"99th percentile {med(b, 'whole p99') / med(a, 'whole p99'):.2f}; drawing / simulation "
                             f"{med(b, 'draw mean') / max(med(b, 'sim mean'), 1e-9):.2f}")
    return lines


# Where the main thread's samples go, by the functions on their stacks. The
# interface's functions run inside CGame::Draw: their share is taken out of drawing's.
MAIN_SIM = ("CGame::SimFrame",)
MAIN_DRAW = ("CGame::Draw", "CGlobalRendering::SwapBuffers")
MAIN_UI = ("CWindowedGameView::DrawScreen", "CWindowedGameView::UpdateInterface", "CLuaHandle::Update")
MAIN_SECONDS = 30
# The parts of the main thread's processor time a frame's costs give, by perf's
# samples of it (Perf.main_parts), and what the output calls them.
MAIN_PARTS = {
    "engine draw": "the engine's own drawing",
    "driver draw": "the GL driver's code",
    "shaders": "the renderer's compiled shaders",
    "sim": "simulation",
    "ui": "interface",
    "other": "the rest",
}
# Libraries whose samples belong to whoever called them: a page fault or a copy in
# the driver is the driver's, one in the engine's code the engine's.
HELPERS = re.compile(r"^(\[kernel\.kallsyms\]|\[vdso\]|libc\.so.*|libm\.so.*|libstdc\+\+\.so.*|libgcc_s\.so.*|"
                     r"libmimalloc\.so.*|libpthread\.so.*|ld-linux.*)$")
# A software renderer's compiled shaders: perf finds their code through the map the
# renderer writes, but no frames beneath it.
JIT = re.compile(r"^(perf-\d+\.map|\[JIT\].*)$")
SCRIPT_ROW = re.compile(r"^\s*[0-9a-f]+ (.*) \((.*)\)\s*$")
PERCENT_ROW = re.compile(r"^\s*([\d.]+)%\s+(?:([\d.]+)%\s+)?(.*\S)\s*$")


def thread_group(name):
    """A thread's name without its number: the rasterizer's and the pool's threads count together."""
    return re.sub(r"[-_]?\d+$", "", name)


class Perf:
    """perf on the engine's process while one count is measured: every thread's
    samples, and the main thread's with their call stacks."""

    def __init__(self, pid, engine, count, out_dir, frequency=199):
        self.pid, self.engine, self.count, self.frequency = pid, engine, count, frequency
        self.threads = os.path.join(out_dir, "frame-bench-threads.perf.data")
        self.main = os.path.join(out_dir, "frame-bench-main.perf.data")
        self.processes = []
        self.parts = None

    def start(self, count):
        if count != self.count or self.processes:
            return
        # The call stacks of MAIN_SECONDS are enough to tell the main thread's parts,
        # and keep perf's report of them (an unwinding of each) short.
        for command in (["-p", str(self.pid), "-o", self.threads],
                        ["-t", str(self.pid), "--call-graph", "dwarf,16384", "-o", self.main, "--", "sleep",
                         str(MAIN_SECONDS)]):
            self.processes.append(subprocess.Popen(["perf", "record", "-q", "-F", str(self.frequency)] + command,
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def stop(self, count=None):
        if count is not None and count != self.count:
            return
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGINT)
                process.wait()

    @staticmethod
    def rows(data, sort, *extra):
        """(share in percent, the rest of the row) of perf's report, biggest first."""
        out = subprocess.run(["perf", "report", "--no-inline", "-i", data, "--stdio", "--sort", sort, "-g", "none",
                              "--percent-limit", "0.1", *extra], capture_output=True, text=True).stdout
        rows = []
        for line in out.splitlines():
            if line.startswith("#") or not (m := PERCENT_ROW.match(line)):
                continue
            rows.append((float(m.group(1)), m.group(3)))
        return rows

    def main_parts(self):
        """{part of MAIN_PARTS: share in percent of the main thread's samples}. A sample is the
        interface's, drawing's or the simulation's by the functions on its stack (as the
        inclusive shares below); drawing's is the engine's or the driver's by the nearest
        frame of either (HELPERS skipped). A sample in the renderer's compiled code (a
        software renderer's shaders, the vertex work a GPU would do) has no stack beneath
        it, and only drawing runs that code: it is counted apart."""
        out = subprocess.run(["perf", "script", "--no-inline", "-i", self.main, "-F", "ip,sym,dso"],
                             capture_output=True, text=True, errors="replace").stdout
        engine = os.path.basename(self.engine)
        counts = collections.Counter()

        def classify(stack):
            syms = {sym for sym, _ in stack}
            if syms.intersection(MAIN_UI):
                return "ui"
            libraries = [os.path.basename(dso) for _, dso in stack]
            if JIT.match(libraries[0]):
                return "shaders"
            if syms.intersection(MAIN_DRAW):
                owner = next((lib for lib in libraries if not HELPERS.match(lib)), None)
                return "engine draw" if owner == engine else "driver draw"
            if syms.intersection(MAIN_SIM):
                return "sim"
            return "other"

        stack = []
        for line in out.splitlines() + [""]:
            if m := SCRIPT_ROW.match(line):
                stack.append((m.group(1), m.group(2)))
            elif not line.strip() and stack:
                counts[classify(stack)] += 1
                stack = []
        total = sum(counts.values())
        return {part: 100.0 * counts[part] / total for part in MAIN_PARTS} if total else None

    def report(self):
        if not self.processes or not (os.path.exists(self.threads) and os.path.exists(self.main)):
            return [f"perf: nothing recorded at {self.count} units"]
        groups = collections.defaultdict(float)
        names = collections.defaultdict(set)
        main_name = None
        for share, name in self.rows(self.threads, "pid,comm", "--no-children"):
            pid_comm = name.split()
            if len(pid_comm) < 2:
                continue
            comm = " ".join(pid_comm[1:])
            if pid_comm[0].startswith(f"{self.pid}:"):
                main_name = comm
            group = thread_group(comm)
            groups[group] += share
            names[group].add(comm)
        # The main thread: what its stacks were in (inclusive shares of its samples).
        inclusive = {}
        for share, name in self.rows(self.main, "sym", "--children"):
            sym = name.split("] ", 1)[-1]
            inclusive.setdefault(sym, share)
        main_parts = {
            "sim": sum(inclusive.get(f, 0.0) for f in MAIN_SIM),
            "ui": sum(inclusive.get(f, 0.0) for f in MAIN_UI),
        }
        main_parts["draw"] = sum(inclusive.get(f, 0.0) for f in MAIN_DRAW) - main_parts["ui"]
        main_share = groups.pop(thread_group(main_name), 0.0) if main_name else 0.0
        raster = sum(v for g, v in groups.items() if g.startswith("llvmpipe"))
        pool = sum(v for g, v in groups.items() if g.startswith("worker"))
        sim_cpu = main_share * main_parts["sim"] / 100 + pool
        draw_cpu = main_share * main_parts["draw"] / 100 + raster
        ui_cpu = main_share * main_parts["ui"] / 100
        ratio = f"{draw_cpu / sim_cpu:.2f}" if sim_cpu > 0 else "-"
        lines = [f"perf at {self.count} units: the process's CPU samples, by thread: main ({main_name}) "
                 f"{main_share:.1f}%, " + ", ".join(
                     f"{g} ({len(names[g])} threads) {v:.1f}%" if len(names[g]) > 1 else f"{g} {v:.1f}%"
                     for g, v in sorted(groups.items(), key=lambda kv: -kv[1]) if v >= 0.5),
                 f"  the main thread's samples: simulation {main_parts['sim']:.1f}%, drawing "
                 f"{main_parts['draw']:.1f}%, interface {main_parts['ui']:.1f}% (the rest: the loop, input, the network)",
                 f"  CPU for drawing (the rasterizer's threads and the main thread's drawing) {draw_cpu:.1f}%, "
                 f"for the simulation (the pool and the main thread's) {sim_cpu:.1f}%, for the interface "
                 f"{ui_cpu:.1f}%: drawing / simulation {ratio}"]
        top = sorted(((share, sym) for sym, share in inclusive.items()
                      if sym.startswith(("C", "(anonymous")) and "::" in sym), reverse=True)
        lines.append("  the main thread's functions, by share of its samples in them and their callees: " +
                     ", ".join(f"{sym} {share:.1f}%" for share, sym in top[:30]))
        self.parts = self.main_parts()
        if self.parts:
            lines.append("  the main thread's samples by part and by whose code ran: " +
                         ", ".join(f"{MAIN_PARTS[p]} {self.parts[p]:.1f}%" for p in MAIN_PARTS))
        lines.append("  the process's samples by program or library: " + ", ".join(
            f"{name} {share:.1f}%" for share, name in self.rows(self.threads, "dso", "--no-children")[:6]))
        engine = [(share, name.split("] ", 1)[-1]) for share, name in
                  self.rows(self.threads, "dso,sym", "--no-children", "--dsos", os.path.basename(self.engine))]
        lines.append("  the engine's own busiest symbols (all threads): " +
                     ", ".join(f"{sym} {share:.1f}%" for share, sym in engine[:20]))
        return lines


def play(args, demo, engine, data_dir, counts, multiplier):
    """One match of the engine measured at the counts: (measurements, unreached counts,
    whether the interface was done, the engine's exit status, the perf report's lines)."""
    data_dir = os.path.abspath(data_dir)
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
    # the engine counts its GL calls and logs them at each frame's swap
    env = dict(os.environ, SDL_AUDIODRIVER=args.audio_driver, TARNEL_GL_CALL_LOG="1")
    if args.audio_driver == "disk":
        env["SDL_DISKAUDIOFILE"] = os.devnull

    print(f"measuring {engine}: {GAME} (the demo, queue multiplier {multiplier}) at {', '.join(str(c) for c in counts)} "
          f"units, {args.frames} frames each, {args.threads} worker threads, {width}x{height}", flush=True)
    process = subprocess.Popen([engine, "--write-dir", data_dir, "--config", settings, "--window", script],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", env=env)
    watchdog = threading.Timer(args.give_up, process.kill)
    watchdog.start()
    perf = Perf(process.pid, engine, args.perf, data_dir, args.perf_frequency) if args.perf in counts else None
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
        if perf is not None:
            perf.stop()
    # The next match's log takes the place of this one's.
    log = os.path.join(data_dir, "infolog.txt")
    if os.path.exists(log):
        shutil.copyfile(log, os.path.join(data_dir, f"frame-bench-{multiplier}.log"))
    lines = perf.report() if perf else []
    if perf is not None and perf.parts:
        for m in measurements:
            if m.count == perf.count:
                m.perf = perf.parts
    return measurements, unreached, done, status, lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, action="append",
                        help="the windowed program, [LABEL=]PROGRAM; again for each program to compare")
    parser.add_argument("--rounds", type=int, default=1, help="how often each program plays its matches")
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
    parser.add_argument("--perf-frequency", type=int, default=199, metavar="HZ",
                        help="perf's samples a second: the engine's own drawing, a few percent of the main "
                             "thread, needs more than the default for a steady share")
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
    engines = []
    for text in args.engine:
        label, _, program = text.rpartition("=")
        engines.append((label or os.path.basename(program), program))
    if len({label for label, _ in engines}) != len(engines):
        parser.error("--engine: each program needs a label of its own")
    demo = load_demo_match()

    results = collections.OrderedDict((label, []) for label, _ in engines)
    unreached, perf_lines, failures = [], [], []
    for _ in range(args.rounds):
        for label, program in engines:
            data_dir = args.data_dir if len(engines) == 1 else os.path.join(args.data_dir, label)
            for multiplier, match_counts in matches:
                measurements, match_unreached, done, status, lines = play(args, demo, program, data_dir,
                                                                          match_counts, multiplier)
                match_measured = [m for m in measurements if m.done and m.frames]
                results[label] += match_measured
                unreached += [(label, c, u) for c, u in match_unreached]
                perf_lines += [f"{label}: {line}" if len(engines) > 1 else line for line in lines]
                missing = sorted(set(match_counts) - {m.count for m in match_measured} -
                                 {c for c, _ in match_unreached})
                if not done:
                    failures.append(f"{label}: the engine ended (exit status {status}) before the measurements "
                                    f"were done")
                if missing:
                    failures.append(f"{label}: not measured: " + ", ".join(str(c) for c in missing))

    for label, measured in results.items():
        if len(engines) > 1:
            print(f"== {label}")
        for line in table(measured) + pass_table(measured):
            print(line)
    for line in comparison(list(results.items())) + perf_lines:
        print(line)
    for label, count, units in unreached:
        print(f"{label}: the match ended with {units} units alive, before {count} were")
    for line in failures:
        print(line)
    return 0 if not unreached and not failures else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
