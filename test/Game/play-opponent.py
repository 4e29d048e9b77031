#!/usr/bin/env python3
"""Plays the match `run.sh --play --opponent Steward` starts (scripts/play.py's
start script, with a time limit), in the windowed program at the usual speed,
with a person at Verdant's controls through real input events as
test/Game/play-input.py plays (xdotool in a virtual display, the demo with the
interface that logs where things are). The person does what a newcomer told
"keep the commander out of harm's way" does: selects the commander, places a
factory and lets it build, then, before the skirmish AI's first wave comes,
sends the commander off to the map's west edge, away from the AI's way in,
with a right click on the ground. The AI must load on Crimson, build
(Crimson's units grow) and attack (its weapons hit what Verdant left standing: Verdant's
commander has only its own); the game must last to the time limit; the
person's orders must be the factory and the move; and the replay, played
headless, must reproduce every checksum line.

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


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


inputs = load("play_input", os.path.join(HERE, "play-input.py"))
demo, play = inputs.demo, inputs.play

AI = "Steward"
# the weapons of Crimson's combat units, none of them the commander's
ARMY_WEAPONS = ("laser", "cannon", "missile", "gunship_laser")
# The AI's first wave sets out at 3:00; the commander builds until 1:30, then
# leaves for good.
LEAVE_FRAME = 90 * 30
# Where the person right-clicks to send the commander off: the ground at the
# window's lower left, beside the command menu, in a view wider than the usual
# one; it lies on Verdant's side of the ridge before its base, by the map's west
# edge, away from the diagonal between the starts that the AI's waves walk.
CAMERA = "500 1000 1900 2.3 0"
HIDEOUT = (inputs.MENU_RIGHT + 30, inputs.SIZE[1] - 30)


def counted(summary, name):
    m = re.search(r"\b" + name + r"=(\d+)", summary)
    return int(m.group(1)) if m else 0


def play_through(game, done):
    try:
        state = game.wait("the commander in view", lambda s: "commander" in s)
        person = inputs.Person()
        person.click(inputs.point(state["commander"]))
        state = game.wait("the commander selected and its factoryIcon",
                          lambda s: s.get("selected") == "commander" and "factoryIcon" in s)
        person.click(inputs.point(state["factoryIcon"]))
        game.wait("the factory armed", lambda s: s.get("armed", "nil").startswith("-"))
        person.click(inputs.point(state["site"]))
        game.wait("the factory ordered", lambda s: len(game.orders) >= 1)
        state = game.wait(f"frame {LEAVE_FRAME}", lambda s: int(s.get("frame", 0)) >= LEAVE_FRAME, timeout=1800)
        # placing a building leaves nothing selected
        person.click(inputs.point(state["commander"]))
        game.wait("the commander selected again", lambda s: s.get("selected") == "commander")
        person.click(HIDEOUT, button=3)
        game.wait("the commander's move", lambda s: len(game.orders) >= 2)
        done.error = None
    except Exception as e:  # reported by the main thread
        done.error = str(e)
    done.set()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--time-limit", type=int, default=5)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(os.path.join(data_dir, "games"))
    shutil.copytree(inputs.GAME_ARCHIVE, os.path.join(data_dir, "games", os.path.basename(inputs.GAME_ARCHIVE)))
    script = os.path.join(data_dir, "play-script.txt")
    with open(script, "w") as f:
        f.write(play.play_script(20261219, args.time_limit, inputs.GAME, opponent=AI))
    settings = demo.write_settings(data_dir, "play-settings.cfg", {
        "XResolutionWindowed": inputs.SIZE[0], "YResolutionWindowed": inputs.SIZE[1], "DemoCamera": CAMERA,
        "WindowedEdgeMove": 0})

    # the game's own end closes the window, whatever the person's part did
    game = inputs.Game()
    match, done = inputs.play_beside(args.engine, data_dir, settings, script, game, play_through,
                                     replay=True, close_when=lambda done: False, close_after=0)
    if match.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return 1
    if match.ai_missing:
        print(f"the match played without {AI}: {match.ai_missing}")
        return 1
    if match.exit_code != 0 or match.winners is None or match.replay is None:
        print(f"the match failed: exit status {match.exit_code}, winners {match.winners}, replay {match.replay}")
        return 1
    trouble = []
    if done.error:
        trouble.append(f"the person could not play: {done.error}")
    limit = args.time_limit * 60 * 30
    print(f"{demo.winner_text(match.winners)} after {demo.game_time(match.game_over_frame)}: {match.reason}")
    if match.game_over_frame < limit:
        trouble.append(f"the game ended at frame {match.game_over_frame}, before the time limit at frame {limit}")
    kinds = [(p["kind"], "build" if int(p["cmd"]) < 0 else p["cmd"]) for p in inputs.given(game.orders)]
    print(f"the person's orders: {kinds}")
    if [k for k, _ in kinds] != ["commander", "commander"] or kinds[0][1] != "build" or kinds[1][1] == "build":
        trouble.append("the person's orders were not the commander's factory and its move")
    with open(os.path.join(data_dir, "infolog.txt"), errors="replace") as f:
        log = f.read()
    counts = [int(m.group(1)) for m in re.finditer(r"\[Demo\] progress frame=\d+ .*?team1 units=(\d+)", log)]
    print(f"{AI}'s units every 30 s: {counts}")
    if not counts or max(counts) < 5:
        trouble.append(f"{AI} built nothing to speak of")
    hits = {weapon: counted(match.summary, weapon) for weapon in ARMY_WEAPONS}
    print(f"hits of {AI}'s weapons: {hits}")
    if sum(hits.values()) == 0:
        trouble.append(f"{AI}'s units never hit Verdant")
    for line in trouble:
        print(line)
    if trouble:
        return 1
    headless = os.path.join(os.path.dirname(os.path.abspath(args.engine)), demo.HEADLESS)
    replay_args = types.SimpleNamespace(data_dir=data_dir, engine=headless, replay_engine=headless, engine_arg=[],
                                        replay_arg=[], replay_min_frame=0)
    return 0 if demo.verify_replay(replay_args, match, 2) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
