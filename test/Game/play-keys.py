#!/usr/bin/env python3
"""Plays the demo through real input, as play-input.py does, to check what the keys and
the game's own dialogs do: the arrow keys held for a while move the camera's focus by
the distance the orbiting camera gives for that time; a table of other default
bindings each changes what it says (camera mode, map overlay, hidden interface, log
lines); a right click with a building armed cancels it and leaves the builder's queue
as it was; the share dialog's "Apply"
leaves it open and its "Cancel" and "Ok" close it; the quit menu's "Save" writes a save,
its "Cancel" closes it and its "Quit To System" ends the program with exit status 0 and
a replay.

    play-keys.py --engine PROGRAM --data-dir DIR

Run it under a display (xvfb-run).
"""
import argparse
import importlib.util
import math
import os
import shutil
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


inputs = load("play_input", os.path.join(HERE, "play-input.py"))
demo, play = inputs.demo, inputs.play
point = inputs.point

SIZE = inputs.SIZE
# A tenth of the default panning speed, so that a key held for a second stays well
# inside the map: the orbiting camera pans 200 x pixel size x 2 x speed a second,
# the pixel size being 2 tan(fov / 2) / view height x distance x 2 (fov 45 degrees).
SCROLL_SPEED = 1
HOLD = 2.0
TAN_HALF_FOV = math.tan(math.radians(45.0) / 2.0)
# The frame clock the camera moves by has a frame of slack at each end of the hold; the
# instrumented build draws a frame in a tenth of a second or more.
SLACK = 0.35


def expected_pan(state, seconds):
    dist = float(state["dist"])
    view_y = int(state["view"].split(",")[1])
    pixel = 2.0 * TAN_HALF_FOV / view_y * dist * 2.0
    return 200.0 * pixel * 2.0 * (SCROLL_SPEED * 0.1) * seconds


def cam(state):
    x, z = state["cam"].split(",")
    return float(x), float(z)


def settled(game, what, test, person=None):
    """The state once test holds and the camera has stopped (two reports alike)."""
    state = game.wait(what, test)
    for _ in range(20):
        time.sleep(0.5)
        again = dict(game.state)
        if again.get("cam") == state.get("cam"):
            return again
        state = again
    return state


