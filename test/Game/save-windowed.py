#!/usr/bin/env python3
"""A save the windowed program takes loads in the headless one and plays on as the
windowed match did: the demo match plays in a window until its checksum line of
--save-at-frame, a person then presses the quick-save key (Ctrl+Shift+F8) and the
match plays on to its time limit; the headless program then loads the save and
plays it to the game over. Every checksum line the loaded game logs must equal the
windowed match's line of that frame, for at least --min-minutes of game time after
the load, and the loaded game must say that it skipped the unit drawer's state and
the ground decals, of which the save holds explosion scars.

    save-windowed.py --engine WINDOWED --headless HEADLESS --data-dir DIR
                     [--save-at-frame F] [--time-limit MINUTES] [--min-minutes M]

Run it under a display (xvfb-run).
"""
import argparse
import importlib.util
import os
import re
import shutil
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


inputs = load("play_input", os.path.join(HERE, "play-input.py"))
demo = inputs.demo

SAVE = os.path.join("Saves", "QuickSave.qsf")
SAVED = re.compile(r"saved game to file \"Saves/QuickSave.qsf\"")
SKIPPED = "the unit drawer's ghosts and temporary models are skipped"
DECALS_SKIPPED = "the ground decals are skipped"
DECALS_SAVED = re.compile(r"saving (\d+) explosion scars, (\d+) tracks and (\d+) Lua decals")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, help="the windowed program")
    parser.add_argument("--headless", required=True, help="the headless program")
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--save-at-frame", type=int, default=900)
    parser.add_argument("--time-limit", type=int, default=4)
    parser.add_argument("--min-minutes", type=float, default=3.0)
    parser.add_argument("--speed", type=float, default=1000.0)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(data_dir)
    script = os.path.join(data_dir, "save-script.txt")
    with open(script, "w") as f:
        f.write(demo.start_script(20261219, args.time_limit, 1, speed=args.speed))
    settings = demo.write_settings(data_dir, "save-settings.cfg", {"XResolutionWindowed": 640,
                                                                    "YResolutionWindowed": 480})

    pressed = threading.Event()
    saved = threading.Event()
    trouble = []

    def press():
        try:
            inputs.Person().key("ctrl+shift+F8")
        except Exception as e:  # reported once the match is over
            trouble.append(f"the quick-save key could not be pressed: {e}")

    def watch(line, run):
        if SAVED.search(line):
            saved.set()
        if not pressed.is_set() and run.last_frame is not None and run.last_frame >= args.save_at_frame:
            pressed.set()
            threading.Thread(target=press, daemon=True).start()
        return None

    windowed = demo.run_engine(args.engine, data_dir, settings, script, ["--window"], False, window=True,
                               close_after=0, signal_when=watch, expect_logs=[DECALS_SAVED.pattern])
    if windowed.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return 1
    if trouble:
        print(trouble[0])
        return 1
    if windowed.winners is None or not saved.is_set():
        print(f"the windowed match ended with exit status {windowed.exit_code}, "
              f"{'a' if windowed.winners is not None else 'no'} game over, "
              f"{'a' if saved.is_set() else 'no'} save written")
        return 1
    decals = [DECALS_SAVED.search(line) for line in windowed.expected_logs]
    if not decals or int(decals[-1].group(1)) == 0:
        print(f"the save holds no explosion scars: {windowed.expected_logs}")
        return 1
    print(f"windowed: {windowed.last_frame} frames, the save written with {decals[-1].group(0)[len('saving '):]}",
          flush=True)

    loaded = demo.run_engine(args.headless, data_dir, settings, os.path.join(data_dir, SAVE), [], False)
    if not loaded.checksums:
        print(f"the headless program logged no checksum line from the save (exit status {loaded.exit_code}): "
              f"{loaded.last_line}")
        return 1
    first = min(loaded.checksums)
    for frame in sorted(loaded.checksums):
        if windowed.checksums.get(frame) != loaded.checksums[frame]:
            print(f"frame {frame}: windowed {windowed.checksums.get(frame)}, loaded headless "
                  f"{loaded.checksums[frame]}")
            return 1
    span = (max(loaded.checksums) - first) / 30.0 / 60.0
    if span < args.min_minutes:
        print(f"the loaded game's lines span {span:.1f} minutes, fewer than {args.min_minutes}")
        return 1
    with open(os.path.join(data_dir, "infolog.txt"), errors="replace") as f:
        log = f.read()
        if SKIPPED not in log:
            print("the headless program did not say that it skipped the unit drawer's state")
            return 1
        if DECALS_SKIPPED not in log:
            print("the headless program did not say that it skipped the ground decals")
            return 1
    print(f"loaded headless from frame {first}: {len(loaded.checksums)} checksum lines over {span:.1f} minutes "
          f"equal the windowed match's; the unit drawer's state and the ground decals were skipped", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
