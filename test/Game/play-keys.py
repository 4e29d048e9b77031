#!/usr/bin/env python3
"""Plays the demo through real input, as play-input.py does, to check what the keys and
the game's own dialogs do: the arrow keys held for a while move the camera's focus by
the distance the orbiting camera gives for the time the program saw them held (it
reports each key's press and release on its own clock); every action of the key
bindings the program holds (its interface writes them out) is pressed through one of
its keys and changes what it says (camera mode, position and turn, map overlay, hidden
interface, selection, armed command, game speed, pause and single step, input line and
the chat lines its edits send, interface opacity, the mouse's scroll mode, map labels,
log lines), an action without a row failing; a left click on the minimap moves the
camera there; the actions no key runs are typed into the
input line and answer or change what the interface says; a right click with a building armed cancels it and leaves the builder's queue
as it was; the share dialog's "Apply" leaves it open and its "Cancel" and "Ok" close it;
the quit menu's "Save" writes a save, its "Cancel" closes it and its "Quit To System"
ends the program with exit status 0 and a replay named after the map. A second run
orders the commander to the map's middle by a right click on the minimap's, then
blows it up: the game is lost, and the end-game window's "Team stats" and
"Player stats" switch its page and its "Exit" ends the program with status 0 and a replay.

    play-keys.py --engine PROGRAM --data-dir DIR

Run it under a display (xvfb-run).
"""
import argparse
import importlib.util
import math
import os
import re
import shutil
import subprocess
import sys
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
# The camera goes by the time the program saw the key held, which the interface reports
# from the same pass over the input as the key's action; what is left is rounding.
SLACK = 0.05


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


def hold_key(game, person, key, seconds):
    """Holds the key for at least `seconds` of the program's time: the hold starts once
    the program has seen the press, for a program that draws a frame a second takes
    its input a second late. How long the program saw it held, in seconds."""
    after = len(game.lines)
    person.xdo("keydown", key)
    code, pressed = game.key_time("press", None, after)
    time.sleep(seconds)
    person.xdo("keyup", key)
    _, released = game.key_time("release", code, after)
    return (released - pressed) / 1000.0


