#!/usr/bin/env python3
"""Plays the match `run.sh --play --opponent Steward` starts (scripts/play.py's
start script, with a time limit), in the windowed program at the usual speed,
with nobody at the controls of Verdant: the skirmish AI must load on Crimson,
build (Crimson's units grow) and attack (Crimson's weapons hit: Verdant's
commander has only its own), the game must end at the time limit or with
Crimson's win, and the replay, played headless, must reproduce every checksum
line.

    play-opponent.py --engine PROGRAM --data-dir DIR [--time-limit MINUTES]

Run it under a display (xvfb-run); the headless program beside PROGRAM plays the replay.
"""
import argparse
import importlib.util
import os
import re
import shutil
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(SCRIPTS, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


demo = load("demo_match", "demo-match.py")
play = load("play", "play.py")

AI = "Steward"
# the weapons of Crimson's combat units, none of them the commander's
ARMY_WEAPONS = ("laser", "cannon", "missile", "gunship_laser")
CRIMSON = 1


def counted(summary, name):
    m = re.search(r"\b" + name + r"=(\d+)", summary)
    return int(m.group(1)) if m else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--time-limit", type=int, default=5)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(data_dir)
    script = os.path.join(data_dir, "play-script.txt")
    with open(script, "w") as f:
        f.write(play.play_script(20261219, args.time_limit, opponent=AI))
    settings = demo.write_settings(data_dir, "play-settings.cfg", {})
    match = demo.run_engine(args.engine, data_dir, settings, script, ["--window"], True, window=True, close_after=0)
    if match.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return 1
    if match.ai_missing:
        print(f"the match played without {AI}: {match.ai_missing}")
        return 1
    if match.exit_code != 0 or match.winners is None or match.replay is None:
        print(f"the match failed: exit status {match.exit_code}, winners {match.winners}, replay {match.replay}")
        return 1
    limit = args.time_limit * 60 * 30
    print(f"{demo.winner_text(match.winners)} after {demo.game_time(match.game_over_frame)}: {match.reason}")
    if match.game_over_frame < limit and match.winners != str(CRIMSON):
        print(f"the game ended at frame {match.game_over_frame}, before the time limit, and not by {AI}'s win")
        return 1
    with open(os.path.join(data_dir, "infolog.txt"), errors="replace") as f:
        log = f.read()
    counts = [int(m.group(1)) for m in re.finditer(r"\[Demo\] progress frame=\d+ .*?team1 units=(\d+)", log)]
    print(f"{AI}'s units every 30 s: {counts}")
    if not counts or max(counts) < 5:
        print(f"{AI} built nothing to speak of")
        return 1
    hits = {weapon: counted(match.summary, weapon) for weapon in ARMY_WEAPONS}
    print(f"hits of {AI}'s weapons: {hits}")
    if sum(hits.values()) == 0:
        print(f"{AI}'s units never hit Verdant")
        return 1
    headless = os.path.join(os.path.dirname(os.path.abspath(args.engine)), demo.HEADLESS)
    replay_args = types.SimpleNamespace(data_dir=data_dir, engine=headless, replay_engine=headless, engine_arg=[],
                                        replay_arg=[], replay_min_frame=0)
    return 0 if demo.verify_replay(replay_args, match, 2) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
