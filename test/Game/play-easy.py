#!/usr/bin/env python3
"""A newcomer's first six minutes against the scripted opponent at "easy", the
level `run.sh --play` starts with, played through real input events as
test/Game/play-input.py plays (xdotool in a virtual display, the demo with the
interface that logs where things are): the person closes the first minute's
hints with a click on them (which must go no further), selects the commander,
places a factory, then with Shift held an energy plant and an extractor on the
nearest metal spot, and sends nothing anywhere. At 6:00 of game time the commander, the factory, the energy
plant and the extractor must all stand, built; the rules must say that the
opponent kept to its own half until then; and the person's orders must be
exactly those three builds.

    play-easy.py --engine PROGRAM --data-dir DIR

Run it under a display (xvfb-run).
"""
import argparse
import importlib.util
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


inputs = load("play_input", os.path.join(HERE, "play-input.py"))
demo, play = inputs.demo, inputs.play

SIX_MINUTES = 6 * 60 * 30
KEPT = re.compile(r"\[Demo\] team 1 \(easy\) kept to its own half until frame (\d+)")
CROSSED = re.compile(r"\[Demo\] team 1 \(easy\): unit .* in the enemy's half .*")
BUILDINGS = ("factory", "energy", "extractor")


def place(game, person, icon, site, shift):
    """Arms the building from its icon and places it, queued behind the others with Shift."""
    state = game.wait(f"the commander selected and its {icon}",
                      lambda s: s.get("selected") == "commander" and icon in s)
    person.click(inputs.point(state[icon]))
    game.wait(f"the {icon} armed", lambda s: s.get("armed", "nil").startswith("-"))
    if shift:
        person.xdo("keydown", "Shift_L")
    try:
        person.click(inputs.point(state[site]))
    finally:
        if shift:
            person.xdo("keyup", "Shift_L")
    return state


def play_through(game, done):
    try:
        state = game.wait("the commander and the hints in view", lambda s: "commander" in s and "hints" in s)
        person = inputs.Person()
        person.click(inputs.point(state["hints"]))
        game.wait("the hints closed", lambda s: "hints" not in s)
        person.click(inputs.point(state["commander"]))
        place(game, person, "factoryIcon", "site", False)
        place(game, person, "energyIcon", "energySite", True)
        place(game, person, "extractorIcon", "spot", True)
        game.wait("the three builds ordered", lambda s: len(game.orders) >= 3)
        game.wait("6:00 of game time", lambda s: int(s.get("frame", 0)) >= SIX_MINUTES, timeout=3600)
        done.at_six = dict(game.state)
        done.error = None
    except Exception as e:  # reported by the main thread
        done.error = str(e)
    done.set()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(os.path.join(data_dir, "games"))
    shutil.copytree(inputs.GAME_ARCHIVE, os.path.join(data_dir, "games", os.path.basename(inputs.GAME_ARCHIVE)))
    script = os.path.join(data_dir, "play-script.txt")
    with open(script, "w") as f:
        f.write(play.play_script(20261219, 0, inputs.GAME, difficulty="easy"))
    settings = demo.write_settings(data_dir, "play-settings.cfg", {
        "XResolutionWindowed": inputs.SIZE[0], "YResolutionWindowed": inputs.SIZE[1], "DemoCamera": inputs.CAMERA,
        "WindowedEdgeMove": 0,
        # the fixed camera turns the hints off; a newcomer has them
        "DemoHints": 1})

    game = inputs.Game()
    match, done = inputs.play_beside(args.engine, data_dir, settings, script, game, play_through)
    if match.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return 1
    if done.error:
        print(f"the person could not play: {done.error}")
        return 1
    at_six = done.at_six
    print(f"at 6:00 (frame {at_six.get('frame')}): " +
          ", ".join(f"{name} {at_six.get(name, 'gone')}" for name in ("commander",) + BUILDINGS))
    trouble = []
    if "commander" not in at_six:
        trouble.append("the commander is gone")
    if float(at_six.get("built", 0)) < 1.0:
        trouble.append(f"the factory is not standing built: {at_six.get('built', 'gone')}")
    for name in ("energy", "extractor"):
        if float(at_six.get(name, 0)) < 1.0:
            trouble.append(f"the {name} is not standing built: {at_six.get(name, 'gone')}")
    # every order the person's units got: a factory that builds nothing leads nothing out
    kinds = [(p["kind"], int(p["cmd"]) < 0) for p in (inputs.parse(o) for o in game.orders)]
    if kinds != [("commander", True)] * 3:
        trouble.append(f"the person's orders were {kinds}, not three builds of the commander")
    with open(os.path.join(data_dir, "infolog.txt"), errors="replace") as f:
        log = f.read()
    if "[Demo] hints closed by a click" not in log:
        trouble.append("the click on the hints did not close them")
    if m := CROSSED.search(log):
        trouble.append(m.group(0))
    elif not KEPT.search(log):
        trouble.append("the rules do not say that the opponent kept to its half")
    for line in trouble:
        print(line)
    if not trouble:
        print("the base stands at 6:00; the opponent kept to its own half")
    return 1 if trouble else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