def pan_keys(game, person):
    """Each arrow key held for HOLD seconds: how far the focus went, against the Part's figure."""
    state = settled(game, "the camera reported", lambda s: "cam" in s and "dist" in s)
    person.move((SIZE[0] // 2, SIZE[1] // 2))
    moves = {}
    for key in ("Right", "Left", "Up", "Down"):
        before = settled(game, "the camera at rest", lambda s: "cam" in s)
        person.xdo("keydown", key)
        time.sleep(HOLD)
        person.xdo("keyup", key)
        after = settled(game, "the camera at rest", lambda s: "cam" in s)
        (x0, z0), (x1, z1) = cam(before), cam(after)
        moved = math.hypot(x1 - x0, z1 - z0)
        wanted = expected_pan(before, HOLD)
        print(f"  {key}: the focus moved {moved:.0f} (expected {wanted:.0f}) from {x0:.0f},{z0:.0f}", flush=True)
        if not (1.0 - SLACK) * wanted <= moved <= (1.0 + SLACK) * wanted:
            raise RuntimeError(f"{key} held {HOLD} s moved the camera {moved:.0f}, not about {wanted:.0f}")
        moves[key] = (x1 - x0, z1 - z0)
    for a, b in (("Right", "Left"), ("Up", "Down")):
        dot = moves[a][0] * moves[b][0] + moves[a][1] * moves[b][1]
        if dot >= 0:
            raise RuntimeError(f"{a} and {b} moved the camera the same way: {moves[a]}, {moves[b]}")
    across = moves["Right"][0] * moves["Up"][0] + moves["Right"][1] * moves["Up"][1]
    if abs(across) > 0.3 * math.hypot(*moves["Right"]) * math.hypot(*moves["Up"]):
        raise RuntimeError(f"Right and Up are not at right angles: {moves['Right']}, {moves['Up']}")


class LoggingGame(inputs.Game):
    """The interface's reports, and every line of the log."""

    def __init__(self):
        super().__init__()
        self.lines = []

    def take(self, line):
        with self.lock:
            self.lines.append(line)
            self.lock.notify_all()
        super().take(line)

    def wait_line(self, text, after):
        """The first line from `after` on that holds the text; an exception after a while."""
        deadline = time.monotonic() + 60
        with self.lock:
            while True:
                for line in self.lines[after:]:
                    if text in line:
                        return line
                if time.monotonic() > deadline or self.ended:
                    raise RuntimeError(f"no log line with {text!r}")
                self.lock.wait(1.0)


def state_is(key, value):
    return lambda s: s.get(key) == value


# Default bindings pressed as a person does, each with what it must change: a reported
# state (camera mode, map overlay, hidden interface) or a log line. A binding whose
# press shows nothing fails the test. Each switch is pressed again to go back.
BOUND_KEYS = [
    ("F1", "ShowElevation", state_is("drawMode", "height"), None),
    ("F1", "ShowElevation again", state_is("drawMode", "normal"), None),
    ("F4", "ShowMetalMap", state_is("drawMode", "metal"), None),
    ("F4", "ShowMetalMap again", state_is("drawMode", "normal"), None),
    ("l", "togglelos", state_is("drawMode", "los"), None),
    ("l", "togglelos again", state_is("drawMode", "normal"), None),
    ("F5", "HideInterface", state_is("guiHidden", "true"), None),
    ("F5", "HideInterface again", state_is("guiHidden", "false"), None),
    ("Tab", "toggleoverview", state_is("camMode", "5"), None),
    ("Tab", "toggleoverview again", state_is("camMode", "2"), None),
    # the camera takes its command: the key's Any+F2 and Any+F3 bindings do not run too
    ("ctrl+F2", "viewta", lambda s: s.get("camMode") == "1" and s.get("drawMode") == "normal", None),
    ("ctrl+F3", "viewtarnel", lambda s: s.get("camMode") == "2" and s.get("drawMode") == "normal", None),
    ("Escape", "quitmessage", None, "Press Shift+esc to access the quit menu"),
    # without a sound device the silent sound system stays unmuted: its answer is logged all the same
    ("F6", "MuteSound", None, "Mute is "),
    ("F6", "MuteSound again", None, "Mute is "),
    ("Home", "increaseViewRadius", None, "GroundDetail"),
    ("alt+p", "debugpath", None, "path-debug rendering mode is enabled!"),
    ("alt+p", "debugpath again", None, "path-debug rendering mode is disabled!"),
    ("ctrl+t", "trackmode", None, "TrackMode: Average"),
    ("F12", "screenshot", None, "[CBitmap::Save] saved"),
]


def bound_keys(game, person):
    for key, action, test, text in BOUND_KEYS:
        after = len(game.lines)
        person.key(key)
        if test is not None:
            game.wait(f"{key} ({action}) to show", test, timeout=30)
        else:
            game.wait_line(text, after)
        print(f"  {key}: {action} did what it says", flush=True)


def armed_right_click(game, person):
    """A factory placed, armed again and a right click elsewhere: disarmed, the queue kept."""
    state = game.wait("the commander in view", lambda s: "commander" in s)
    person.click(point(state["commander"]))
    state = game.wait("the commander selected and the factory's button",
                      lambda s: s.get("selected") == "commander" and "factoryIcon" in s)
    person.click(point(state["factoryIcon"]))
    state = game.wait("the factory armed", lambda s: s.get("armed", "nil").startswith("-"))
    person.click(point(state["site"]))
    state = game.wait("the factory queued", lambda s: int(s.get("queue", 0)) >= 1 and s.get("armed") == "nil")
    queue = state["queue"]
    orders = len(game.orders)
    person.click(point(state["factoryIcon"]))
    state = game.wait("the factory armed again", lambda s: s.get("armed", "nil").startswith("-"))
    person.click(point(state["move"]), button=3)
    state = game.wait("the building disarmed", lambda s: s.get("armed") == "nil")
    time.sleep(2.0)
    state = dict(game.state)
    if state.get("queue") != queue or len(game.orders) != orders:
        raise RuntimeError(f"the right click changed the queue from {queue} to {state.get('queue')}, "
                           f"orders {game.orders[orders:]}")
    print(f"  the right click disarmed the factory; the commander's queue is {queue} as before", flush=True)


def at(fraction):
    """The window pixel of a point given as fractions of the view from the top left."""
    return int(fraction[0] * SIZE[0]), int(fraction[1] * SIZE[1])


def button(dialog, rect):
    """The middle of a dialog's button (its rectangle relative to the dialog, y up)."""
    return dialog[0] + (rect[0] + rect[2]) / 2.0, 1.0 - (dialog[1] + (rect[1] + rect[3]) / 2.0)


def click_button(game, person, where, tip):
    person.move(at(where))
    game.wait(f"the tooltip {tip}", lambda s: s.get("tip") == tip)
    person.click(at(where))


def closed(game, person, where, tip):
    """Moving the pointer a little shows another tooltip: the dialog is gone."""
    person.move((at(where)[0] + 2, at(where)[1]))
    game.wait(f"the dialog closed (no tooltip {tip})", lambda s: s.get("tip") != tip)


def share_dialog(game, person):
    """H opens the share dialog; "Apply" shares and leaves it open, "Cancel" closes it,
    and a new one's "Ok" shares and closes it."""
    dialog = (0.34, 0.18)
    apply_, cancel, ok = (button(dialog, r) for r in ((0.12, 0.02, 0.20, 0.06), (0.02, 0.02, 0.10, 0.06),
                                                         (0.22, 0.02, 0.30, 0.06)))
    person.key("h")
    click_button(game, person, apply_, "Shares_the_selected_stuff")
    time.sleep(1.0)
    person.move((at(apply_)[0] + 2, at(apply_)[1]))
    game.wait("the share dialog still open after Apply", lambda s: s.get("tip") == "Shares_the_selected_stuff")
    click_button(game, person, cancel, "Close_this_dialog_without_sharing")
    closed(game, person, cancel, "Close_this_dialog_without_sharing")
    person.key("h")
    click_button(game, person, ok, "Shares_the_selected_stuff_and_close_dialog")
    closed(game, person, ok, "Shares_the_selected_stuff_and_close_dialog")
    print("  the share dialog's Apply kept it open, its Cancel and Ok closed it", flush=True)


def quit_menu(game, person, data_dir):
    """Shift+Escape opens the quit menu; "Save" writes a save and closes it; "Cancel"
    closes it; "Quit To System" ends the game."""
    dialog = (0.34, 0.18)
    save, cancel, quit_system = (button(dialog, r) for r in ((0.02, 0.48, 0.30, 0.53), (0.02, 0.02, 0.30, 0.06),
                                                                (0.02, 0.06, 0.30, 0.10)))
    saves = os.path.join(data_dir, "Saves")
    person.key("shift+Escape")
    click_button(game, person, save, "Save_the_current_game_state_to_a_file_for_later_reload")
    closed(game, person, save, "Save_the_current_game_state_to_a_file_for_later_reload")
    deadline = time.monotonic() + 60
    while not (os.path.isdir(saves) and any(f.endswith(".qsf") for f in os.listdir(saves))):
        if time.monotonic() > deadline:
            raise RuntimeError("the quit menu's Save wrote no save")
        time.sleep(0.5)
    print(f"  the quit menu's Save wrote {sorted(os.listdir(saves))}", flush=True)
    person.key("shift+Escape")
    click_button(game, person, cancel, "Return_to_the_game")
    closed(game, person, cancel, "Return_to_the_game")
    print("  the quit menu's Cancel closed it", flush=True)
    person.key("shift+Escape")
    click_button(game, person, quit_system, "Return_to_system;_quit_the_game")


def play_through(game, done, data_dir):
    try:
        state = game.wait("the commander in view", lambda s: "commander" in s)
        person = inputs.Person()
        pan_keys(game, person)
        bound_keys(game, person)
        armed_right_click(game, person)
        share_dialog(game, person)
        quit_menu(game, person, data_dir)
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
        f.write(play.play_script(20261219, 0, inputs.GAME))
    settings = demo.write_settings(data_dir, "play-settings.cfg", {
        "XResolutionWindowed": SIZE[0], "YResolutionWindowed": SIZE[1],
        "CamTarnelScrollSpeed": SCROLL_SPEED,
        # the pointer rests in the view's middle; no edge scrolling moves the camera meanwhile
        "WindowedEdgeMove": 0})

    game = LoggingGame()
    done = threading.Event()
    done.error = "not started"
    person = threading.Thread(target=play_through, args=(game, done, data_dir), daemon=True)
    person.start()
    # The program must end on its own, from the quit menu; a person who failed closes it.
    match = demo.run_engine(args.engine, data_dir, settings, script, ["--window"], False, window=True,
                            signal_when=lambda line, run: game.take(line) or
                            (__import__("signal").SIGINT if done.is_set() and done.error else None))
    with game.lock:
        game.ended = True
        game.lock.notify_all()
    person.join(timeout=30)
    if match.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return 1
    if done.error:
        print(f"the person could not play: {done.error}")
        return 1
    if match.exit_code != 0 or match.replay is None or match.signalled is not None:
        print(f"Quit To System ended the program with exit status {match.exit_code}, replay {match.replay}")
        return 1
    print(f"Quit To System ended the program with exit status 0 after {demo.game_time(match.last_frame)} "
          f"of game time; replay {match.replay}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