def pan_keys(game, person):
    """Each arrow key held for HOLD seconds: how far the focus went, against the Part's
    figure for the time the program saw it held."""
    state = settled(game, "the camera reported", lambda s: "cam" in s and "dist" in s)
    person.move((SIZE[0] // 2, SIZE[1] // 2))
    moves = {}
    for key in ("Right", "Left", "Up", "Down"):
        before = settled(game, "the camera at rest", lambda s: "cam" in s)
        held = hold_key(game, person, key, HOLD)
        after = settled(game, "the camera at rest", lambda s: "cam" in s)
        (x0, z0), (x1, z1) = cam(before), cam(after)
        moved = math.hypot(x1 - x0, z1 - z0)
        wanted = expected_pan(before, held)
        print(f"  {key}: held {held:.2f} s, the focus moved {moved:.0f} (expected {wanted:.0f}) "
              f"from {x0:.0f},{z0:.0f}", flush=True)
        if held < HOLD - 0.05:
            raise RuntimeError(f"{key} held {HOLD} s after its press was seen was seen held {held:.2f} s")
        if held > 3.0 * HOLD:
            raise RuntimeError(f"{key} held {HOLD} s was seen held {held:.2f} s: the program stood still meanwhile")
        if not (1.0 - SLACK) * wanted <= moved <= (1.0 + SLACK) * wanted:
            raise RuntimeError(f"{key} held {held:.2f} s moved the camera {moved:.0f}, not about {wanted:.0f}")
        moves[key] = (x1 - x0, z1 - z0)
    for a, b in (("Right", "Left"), ("Up", "Down")):
        dot = moves[a][0] * moves[b][0] + moves[a][1] * moves[b][1]
        if dot >= 0:
            raise RuntimeError(f"{a} and {b} moved the camera the same way: {moves[a]}, {moves[b]}")
    across = moves["Right"][0] * moves["Up"][0] + moves["Right"][1] * moves["Up"][1]
    if abs(across) > 0.3 * math.hypot(*moves["Right"]) * math.hypot(*moves["Up"]):
        raise RuntimeError(f"Right and Up are not at right angles: {moves['Right']}, {moves['Up']}")


class Typist(inputs.Person):
    """A person who also types text into the window."""

    def xdo(self, *args):
        # the display answers late while the program that draws on it stands still
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=MOST_STILL, env=self.env)

    def key(self, name):
        """The key, or the keys of a blank-separated sequence pressed in one go."""
        self.xdo("key", "--window", self.window, *name.split())
        time.sleep(0.2)

    def type(self, text):
        self.xdo("type", "--window", self.window, "--delay", "120", text)
        time.sleep(0.2)


# A wait counts only the time the program showed it was drawing (its interface writes a
# line each second of its own clock): a frame that stands still for a minute on a
# software renderer is no answer not given. A wait still ends after this much more.
STILL = 2.0
MOST_STILL = 300.0


class LoggingGame(inputs.Game):
    """The interface's reports, and every line of the log."""

    def __init__(self):
        super().__init__()
        self.lines = []
        self.tick = time.monotonic()

    def take(self, line):
        with self.lock:
            self.lines.append(line)
            if "[DemoInputTick]" in line:
                self.tick = time.monotonic()
            self.lock.notify_all()
        super().take(line)

    def waiting(self, what, found, timeout):
        """found()'s answer once it is not None, looked for under the lock; an exception
        once the program has been seen alive for `timeout` seconds without it."""
        left, last = timeout, time.monotonic()
        give_up = last + timeout + MOST_STILL
        with self.lock:
            while True:
                answer = found()
                if answer is not None:
                    return answer
                now = time.monotonic()
                if now - self.tick < STILL:
                    left -= now - last
                last = now
                if left <= 0 or now > give_up or self.ended:
                    raise RuntimeError(what())
                self.lock.wait(0.5)

    def wait(self, what, test, timeout=None):
        """The state once test(state) holds; an exception after the time-out."""
        return self.waiting(lambda: f"waited in vain for {what}; the interface last said {self.state}",
                            lambda: dict(self.state) if test(self.state) else None, timeout or inputs.STEP_TIMEOUT)

    def key_time(self, what, code, after):
        """The key code and the program's time in milliseconds of the first press or release
        of the key (any key where code is None) from line `after` on."""
        line = self.wait_line(f"[DemoInputKey] {what} " + ("" if code is None else f"{code} "), after,
                              inputs.STEP_TIMEOUT)
        words = line.split("[DemoInputKey] ")[1].split()
        return int(words[1]), float(words[2].split("=")[1])

    def wait_line(self, text, after, timeout=60):
        """The first line from `after` on that holds the text (or matches the pattern); an
        exception after the time-out."""
        found = (lambda line: text.search(line.rstrip("\n"))) if isinstance(text, re.Pattern) else \
            (lambda line: text in line)
        return self.waiting(lambda: f"no log line with {text!r}",
                            lambda: next((line for line in self.lines[after:] if found(line)), None), timeout)


def state_is(key, value):
    return lambda s: s.get(key) == value


BINDING = re.compile(r"\[DemoInputBinding\] (\S+) (.*)")

# The program's key names as xdotool's keysyms; the rest (letters, digits) stand as
# they are.
KEYSYMS = {
    "esc": "Escape", "escape": "Escape", "tab": "Tab", "enter": "Return", "backspace": "BackSpace",
    "delete": "Delete", "insert": "Insert", "home": "Home", "end": "End", "pageup": "Prior",
    "pagedown": "Next", "up": "Up", "down": "Down", "left": "Left", "right": "Right", "pause": "Pause",
    ",": "comma", ".": "period", "[": "bracketleft", "]": "bracketright", "=": "equal", "+": "plus",
    "-": "minus", "`": "grave", "\\": "backslash", "~": "asciitilde", "^": "asciicircum",
    "numpad+": "KP_Add", "numpad-": "KP_Subtract", "ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L",
}
MODIFIERS = {"ctrl": "ctrl", "shift": "shift", "alt": "alt", "meta": "super"}
MODIFIER_KEYS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "grave": "grave",
                 "ctrl+alt": "Control_L+Alt_L"}


def keysym(bound):
    """xdotool's name of a binding's key, or None for a chain of presses or a key it has no name for."""
    if "," in bound.replace("+,", "+comma").lstrip(","):
        return None
    # the key is what follows the last "+" that is not the key itself ("Alt++", "numpad+")
    cut = bound.rfind("+", 0, len(bound) - 1)
    key = bound[cut + 1:]
    mods = [m.lower() for m in bound[:max(cut, 0)].split("+") if m and m.lower() != "any"]
    if any(m not in MODIFIERS for m in mods):
        return None
    lower = key.lower()
    if lower in KEYSYMS:
        name = KEYSYMS[lower]
    elif len(lower) >= 2 and lower[0] == "f" and lower[1:].isdigit():
        name = "F" + lower[1:]
    elif len(key) == 1 and key.isascii() and key.isalnum():
        name = lower
    else:
        return None
    return "+".join([MODIFIERS[m] for m in mods] + [name])


def read_bindings(game):
    """The program's bindings as it reported them: (key, action line) in its order."""
    game.wait_line("[DemoInputBinding] end", 0)
    with game.lock:
        lines = list(game.lines)
    bindings = []
    for line in lines:
        if m := BINDING.search(line):
            bindings.append((m.group(1), m.group(2).strip()))
        if "[DemoInputBinding] end" in line:
            break
    return bindings


def state_is(key, value):
    return lambda before, s: s.get(key) == value


def changed(key):
    return lambda before, s: key in s and s.get(key) != before.get(key)


def number(key, compare):
    return lambda before, s: key in s and key in before and compare(float(s[key]), float(before[key]))


def near_middle(*what):
    """One of the units' screen points within a few pixels of the view's middle: the camera
    follows it (the tracker follows one of the selected units)."""
    def test(before, s):
        for unit in what:
            if unit in s:
                x, y = point(s[unit])
                # the camera looks at the ground under the unit's middle: close up, the
                # middle itself shows well above the view's
                if abs(x - SIZE[0] / 2) < 80 and abs(y - SIZE[1] / 2) < 0.35 * SIZE[1]:
                    return True
        return False
    return test


