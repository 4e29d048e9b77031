#!/usr/bin/env python3
"""Plays the demo as a person does in `run.sh --play` (scripts/play.py), through
real input events: xdotool moves the mouse, clicks and presses keys in the
window of a virtual display. The game is the demo with an interface that logs
where things are on the screen (test/data/games/demoinput.qdd). The person
selects the commander with a click, picks the factory from the command menu
and places it; once it stands, selects it and queues three raiders with three
clicks on their button; box-selects the three raiders, orders them to move with
a right click and to attack a point of the ground with the attack key and a
left click. Then the program is closed as a person closes it, and must have
logged exactly those orders and the factory finished. Its replay, played back
by the windowed program, must reproduce every checksum line of the match and
give the same orders to the same units in the same frames.

    play-input.py --engine PROGRAM --data-dir DIR

Run it under a display (xvfb-run).
"""
import argparse
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")
GAME_ARCHIVE = os.path.join(HERE, "..", "data", "games", "demoinput.qdd")
GAME = "Demo Input Test v1"


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(SCRIPTS, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


demo = load("demo_match", "demo-match.py")
play = load("play", "play.py")

SIZE = (960, 720)
# Over Verdant's start, looking towards the enemy: focus x and z, distance, pitch
# and heading of the default camera; the commander, the factory site and both
# order points are in view, clear of the panels.
CAMERA = "800 860 1000 2.3 0"
RAIDERS = 3
STATE = re.compile(r"\[DemoInput\] frame=(\d+) (.*)")
ORDER = re.compile(r"\[DemoInput\] order (frame=\d+ unit=\d+ kind=\w+ cmd=-?\d+ queued=\d params=[-\d,]*)")
CMD_MOVE, CMD_ATTACK = 10, 20
# A playback that has reached the recording's end waits there for whoever closes
# it: once it has logged the recording's last line it is ended, and after this
# many seconds at the latest.
REPLAY_GIVE_UP = 120.0
# How far, on the map, an order's point may be from where the person clicked.
NEAR = 24.0
# The longest any step may wait for the game: a factory takes some 20 s of game
# time to build, and the instrumented build runs slower than real time.
STEP_TIMEOUT = 240.0


class Game:
    """What the interface last said, and every order it logged."""

    def __init__(self):
        self.lock = threading.Condition()
        self.state = {}
        self.orders = []
        self.ended = False

    def take(self, line):
        with self.lock:
            if m := ORDER.search(line):
                self.orders.append(m.group(1))
            elif m := STATE.search(line):
                self.state = {"frame": m.group(1)}
                for part in m.group(2).split():
                    key, _, value = part.partition("=")
                    self.state[key] = value
            else:
                return
            self.lock.notify_all()

    def wait(self, what, test, timeout=None):
        """The state once test(state) holds; an exception after the time-out."""
        deadline = time.monotonic() + (timeout or STEP_TIMEOUT)
        with self.lock:
            while not test(self.state):
                left = deadline - time.monotonic()
                if left <= 0 or self.ended:
                    raise RuntimeError(f"waited in vain for {what}; the interface last said {self.state}")
                self.lock.wait(min(left, 1.0))
            return dict(self.state)


# How far the selection box reaches beyond the units it is drawn around, in
# pixels, and the least it may (close to the factory or the commander); the
# command menu's right edge (a press on the menu draws no box).
MARGIN = 14
MIN_MARGIN = 5
MENU_RIGHT = int(0.15 * SIZE[0])
BOX_ATTEMPTS = 5


def point(text):
    x, y = text.split(",")[:2]
    return int(x), int(y)


class Person:
    """The mouse and keyboard of the program's window, in the display env names (this
    program's own by default), where the program's window is the last one shown."""

    def __init__(self, env=None):
        self.env = env
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "."],
                               stdout=subprocess.PIPE, text=True, check=True, timeout=60, env=env)
        self.window = found.stdout.split()[-1]

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=30, env=self.env)

    def move(self, at):
        self.xdo("mousemove", "--window", self.window, at[0], at[1])
        time.sleep(0.2)

    def click(self, at, button=1):
        self.move(at)
        self.xdo("click", button)
        time.sleep(0.3)

    def drag(self, start, end):
        self.move(start)
        self.xdo("mousedown", 1)
        for i in range(1, 6):
            self.move((start[0] + (end[0] - start[0]) * i // 5, start[1] + (end[1] - start[1]) * i // 5))
        self.xdo("mouseup", 1)
        time.sleep(0.3)

    def key(self, name):
        self.xdo("key", "--window", self.window, name)
        time.sleep(0.2)


def selection_box(state):
    """The corners of a box round the raiders that holds neither the factory's nor the
    commander's middle and starts right of the menu, or None while there is none: it
    reaches MARGIN beyond them, less on a side where one of those lies close."""
    x0, y0, x1, y1 = (int(v) for v in state["box"].split(","))
    if x0 - MIN_MARGIN <= MENU_RIGHT:
        return None
    grow = {"left": MARGIN, "top": MARGIN, "right": MARGIN, "bottom": MARGIN}
    for other in ("factory", "commander"):
        if other not in state:
            continue
        px, py = point(state[other])
        apart = {"left": x0 - px, "top": y0 - py, "right": px - x1, "bottom": py - y1}
        side = max(apart, key=apart.get)
        if apart[side] < MIN_MARGIN:
            return None
        grow[side] = min(grow[side], apart[side] - 2)
    return (x0 - grow["left"], y0 - grow["top"]), (x1 + grow["right"], y1 + grow["bottom"])


def single_boxes(state):
    """A box round each raider on its own, holding neither the factory's nor the
    commander's middle and right of the menu, or None while one has no room: for
    raiders that stand round one of those, where no box round them all leaves it out."""
    others = [point(state[other]) for other in ("factory", "commander") if other in state]
    boxes = []
    for each in state.get("each", "").split(";"):
        x, y = point(each)
        # half the side of a square round it that leaves every other middle out by 2
        room = min([max(abs(x - ox), abs(y - oy)) - 2 for ox, oy in others] + [MARGIN])
        if room < MIN_MARGIN or x - room <= MENU_RIGHT:
            return None
        boxes.append(((x - room, y - room), (x + room, y + room)))
    return boxes


def drag_box(person, state, corners):
    # from the corner further from the factory: a press on its walls would take it
    fx, fy = point(state["factory"])
    person.drag(*sorted(corners, key=lambda c: (c[0] - fx) ** 2 + (c[1] - fy) ** 2, reverse=True))


def box_select(game, person):
    """Draws the box round the raiders once they stand clear of the rest, until it
    selects them (a person tries again when a box caught nothing); the state then.
    Where no box round them all leaves out the factory or the commander, one box
    round each, the later ones with Shift held, which adds to the selection."""
    wanted = "+".join(["raider"] * RAIDERS)
    for attempt in range(BOX_ATTEMPTS):
        # They leave the factory's yard and spread out before it.
        state = game.wait(f"{RAIDERS} raiders out, clear of the factory, the commander and the menu",
                          lambda s: s.get("raiders") == str(RAIDERS) and
                          (selection_box(s) is not None or single_boxes(s) is not None))
        if (box := selection_box(state)) is not None:
            drag_box(person, state, box)
        else:
            first, *rest = single_boxes(state)
            drag_box(person, state, first)
            person.xdo("keydown", "Shift_L")
            try:
                for box in rest:
                    drag_box(person, state, box)
            finally:
                person.xdo("keyup", "Shift_L")
        try:
            return game.wait("the raiders selected", lambda s: s.get("selected") == wanted, timeout=5.0)
        except RuntimeError as e:
            print(f"  box {attempt + 1} missed: {e}", flush=True)
    raise RuntimeError(f"{BOX_ATTEMPTS} boxes selected no raiders")


# How near, in pixels, a unit may stand to the move point before a right click there
# would be an order about that unit instead.
CLEAR = 20


def order_move(person, state):
    """A right click on the move point; where a raider stands on it (a factory may have
    led one there), the move command from its key and a left click, as a person does."""
    mx, my = point(state["move"])
    near = [p for p in state.get("each", "").split(";") if p and
            (point(p)[0] - mx) ** 2 + (point(p)[1] - my) ** 2 < CLEAR ** 2]
    if near:
        person.key("m")
        person.click((mx, my))
    else:
        person.click((mx, my), button=3)


def play_through(game, done, env=None):
    """The person's part; done.set() when it is over, with what went wrong in done.error."""
    try:
        state = game.wait("the commander in view", lambda s: "commander" in s)
        person = Person(env)
        person.click(point(state["commander"]))
        state = game.wait("the commander selected and the factory's button",
                          lambda s: s.get("selected") == "commander" and "factoryIcon" in s)
        person.click(point(state["factoryIcon"]))
        state = game.wait("the factory armed", lambda s: s.get("armed", "nil").startswith("-"))
        person.click(point(state["site"]))
        state = game.wait("the factory finished", lambda s: float(s.get("built", 0)) >= 1.0)
        person.click(point(state["factory"]))
        state = game.wait("the factory selected and the raider's button",
                          lambda s: s.get("selected") == "factory" and "raiderIcon" in s)
        for _ in range(RAIDERS):
            person.click(point(state["raiderIcon"]))
        state = box_select(game, person)
        order_move(person, state)
        person.key("a")
        person.click(point(state["attack"]))
        game.wait("the raiders' orders", lambda s: len(given(game.orders)) >= 1 + RAIDERS + 2 * RAIDERS)
        game.points = state
        done.error = None
    except Exception as e:  # reported by the main thread
        done.error = str(e)
    done.set()


def parse(order):
    return dict(part.split("=", 1) for part in order.split())


def given(orders):
    """The orders a person gave: a factory leads each new unit out of its yard with
    queued moves in the frame the unit is finished, and the person queues none."""
    return [p for p in (parse(o) for o in orders) if p["queued"] == "0"]


def check_orders(orders, points):
    """What is wrong with the logged orders, or None: the factory on its site, three
    raiders from it, then a move and an attack to the points for each of three raiders."""
    parsed = given(orders)
    kinds = [(p["kind"], "build" if int(p["cmd"]) < 0 else int(p["cmd"])) for p in parsed]
    expected = ([("commander", "build")] + [("factory", "build")] * RAIDERS + [("raider", CMD_MOVE)] * RAIDERS
                + [("raider", CMD_ATTACK)] * RAIDERS)
    if kinds != expected:
        return f"orders {kinds}, expected {expected}"
    raiders = [p["unit"] for p in parsed[1 + RAIDERS:]]
    if len(set(raiders[:RAIDERS])) != RAIDERS or set(raiders[:RAIDERS]) != set(raiders[RAIDERS:]):
        return f"the move and attack orders went to {raiders}, not to each of three raiders once"
    if len({p["cmd"] for p in parsed[1:1 + RAIDERS]}) != 1:
        return "the factory was given more than one kind of unit"
    # Where each went, on the map: a build snaps to the building grid.
    for p, name in [(parsed[0], "site")] + [(q, "move") for q in parsed[1 + RAIDERS:1 + 2 * RAIDERS]] + \
            [(q, "attack") for q in parsed[1 + 2 * RAIDERS:]]:
        values = [float(v) for v in p["params"].split(",")]
        wx, wz = (float(v) for v in points[name + "At"].split(","))
        if len(values) < 3 or abs(values[0] - wx) > NEAR or abs(values[2] - wz) > NEAR:
            return f"the {name} order went to {p['params']}, not near {wx:.0f}, {wz:.0f}"
    return None


def play_beside(engine, data_dir, settings, script, game, person_part, *person_args, replay=False,
                close_when=lambda done: done.is_set(), **run_args):
    """The windowed program run with a person's part on a thread of its own, called with the
    game, an event it sets once done (its `error` says why it could not play, None if it
    did) and person_args. The program is closed by SIGINT, as play.py's Ctrl+C closes it,
    once close_when(done) holds. Returns the match and the event."""
    done = threading.Event()
    done.error = "not started"
    person = threading.Thread(target=person_part, args=(game, done, *person_args), daemon=True)
    person.start()

    def each_line(line, run):
        game.take(line)
        return signal.SIGINT if close_when(done) else None
    match = demo.run_engine(engine, data_dir, settings, script, ["--window"], replay, window=True,
                            signal_when=each_line, **run_args)
    with game.lock:
        game.ended = True
        game.lock.notify_all()
    person.join(timeout=30)
    return match, done


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(os.path.join(data_dir, "games"))
    shutil.copytree(GAME_ARCHIVE, os.path.join(data_dir, "games", os.path.basename(GAME_ARCHIVE)))
    script = os.path.join(data_dir, "play-script.txt")
    with open(script, "w") as f:
        f.write(play.play_script(20261219, 0, GAME))
    settings = demo.write_settings(data_dir, "play-settings.cfg", {
        "XResolutionWindowed": SIZE[0], "YResolutionWindowed": SIZE[1], "DemoCamera": CAMERA,
        # no edge scrolling: the camera stays where the interface holds it anyway
        "WindowedEdgeMove": 0})

    game = Game()
    match, done = play_beside(args.engine, data_dir, settings, script, game, play_through)
    if match.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return 1
    if done.error:
        print(f"the person could not play: {done.error}")
        return 1
    # closed by SIGINT before any game over: an orderly stop that says so by its status
    if match.exit_code != demo.interrupted_exit(signal.SIGINT) or match.replay is None:
        print(f"the match ended with exit status {match.exit_code}, replay {match.replay}")
        return 1
    print(f"played {demo.game_time(match.last_frame)} of game time; the orders given:")
    for order in game.orders:
        print("  " + order)
    if trouble := check_orders(game.orders, game.points):
        print(trouble)
        return 1

    # The replay, drawn with the same interface: the same orders in the same frames.
    playback = Game()
    autohost = demo.SpeedingAutohost()
    try:
        replay_settings = demo.write_settings(data_dir, "replay-settings.cfg", {
            "XResolutionWindowed": SIZE[0], "YResolutionWindowed": SIZE[1],
            "AutohostIP": "127.0.0.1", "AutohostPort": autohost.port})
        # The replay ends where the match's recording did, as the match was closed:
        # it is stopped once it has given every order and logged every checksum line
        # up to the last, that of the recording's last frame, or given up.
        wanted = match.checksums
        replay = demo.run_engine(args.engine, data_dir, replay_settings, match.replay, ["--only-local", "--window"],
                                 False, window=True, close_after=0,
                                 signal_when=lambda line, run: playback.take(line),
                                 stop_when=lambda run: len(playback.orders) >= len(game.orders) and
                                 run.last_frame is not None and run.last_frame >= max(wanted),
                                 give_up_after=REPLAY_GIVE_UP)
    finally:
        autohost.close()
    differs = demo.first_difference(match.checksums, replay.checksums)
    missing = sorted(set(wanted) - set(replay.checksums))
    if differs is not None or missing:
        print(f"the replay differs at frame {differs} or lacks the checksum lines of frames {missing}")
        return 1
    if playback.orders != game.orders:
        print("the replay's orders differ:")
        for order in playback.orders:
            print("  " + order)
        return 1
    print(f"replay verified: {len(wanted)} checksum lines, the same {len(game.orders)} orders")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
