#!/usr/bin/env python3
"""The demo match with drawing from Lua (test/data/games/demodraw.qdd: rules that
give every unit materials per level of detail, an interface that draws with its
own shader, buffers, framebuffer and fonts on every frame) played headless once
for reference, then in a window of a virtual display on each worker count: every
windowed match must log the reference's checksum lines, to its game over, and
show in its log that the materials and the panel were drawn (the rules' counts of
material bins drawn and the panel's colour read back from its framebuffer).

    demo-draw.py --engine WINDOWED --headless PROGRAM --data-dir DIR
                 [--threads 1,2,8] [--time-limit MINUTES]

Run it under a display (xvfb-run).
"""
import argparse
import importlib.util
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")
ARCHIVE = os.path.join(HERE, "..", "data", "games", "demodraw.qdd")
GAME = "Demo Draw Test v1"
_spec = importlib.util.spec_from_file_location("demo_match", os.path.join(SCRIPTS, "demo-match.py"))
demo = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo)

RULES = re.compile(r"\[DemoDraw\] rules frame=(\d+) units=(\d+) near=(\d+) far=(\d+) unitdraws=(\d+) "
                   r"lods=(\d+),(\d+)")
WIDGET = re.compile(r"\[DemoDraw\] widget frame=(\d+) drawn=(\d+) pixel=(\S+)")
FAILED = re.compile(r"\[DemoDraw\] .*(failed|incomplete).*")
# An error raised by this game's own scripts.
SCRIPT_ERROR = re.compile(r".*\b(Error|Fatal):.*(draw\.lua|luaui\.lua).*")
# The widget's quad as its bytes (51, 204, 102) read back.
PIXEL = "0.20,0.80,0.40"


def play(args, engine, extra, threads, script):
    settings = demo.write_settings(args.data_dir, f"draw-settings-{threads}.cfg", {"WorkerThreadCount": threads})
    window = "--window" in extra
    run = demo.run_engine(engine, args.data_dir, settings, script, extra, False, window=window,
                          close_after=0 if window else None)
    with open(os.path.join(args.data_dir, "infolog.txt"), errors="replace") as f:
        log = f.read()
    return run, log


def drawing_trouble(run, log):
    """What the windowed match's log lacks of the drawing, or None."""
    if m := FAILED.search(log) or SCRIPT_ERROR.search(log):
        return m.group(0)
    rules = RULES.findall(log)
    widget = WIDGET.findall(log)
    if not rules or not widget:
        return "no report of the drawing in the log"
    frame, units, near, far, unit_draws, at_near, at_far = (int(x) for x in rules[-1])
    if units == 0 or near == 0 or unit_draws == 0:
        return f"at frame {frame}: {units} units given materials, near bins drawn {near} times, {unit_draws} unit draws"
    if not any(int(r[5]) for r in rules) or not any(int(r[6]) for r in rules):
        return "the units never took both levels of detail: " + " ".join(f"{r[5]},{r[6]}" for r in rules)
    frame, drawn, pixel = widget[-1]
    if int(drawn) == 0 or pixel != PIXEL:
        return f"at frame {frame}: the panel drawn {drawn} times, its framebuffer read {pixel} (not {PIXEL})"
    print(f"  drawn: {units} units with materials, near bins {near}, far bins {far}, {unit_draws} unit draws, "
          f"levels of detail {' '.join(f'{r[5]},{r[6]}' for r in rules)}, the panel {drawn} times, read back {pixel}",
          flush=True)
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, help="the windowed program")
    parser.add_argument("--headless", required=True, help="the headless program")
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--threads", default="1,2,8")
    parser.add_argument("--time-limit", type=int, default=2, help="minutes of game time")
    args = parser.parse_args(argv[1:])
    args.data_dir = os.path.abspath(args.data_dir)
    games = os.path.join(args.data_dir, "games")
    os.makedirs(games, exist_ok=True)
    shutil.copytree(ARCHIVE, os.path.join(games, os.path.basename(ARCHIVE)), dirs_exist_ok=True)
    script = os.path.join(args.data_dir, "draw-script.txt")
    with open(script, "w") as f:
        f.write(demo.start_script(20261219, args.time_limit, 1, GAME))

    reference, log = play(args, args.headless, [], 1, script)
    if reference.exit_code != 0 or reference.game_over_frame is None:
        print(f"the headless match failed: exit status {reference.exit_code}")
        return 1
    if m := SCRIPT_ERROR.search(log):
        print(f"the headless match: {m.group(0)}")
        return 1
    expected = {f: c for f, c in reference.checksums.items() if f <= reference.game_over_frame}
    print(f"headless on 1 thread: game over at frame {reference.game_over_frame}, {len(expected)} checksum lines "
          f"({reference.wall:.1f} s)", flush=True)

    for threads in (int(t) for t in args.threads.split(",")):
        run, log = play(args, args.engine, ["--window"], threads, script)
        if run.exit_code == demo.NO_WINDOW:
            print("no window could be opened")
            return 1
        if run.exit_code != 0 or run.game_over_frame is None or not run.presented:
            print(f"the windowed match on {threads} threads failed: exit status {run.exit_code}, "
                  f"{run.presented or 0} frames presented, {'no ' if run.game_over_frame is None else ''}game over")
            return 1
        got = {f: c for f, c in run.checksums.items() if f <= run.game_over_frame}
        differs = demo.first_difference(expected, got)
        if differs is not None or sorted(got) != sorted(expected):
            at = differs if differs is not None else "their frame lists"
            print(f"the windowed match on {threads} threads differs from the headless one at {at}")
            return 1
        print(f"windowed on {threads} thread{'' if threads == 1 else 's'}: {len(got)} checksum lines as headless, "
              f"{run.presented} frames presented ({run.wall:.1f} s)", flush=True)
        if trouble := drawing_trouble(run, log):
            print(f"the windowed match on {threads} threads: {trouble}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