def zoom_out_to(game, person, dist):
    """The camera raised in short holds of its zoom key until it is at least `dist` away:
    the zoom in that follows the zoom out goes further than the zoom out came from."""
    for _ in range(20):
        state = settled(game, "the camera at rest", lambda s: "dist" in s)
        if float(state["dist"]) >= dist:
            return
        hold_key(game, person, "Prior", 0.2)
    raise RuntimeError(f"the camera did not go back up to {dist}: {game.state.get('dist')}")


def select_commander(game, person):
    """The commander alone selected, clicked as a person would: again where a click
    missed it (it walks, and a slow program shows where it was a while ago)."""
    for _ in range(3):
        state = game.wait("the commander in view", lambda s: "commander" in s)
        if state.get("selected") == "commander":
            return
        for _ in range(5):
            # out of the view or under the command menu: the camera goes up a little, as
            # a person would do to find it
            x, y = point(state["commander"])
            if inputs.MENU_RIGHT + 10 < x < SIZE[0] - 10 and 10 < y < SIZE[1] - 10:
                break
            hold_key(game, person, "Prior", 0.3)
            time.sleep(1.0)
            state = game.wait("the commander", lambda s: "commander" in s)
        person.click(point(state["commander"]))
        try:
            game.wait("the commander selected", lambda s: s.get("selected") == "commander", timeout=15)
            return
        except RuntimeError as e:
            print(f"  a click missed the commander: {e}", flush=True)
    game.wait("the commander selected", lambda s: s.get("selected") == "commander", timeout=1)


def arm_factory(game, person):
    """The commander selected and its factory armed: what the build facing and spacing act on."""
    select_commander(game, person)
    state = game.wait("the factory's button", lambda s: "factoryIcon" in s)
    person.click(point(state["factoryIcon"]))
    game.wait("the factory armed", lambda s: s.get("armed", "nil").startswith("-"))


def paused_still(game, person):
    """The paused game's frame the same for two seconds: a frame under way when the pause came is in."""
    while True:
        frame = game.wait("the game paused", lambda s: "pausedAt" in s)["pausedAt"]
        time.sleep(2.0)
        if game.state.get("pausedAt") == frame:
            return


def disarm(game, person):
    """No command armed: Escape cancels one."""
    for _ in range(3):
        if game.state.get("armed", "nil") == "nil":
            return
        person.key("Escape")
        time.sleep(1.0)
    game.wait("no command armed", lambda s: s.get("armed") == "nil", timeout=10)


# The command ids the demo's commander arms or is given (the engine's own numbers).
CMD = {"stop": 0, "wait": 5, "move": 10, "patrol": 15, "fight": 16, "attack": 20, "areaattack": 21,
       "guard": 25, "repair": 40, "reclaim": 90, "manualfire": 105, "selfd": 65}


def armed(name):
    return state_is("armed", str(CMD[name]))


def given(name):
    return state_is("lastCmd", str(CMD[name]))


# The bound actions in the order they are pressed, each with what it must change: a
# reported state (a test of the state before and after) or a log line. Each switch is
# pressed again to go back. A row may name the key to press (one of the action's
# bindings, or the key with its modifiers where the action is a modifier of others),
# a set-up to run first and how long the key is held.
class Row:
    def __init__(self, action, check, key=None, setup=None, hold=None, label=None, modifier=None, then=()):
        self.action, self.check, self.key, self.setup, self.hold = action, check, key, setup, hold
        self.label = label or action
        # text typed and keys pressed after the key: an edit of the input line is seen once it is sent
        self.then = then
        # a modifier action's key, held around the held key it modifies
        self.modifier = modifier


def pointer_over(what):
    """The pointer over a point the interface reports (a unit's middle, the clear ground)."""
    def setup(game, person):
        person.move(point(game.wait(f"the {what}'s place", lambda s: what in s)[what]))
    return setup


def pointer_in_middle(game, person):
    person.move((SIZE[0] // 2, SIZE[1] // 2))


def said(text):
    """The player's chat line is exactly this text."""
    return re.compile(r"<" + re.escape(play.PLAYER) + r"> " + text + r"$")


def typed(text, *keys):
    """The input line opened, the text typed and the keys pressed: what an edit key acts on."""
    def setup(game, person):
        person.key("Return")
        game.wait("the input line open", lambda s: s.get("writing") == "true", timeout=30)
        if text:
            person.type(text)
        for key in keys:
            person.key(key)
    return setup


def sent(*texts, keys=()):
    """Lines typed and sent, for the input line's history; the line open again, empty,
    and the keys pressed in it."""
    def setup(game, person):
        for text in texts:
            typed(text)(game, person)
            after = len(game.lines)
            person.key("Return")
            game.wait_line(said(text), after)
            game.wait("the input line closed", lambda s: s.get("writing") == "false", timeout=30)
        typed("", *keys)(game, person)
    return setup


def pans(factor):
    """The focus went the orbiting camera's distance for the time held, times factor."""
    def test(before, s):
        if "cam" not in s:
            return False
        (x0, z0), (x1, z1) = cam(before), cam(s)
        wanted = factor * expected_pan(before, before["held"])
        # the focus is reported in whole units: a short pan's rounding is more than its slack
        return abs(math.hypot(x1 - x0, z1 - z0) - wanted) <= SLACK * wanted + 1.5
    return test


def turns(key):
    """The camera turned (its pitch rx or heading ry) and its focus stayed."""
    def test(before, s):
        if key not in s or "cam" not in s:
            return False
        (x0, z0), (x1, z1) = cam(before), cam(s)
        return abs(float(s[key]) - float(before[key])) > 0.05 and math.hypot(x1 - x0, z1 - z0) < 2.0
    return test


def over_the_map(before, s):
    """The whole map's view: the focus a little south of the map's middle (the demo map is 4096 square)."""
    return "cam" in s and math.hypot(cam(s)[0] - 2048.0, cam(s)[1] - 2252.8) < 20.0 and \
        float(s["dist"]) > 2.0 * float(before["dist"])


ROWS = [
    Row("moveup", changed("dist"), hold=1.0),
    Row("movedown", changed("dist"), hold=1.0),
    # the view over the base again, from about as far as it started
    Row("togglelos", state_is("drawMode", "los"), key="l", setup=lambda game, person: zoom_out_to(game, person, 600)),
    Row("togglelos", state_is("drawMode", "normal"), key="l", label="togglelos again"),
    Row("showelevation", state_is("drawMode", "height")),
    Row("showelevation", state_is("drawMode", "normal"), label="showelevation again"),
    Row("showmetalmap", state_is("drawMode", "metal")),
    Row("showmetalmap", state_is("drawMode", "normal"), label="showmetalmap again"),
    Row("showpathtraversability", state_is("drawMode", "pathTraversability")),
    Row("showpathtraversability", state_is("drawMode", "normal"), label="showpathtraversability again"),
    Row("hideinterface", state_is("guiHidden", "true")),
    Row("hideinterface", state_is("guiHidden", "false"), label="hideinterface again"),
    Row("toggleoverview", state_is("camMode", "5"), key="Tab"),
    Row("toggleoverview", state_is("camMode", "2"), key="Tab", label="toggleoverview again"),
    # the camera takes its command: the key's Any+F2 and Any+F3 bindings do not run too
    Row("viewta", lambda b, s: s.get("camMode") == "1" and s.get("drawMode") == "normal"),
    Row("viewrot", state_is("camMode", "3")),
    Row("viewfree", state_is("camMode", "4")),
    Row("viewfps", state_is("camMode", "0")),
    Row("viewtarnel", lambda b, s: s.get("camMode") == "2" and s.get("drawMode") == "normal"),
    Row("togglecammode", lambda b, s: s.get("camMode") not in (None, "2")),
    # Shift let go before Backspace releases plain Backspace, the scroll mode's key: the
    # pointer stays free
    Row("viewtarnel", lambda b, s: s.get("camMode") == "2" and s.get("scrollMode") == "false",
        label="viewtarnel back"),
    Row("quitmessage", "Press Shift+esc to access the quit menu"),
    # without a sound device the silent sound system stays unmuted: its answer is logged all the same
    Row("mutesound", "Mute is "),
    Row("mutesound", "Mute is ", label="mutesound again"),
    Row("increaseviewradius", "GroundDetail", key="Home"),
    Row("decreaseviewradius", "GroundDetail", key="End"),
    Row("debugpath", "path-debug rendering mode is enabled!"),
    Row("debugpath", "path-debug rendering mode is disabled!", label="debugpath again"),
    Row("pause", state_is("paused", "true")),
    Row("singlestep", number("pausedAt", lambda a, b: a == b + 1), setup=paused_still),
    Row("pause", state_is("paused", "false"), label="pause again"),
    # the program's one video writer does nothing, and says so
    Row("createvideo", "Video capturing is disabled!"),
    Row("speedup", number("speed", lambda a, b: a > b), key="alt+equal"),
    Row("slowdown", number("speed", lambda a, b: a < b), key="alt+minus"),
    Row("decguiopacity", number("opacity", lambda a, b: a < b)),
    Row("incguiopacity", number("opacity", lambda a, b: a > b)),
    Row("lastmsgpos", changed("cam")),
    Row("select", lambda b, s: "commander" in s.get("selected", "").split("+"), key="ctrl+a", label="select all"),
    # the camera comes back to the base and follows the commander or the factory from here on
    Row("track", near_middle("commander", "factory")),
    Row("trackmode", "TrackMode: "),
    # a double click with the drawing key held asks the label of a point there
    Row("drawinmap", state_is("writing", "true"), key="doubleclick:factory", modifier="grave"),
    Row("edit_escape", state_is("writing", "false"), key="Escape", label="edit_escape of the point's label"),
    # the drawing key twice in a row asks a label at the pointer: both presses in one go, for
    # a slow program's frame may outlast the chain's time between two presses
    Row("drawlabel", state_is("writing", "true"), key="grave grave", setup=pointer_over("factory")),
    Row("edit_escape", state_is("writing", "false"), key="Escape", label="edit_escape of the label"),
    # the game-information window in the middle of the view, under the pointer: its tooltip
    Row("gameinfo", state_is("tip", "Game_Information"), setup=pointer_in_middle),
    Row("gameinfo", lambda b, s: s.get("tip") != "Game_Information", label="gameinfo again"),
    # the mouse scrolls the view, its pointer held in the middle, until the key again; a
    # tap of the emulated middle button does the same
    Row("mousestate", state_is("scrollMode", "true"), key="BackSpace"),
    Row("mousestate", state_is("scrollMode", "false"), key="BackSpace", label="mousestate again"),
    Row("mouse2", state_is("scrollMode", "true")),
    Row("mouse2", state_is("scrollMode", "false"), label="mouse2 again"),
    Row("buildfacing", changed("facing"), key="bracketleft", setup=arm_factory),
    Row("buildfacing", changed("facing"), key="bracketright", label="buildfacing dec"),
    Row("buildspacing", changed("spacing"), key="z"),
    Row("buildspacing", changed("spacing"), key="x", label="buildspacing dec"),
    Row("attack", armed("attack"), setup=select_commander),
    Row("move", armed("move")),
    Row("fight", armed("fight")),
    Row("patrol", armed("patrol")),
    Row("guard", armed("guard")),
    Row("repair", armed("repair")),
    Row("reclaim", armed("reclaim")),
    # the commander waits, and stops: its queue empty again for what follows
    Row("wait", given("wait"), setup=disarm),
    Row("stop", given("stop")),
    Row("nextmenu", changed("page"), setup=select_commander),
    Row("prevmenu", changed("page")),
] + [Row(f"group{n}", state_is("group", str(n)), key=f"ctrl+{n}", setup=select_commander) for n in range(10)] + [
    Row("chat", state_is("writing", "true"), key="Return"),
    Row("edit_return", state_is("writing", "false"), key="Return"),
    Row("chat", state_is("writing", "true"), key="Return", label="chat again"),
    Row("edit_escape", state_is("writing", "false"), key="Escape"),
    # the input line's edits, each seen in the chat line it sends
    Row("edit_backspace", said("kzz"), key="BackSpace", setup=typed("kzzy"), then=["Return"]),
    Row("edit_delete", said("ab"), key="Delete", setup=typed("kab", "Home"), then=["Return"]),
    Row("edit_home", said("Xkab"), key="Home", setup=typed("kab"), then=[("type", "X"), "Return"]),
    Row("edit_end", said("kabX"), key="End", setup=typed("kab", "Home"), then=[("type", "X"), "Return"]),
    Row("edit_prev_char", said("kaXb"), key="Left", setup=typed("kab"), then=[("type", "X"), "Return"]),
    Row("edit_next_char", said("kXab"), key="Right", setup=typed("kab", "Home"), then=[("type", "X"), "Return"]),
    Row("edit_prev_word", said("ka Xkb"), key="ctrl+Left", setup=typed("ka kb"), then=[("type", "X"), "Return"]),
    Row("edit_next_word", said("(kaX kb|ka Xkb)"), key="ctrl+Right", setup=typed("ka kb", "Home"),
        then=[("type", "X"), "Return"]),
    Row("edit_prev_line", said("kline"), key="Up", setup=sent("kline"), then=["Return"]),
    # back two lines in the history and forward one
    Row("edit_next_line", said("knext2"), key="Down", setup=sent("knext1", "knext2", keys=("Up", "Up")),
        then=["Return"]),
    # a command word completed and run
    Row("edit_complete", "path-debug rendering mode is enabled!", key="Tab", setup=typed("/debugpat"),
        then=["Return"]),
    # the line goes to the allies: A twice in a row with Ctrl and Alt held (pressed anew
    # with each A, the modifiers would break the chain)
    Row("chatswitchally", said("Allies: kally"), key="a a", modifier="ctrl+alt", setup=typed("kally"),
        then=["Return"]),
    Row("savegame", "saved game to file"),
    Row("screenshot", "[CBitmap::Save] saved", key="F12"),
    # the modifiers of the pan keys, late: the pans leave the base out of sight
    Row("movefast", pans(10.0 ** 0.5), key="Right", modifier="shift", hold=1.0),
    Row("movefast", pans(10.0 ** 0.5), key="Left", modifier="shift", hold=1.0, label="movefast back"),
    Row("moveslow", pans(0.1 ** 0.5), key="Right", modifier="ctrl", hold=1.0),
    Row("moveslow", pans(0.1 ** 0.5), key="Left", modifier="ctrl", hold=1.0, label="moveslow back"),
    Row("moverotate", turns("ry"), key="Right", modifier="alt", hold=0.5),
    Row("moverotate", turns("ry"), key="Left", modifier="alt", hold=0.5, label="moverotate back"),
    Row("movetilt", turns("rx"), key="Prior", modifier="ctrl", hold=0.3),
    Row("movetilt", turns("rx"), key="Next", modifier="ctrl", hold=0.3, label="movetilt back"),
    # last, for the whole map's view leaves the commander out of sight
    Row("movereset", over_the_map, key="Prior", modifier="alt", hold=0.3),
    Row("movereset", number("dist", lambda a, b: a < 0.5 * b), key="Next", modifier="alt", hold=0.3,
        label="movereset back"),
]

# Actions of the default bindings that this test does not press, and why: each is
# checked elsewhere, or needs what a one-player match under a virtual display has not.
NOT_PRESSED = {
    "moveforward": "held in the pan test above", "moveback": "held in the pan test above",
    "moveleft": "held in the pan test above", "moveright": "held in the pan test above",
    "sharedialog": "its dialog's buttons are clicked below", "quitmenu": "its dialog's buttons are clicked below",
    "selfd": "pressed in the second run, where the commander's end ends the game",
}

# Bound actions whose effect the program does not yet report to its interface, or that
# a one-player match cannot show; printed at every run, so that the list only shrinks.
NOT_YET_SHOWN = {
    "quitforce": "ends the program at once, which would need a run of its own: each run here ends by a dialog's button",
    "reloadforce": "starts the game again from its script, which would need a run of its own",
    "forcestart": "acts while a game waits for its players, which a game of one local player never does",
    "specteam": "acts for spectators only, and the person plays a team",
    "debug": "the profiler's overlay is drawn only; nothing of it reaches the interface",
    "debugcolvol": "the collision volumes are drawn only",
    "controlunit": "the unit a person steers is not reported to the interface",
    "fullscreen": "the virtual display has no window manager to give the window the whole screen",
    "chatswitchspec": "a player's line to the spectators is shown to nobody in a game without spectators",
    "pastetext": "the virtual display holds no clipboard text to paste",
    **{order: "neither the commander nor the factory has that order"
       for order in ("areaattack", "manualfire", "cloak", "onoff", "loadunits", "unloadunits")},
    "groupselect": "its group's selection is the same as before",
    "groupadd": "its group's selection is the same as before",
    "groupclear": "keeps the units' groups; what it clears is not reported", "aiselect": "no AI in the match",
}


def check_row(game, person, row, key):
    if row.setup is not None:
        row.setup(game, person)
    # a held key's row starts from a camera at rest, so that the last move is not taken for its own
    before = settled(game, "the camera at rest", lambda s: "cam" in s) if row.hold else dict(game.state)
    if row.modifier is not None:
        after = len(game.lines)
        person.xdo("keydown", MODIFIER_KEYS[row.modifier])
        if game.state.get("writing") == "true":
            # the input line takes the keys before the interface hears them
            time.sleep(0.5)
        else:
            game.key_time("press", None, after)
    after = len(game.lines)
    try:
        if row.hold:
            before["held"] = hold_key(game, person, key, row.hold)
            if before["held"] > 3.0 * row.hold:
                raise RuntimeError(f"{key} held {row.hold} s was seen held {before['held']:.2f} s: "
                                   "the program stood still meanwhile")
        elif key.startswith("doubleclick:"):
            # a double left click on a reported point, for a key held while clicking: quick, for
            # the two presses must come within 0.3 s of game time, in one frame of a slow program
            person.move(point(game.state[key[len("doubleclick:"):]]))
            person.xdo("click", "--repeat", 2, "--delay", 40, 1)
        elif row.modifier is not None:
            # through the same device as the held modifiers, which a key sent to the window
            # alone would not carry
            person.xdo("key", *key.split())
        else:
            person.key(key)
    finally:
        if row.modifier is not None:
            person.xdo("keyup", MODIFIER_KEYS[row.modifier])
    for then in row.then:
        if isinstance(then, tuple):
            person.type(then[1])
        else:
            person.key(then)
    if isinstance(row.check, (str, re.Pattern)):
        game.wait_line(row.check, after)
    else:
        game.wait(f"{key} ({row.label}) to show", lambda s: row.check(before, s), timeout=30)
    held = f" (held {before['held']:.2f} s)" if row.hold else ""
    print(f"  {key}: {row.label} did what it says{held}", flush=True)


def bound_keys(game, person):
    """Every action of the program's bindings pressed through one of its keys; an action
    without a row, or whose press shows nothing, fails."""
    bindings = read_bindings(game)
    keys = {}
    for bound, line in bindings:
        action = line.split()[0].lower()
        name = keysym(bound)
        if name is not None:
            keys.setdefault(action, name)
    actions = {line.split()[0].lower() for _, line in bindings}
    rows = {row.action for row in ROWS}
    missing = sorted(actions - rows - set(NOT_PRESSED) - set(NOT_YET_SHOWN))
    for row in ROWS:
        key = row.key or keys.get(row.action)
        if row.action not in actions or key is None:
            raise RuntimeError(f"no key of the program's bindings runs {row.action!r}")
        check_row(game, person, row, key)
    disarm(game, person)
    shown = rows | set(NOT_PRESSED)
    covered = [(bound, line) for bound, line in bindings if line.split()[0].lower() in shown]
    print(f"  {len(covered)} of {len(bindings)} bindings ({len(actions & shown)} of {len(actions)} actions) "
          f"shown", flush=True)
    unshown = sorted(actions & set(NOT_YET_SHOWN))
    if unshown:
        print(f"  {len(unshown)} bound actions not shown yet: " +
              "; ".join(f"{a} ({NOT_YET_SHOWN[a]})" for a in unshown), flush=True)
    if missing:
        raise RuntimeError(f"bound actions with nothing to show for them: {', '.join(missing)}")


# Actions no default key runs, typed into the input line as a person would: each with
# what it answers or changes, a log line or a test of the reported state before and
# after (each switch typed twice, back to where it was).
FORCED = re.compile(r"Drawer::SelectImplementation\] (Force-switching to|Couldn't force-switch to)")
CONSOLE = [
    ("/wiremap", "wireframe map-drawing mode is enabled!"), ("/wiremap", "wireframe map-drawing mode is disabled!"),
    ("/wiremodel", "wireframe model-drawing mode is enabled!"),
    ("/wiremodel", "wireframe model-drawing mode is disabled!"),
    ("/wiresky", "wireframe sky-drawing mode is enabled!"), ("/wiresky", "wireframe sky-drawing mode is disabled!"),
    ("/wirewater", "wireframe water-drawing mode is enabled!"),
    ("/wirewater", "wireframe water-drawing mode is disabled!"),
    ("/debugshadowfrustum", "shadow frustum debug rendering mode is enabled!"),
    ("/debugshadowfrustum", "shadow frustum debug rendering mode is disabled!"),
    # the ground drawer's own shading switch, as the drawer reports it
    ("/advmapshading", changed("advShading")), ("/advmapshading", changed("advShading")),
    ("/mapshadowpolyoffset 1.5 2", "MapShadowPolygonOffset{Scale,Units}={1.500000,2.000000}"),
    ("/featuredrawdistance 3000", "{draw,fade}distance set to {3000.000000,"),
    ("/featurefadedistance 2000", "{draw,fade}distance set to {3000.000000,2000.000000}"),
    # the drawers pick the forced type at their next frame and say so
    ("/unitdrawer 1", FORCED), ("/featuredrawer 1", FORCED),
    ("/reloadshaders", "Reloading all engine shaders"),
    ("/reloadtextures lua", "Reloading Lua textures"),
    ("/dumpatlas proj", "Dumping projectile textures"),
    ("/vsync 0", "[VSync::SetInterval] interval=0 (disabled)"),
    ("/font", "loaded large font"),
    ("/grabinput", "Input grabbing is enabled!"), ("/grabinput", "Input grabbing is disabled!"),
    # the roster hidden (sort code 0), then shown again sorted by allies
    ("/info", lambda before, s: s.get("roster") == "0" and before.get("roster") != "0"),
    ("/info", "Sorting roster by Allies"),
    # the profiler's records dropped: what it has measured since the match began shrinks
    ("/debug reset", number("profiled", lambda now, then: now < then)),
]

# Actions no default key runs whose effect nothing the interface reads can show; printed
# at every run, so that the list only shrinks.
CONSOLE_NOT_SHOWN = {
    "/mapborder": "the ground drawer's border switch is drawn only: no function of the Lua interface reads it",
}


def console_actions(game, person):
    """Every line of CONSOLE typed and sent, and answered as it says."""
    for line, answer in CONSOLE:
        typed(line)(game, person)
        before = dict(game.state)
        after = len(game.lines)
        person.key("Return")
        if callable(answer):
            game.wait(f"{line} to show", lambda s: answer(before, s), timeout=30)
        else:
            game.wait_line(answer, after)
        game.wait("the input line closed", lambda s: s.get("writing") == "false", timeout=30)
        print(f"  {line}: {'it changed what the interface reports' if callable(answer) else answer}", flush=True)
    print("  typed actions not shown yet: " + "; ".join(f"{a} ({why})" for a, why in CONSOLE_NOT_SHOWN.items()),
          flush=True)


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
    person.click(point(state["clear"]), button=3)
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

    def written():
        if not os.path.isdir(saves):
            return set()
        return {(f, os.stat(os.path.join(saves, f)).st_mtime_ns) for f in os.listdir(saves) if f.endswith(".qsf")}

    earlier = written()
    person.key("shift+Escape")
    click_button(game, person, save, "Save_the_current_game_state_to_a_file_for_later_reload")
    closed(game, person, save, "Save_the_current_game_state_to_a_file_for_later_reload")
    deadline = time.monotonic() + 60
    while not written() - earlier:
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


def minimap_camera(game, person):
    """A left click on the minimap moves the camera's focus to the map's point under the
    pointer; a second click, at the point the camera looked at before, brings it back."""
    state = settled(game, "the camera and the minimap", lambda s: "cam" in s and "minimapBox" in s)
    x0, y0, x1, y1 = (int(v) for v in state["minimapBox"].split(","))
    size_x, size_z = (2.0 * float(v) for v in state["minimapAt"].split(","))
    home = cam(state)
    # a minimap pixel is this much of the map: the click lands within two of them
    slack = 2.0 * max(size_x / (x1 - x0), size_z / (y1 - y0))
    for fx, fz in ((0.8, 0.25), (home[0] / size_x, home[1] / size_z)):
        want = (fx * size_x, fz * size_z)
        person.click((round(x0 + fx * (x1 - x0)), round(y0 + fz * (y1 - y0))))
        game.wait(f"the camera over {want[0]:.0f},{want[1]:.0f} after a left click on the minimap",
                  lambda s: "cam" in s and math.dist(cam(s), want) <= slack)
    print(f"  a left click on the minimap moved the camera to {0.8 * size_x:.0f},{0.25 * size_z:.0f} "
          f"and another back to {home[0]:.0f},{home[1]:.0f}", flush=True)


def minimap_order(game, person):
    """A right click on the minimap's middle moves the selected commander to the map's
    middle, not to the ground the camera sees behind the minimap."""
    state = game.wait("the minimap", lambda s: "minimap" in s)
    orders = len(game.orders)
    person.click(point(state["minimap"]), button=3)
    wx, wz = (float(v) for v in state["minimapAt"].split(","))
    game.wait("the commander's move order", lambda s: len(game.orders) > orders, timeout=60)
    order = inputs.parse(game.orders[orders])
    values = [float(v) for v in order["params"].split(",")]
    if int(order["cmd"]) != inputs.CMD_MOVE or len(values) < 3 or \
            abs(values[0] - wx) > inputs.NEAR or abs(values[2] - wz) > inputs.NEAR:
        raise RuntimeError(f"the right click on the minimap gave {game.orders[orders]}, not a move to {wx:.0f},{wz:.0f}")
    print(f"  a right click on the minimap's middle moved the commander to {order['params']}", flush=True)


def end_game(game, done, data_dir):
    """The commander blows itself up: the game is over, lost. The end-game window's
    "Team stats" and "Player stats" switch its page (the player table's column under the
    pointer has a tooltip, the graphs none) and its "Exit" ends the program."""
    try:
        person = Typist()
        select_commander(game, person)
        minimap_order(game, person)
        after = len(game.lines)
        person.key("ctrl+d")
        game.wait_line("game over at frame", after, inputs.STEP_TIMEOUT)
        window = (0.14, 0.1)
        player, team, exit_ = (button(window, r) for r in ((0.05, 0.62, 0.15, 0.65), (0.16, 0.62, 0.26, 0.65),
                                                           (0.31, 0.02, 0.41, 0.06)))
        # the second column of the player table, whose tooltip says what it counts
        column = (0.14 + 0.15, 0.5)
        person.move(at(column))
        game.wait("the player table's tooltip", lambda s: s.get("tip") == "Mouse_clicks_per_minute")
        person.click(at(team))
        person.move(at(column))
        game.wait("the team graphs (no tooltip)", lambda s: s.get("tip") == "No_tooltip_defined")
        person.click(at(player))
        person.move(at(column))
        game.wait("the player table again", lambda s: s.get("tip") == "Mouse_clicks_per_minute")
        print("  the end-game window's Team stats and Player stats switched its page", flush=True)
        after = len(game.lines)
        person.key("F12")
        print(f"  the end-game window: {game.wait_line('[CBitmap::Save] saved', after).strip()}", flush=True)
        person.click(at(exit_))
        done.error = None
    except Exception as e:  # reported by the main thread
        done.error = str(e)
    done.set()


def play_through(game, done, data_dir):
    try:
        state = game.wait("the commander in view", lambda s: "commander" in s)
        person = Typist()
        pan_keys(game, person)
        minimap_camera(game, person)
        # the orders and dialogs first, while the match is young: the commander falls later
        armed_right_click(game, person)
        share_dialog(game, person)
        bound_keys(game, person)
        console_actions(game, person)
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
        "WindowedEdgeMove": 0,
        # no first minute's hints over the points it clicks
        "DemoHints": 0})

    for person_part, ending in ((play_through, "Quit To System"), (end_game, "the end-game window's Exit")):
        if not played(args.engine, data_dir, settings, script, person_part, ending):
            return 1
    return 0


def played(engine, data_dir, settings, script, person_part, ending):
    """One run of the program with the person's part: it must end on its own, by `ending`,
    with status 0 and its replay; a person who failed closes it."""
    game = LoggingGame()
    # the program ends by its own dialogs; only a person who failed closes it
    match, done = inputs.play_beside(engine, data_dir, settings, script, game, person_part, data_dir,
                                     close_when=lambda done: done.is_set() and done.error)
    if match.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return False
    if done.error:
        print(f"the person could not play: {done.error}")
        return False
    if match.exit_code != 0 or match.replay is None or match.signalled is not None:
        print(f"{ending} ended the program with exit status {match.exit_code}, replay {match.replay}; "
              "its last lines:")
        # what the program said last, a sanitizer's report among it, which its log file lacks
        print("".join(game.lines[-60:]), flush=True)
        return False
    # the time of the recording's start, the map and the sync version, its "/" as "_"
    name = os.path.basename(match.replay)
    if not re.fullmatch(r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}_" + re.escape(demo.MAP) + r"_[^/]+\.qdfz", name):
        print(f"the replay's name {name!r} does not name the time, the map and the version")
        return False
    print(f"{ending} ended the program with exit status 0 after {demo.game_time(match.last_frame)} "
          f"of game time; replay {match.replay}", flush=True)
    return True


if __name__ == "__main__":
    sys.exit(main(sys.argv))
