#!/usr/bin/env python3
"""Starts the demo as a person without a terminal does: the windowed program run
with no start script shows the built-in menu, the demo game and map already
chosen; the person clicks an opponent and a level among the game's options
(Steward, then Scripted; Hard, then Normal) and "Start",
all through real input events (xdotool in a virtual display). The match must
begin; then the program is closed as a person closes it. The same program then
plays what `run.sh --play --difficulty normal` writes
(scripts/play.py) for as long. The start scripts the two played (each one's
copy "_script.txt", as its game setup printed it) must be the same but for the
player's name, the menu's from the settings, and so must the checksum lines of
the frames both played.

    play-menu.py --engine PROGRAM --data-dir DIR [--screenshots]

Run it under a display (xvfb-run). --screenshots keeps the menu's pictures
(menu-*.png in DIR/menu, through xwd) for a person to look at.
"""
import argparse
import importlib.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "..", "scripts")


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(SCRIPTS, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


demo = load("demo_match", "demo-match.py")
play = load("play", "play.py")

SIZE = (960, 720)
# The settings' player name; the program writes spaces in it as "_".
NAME = "Menu Person"
SCRIPT_NAME = "Menu_Person"
SHOWN = re.compile(r"\[SelectMenu\] (.+) on (.+); opponents: (.+); levels: (.+)")
CHOSEN = re.compile(r"\[SelectMenu\] (opponent|level): (\S+)")
STARTING = re.compile(r"\[SelectMenu\] starting ")
# The match has begun once the simulation runs: its first seconds of game time.
BEGUN_FRAME = 90
STEP_TIMEOUT = 240.0

# The options panel's rectangle and the toolkit's spacing, in view units (y up),
# as the menu lays them out: a column of rows shared equally, each row of
# buttons shared equally.
PANEL = (0.5, 0.45, 0.4, 0.3)
SPACING = 0.005


def column(rect, count):
    """The children of a column, top first."""
    x, y, w, h = rect
    unit = (h - (count - 1) * SPACING - 2 * SPACING) / count
    return [(x + SPACING, y + SPACING + (count - 1 - k) * (unit + SPACING), w - 2 * SPACING, unit)
            for k in range(count)]


def row(rect, count):
    x, y, w, h = rect
    unit = (w - (count - 1) * SPACING - 2 * SPACING) / count
    return [(x + SPACING + k * (unit + SPACING), y + SPACING, unit, h - 2 * SPACING) for k in range(count)]


def pixel(rect):
    """The middle of a rectangle, in the window's pixels from its top-left corner."""
    x, y, w, h = rect
    return int((x + w / 2) * SIZE[0]), int((1 - (y + h / 2)) * SIZE[1])


def buttons(opponents, levels):
    """Each button's label and the pixel to click it at."""
    rows = column(PANEL, 5 if levels else 3)
    at = {"Start": pixel(rows[-1])}
    at.update(zip(opponents, (pixel(r) for r in row(rows[1], len(opponents)))))
    if levels:
        at.update(zip(levels, (pixel(r) for r in row(rows[3], len(levels)))))
    return at


class Log:
    """The program's log as it comes, and waits for lines of it."""

    def __init__(self):
        self.lock = threading.Condition()
        self.lines = []
        self.checksums = {}
        self.ended = False

    def take(self, line):
        with self.lock:
            self.lines.append(line.rstrip("\n"))
            if m := demo.CHECKSUM.search(line):
                self.checksums[int(m.group(1))] = m.group(2)
            self.lock.notify_all()

    def wait(self, what, test, start=0):
        """The first line from `start` on for which test(line) holds (or the log's state
        when test takes no line): an exception after the time-out."""
        deadline = time.monotonic() + STEP_TIMEOUT
        with self.lock:
            while True:
                for index in range(start, len(self.lines)):
                    if m := test(self.lines[index]):
                        return index, m
                left = deadline - time.monotonic()
                if left <= 0 or self.ended:
                    raise RuntimeError(f"waited in vain for {what}; the log ends: {self.lines[-5:]}")
                self.lock.wait(min(left, 1.0))


def png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def screenshot(window, path):
    """The window as xwd takes it (32 bits a pixel, either byte order), written as a PNG."""
    data = subprocess.run(["xwd", "-silent", "-id", window], stdout=subprocess.PIPE, check=True, timeout=60).stdout
    fields = struct.unpack(">25I", data[:100])
    header, width, height, byte_order, bpp, line = fields[0], fields[4], fields[5], fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if bpp != 32:
        raise RuntimeError(f"xwd gave {bpp} bits a pixel")
    pixels = data[header + 12 * ncolors:]
    order = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    rows = []
    for y in range(height):
        line_bytes = pixels[y * line:y * line + width * 4]
        rows.append(bytes(b for i in range(0, len(line_bytes), 4) for b in (line_bytes[i + order[0]],
                                                                              line_bytes[i + order[1]],
                                                                              line_bytes[i + order[2]])))
    png(path, width, height, rows)


def person_plays(log, data_dir, shots, done):
    """The clicks on the menu; done.error says what went wrong, if anything."""
    try:
        person = play_person()
        _, shown = log.wait("the menu", lambda line: SHOWN.search(line))
        game, game_map, opponents, levels = shown.groups()
        opponents = opponents.split(", ")
        levels = [] if levels == "none" else levels.split(", ")
        if (game, game_map) != (demo.GAME, demo.MAP):
            raise RuntimeError(f"the menu chose {game} on {game_map}, not the demo's {demo.GAME} on {demo.MAP}")
        if "Steward" not in opponents or levels != play.DIFFICULTIES:
            raise RuntimeError(f"the menu offers the opponents {opponents} and the levels {levels}")
        # Level labels are the game's names of its choices ("Easy"); the log gives their keys.
        labels = {level: level.capitalize() for level in levels}
        at = buttons(opponents, [labels[level] for level in levels])
        # The first frames of a window can come before the menu is drawn.
        time.sleep(2.0)
        if shots:
            screenshot(person.window, os.path.join(data_dir, "menu-shown.png"))
        seen = len(log.lines)
        for label, kind, value in [("Steward", "opponent", "Steward"), ("Scripted", "opponent", "Scripted"),
                                   (labels["hard"], "level", "hard"), (labels["normal"], "level", "normal")]:
            person.click(at[label])
            seen, _ = log.wait(f"{kind} {value} after a click on \"{label}\" at {at[label]}",
                               lambda line: (m := CHOSEN.search(line)) and m.groups() == (kind, value), seen)
            seen += 1
        if shots:
            time.sleep(1.0)
            screenshot(person.window, os.path.join(data_dir, "menu-chosen.png"))
        person.click(at["Start"])
        log.wait("the match to start after a click on \"Start\"", lambda line: STARTING.search(line), seen)
        log.wait(f"frame {BEGUN_FRAME} of the match",
                 lambda line: (m := demo.CHECKSUM.search(line)) and int(m.group(1)) >= BEGUN_FRAME, seen)
        done.error = None
    except (RuntimeError, subprocess.SubprocessError) as e:
        done.error = str(e)
    finally:
        done.set()


def run_engine(engine, data_dir, settings, target, part):
    """The windowed program on the start script `target` (None: none at all) while
    part(log, done) plays; then closed as a person closes it. The log, and what went
    wrong (None: nothing)."""
    log = Log()
    done = threading.Event()
    done.error = "not started"
    process = subprocess.Popen([engine, "--write-dir", data_dir, "--config", settings, "--window"]
                               + ([target] if target else []),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")

    def read():
        for line in process.stdout:
            log.take(line)
        with log.lock:
            log.ended = True
            log.lock.notify_all()
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        threading.Thread(target=part, args=(log, done), daemon=True).start()
        done.wait(STEP_TIMEOUT * 4)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGINT)
        try:
            status = process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
        reader.join(timeout=30)
    with open(os.path.join(data_dir, "run-log.txt"), "w") as f:
        f.write("\n".join(log.lines) + "\n")
    if done.error:
        return log, done.error
    # Closed by SIGINT in the match, before its game over: the status says so. A sanitizer
    # build's exit can outlast the interrupt's guard after an orderly shutdown.
    shut_down = any(demo.SHUT_DOWN.search(line) for line in log.lines)
    stopped = demo.interrupted_exit(signal.SIGINT)
    if status != stopped and not (shut_down and status == demo.FORCED_AFTER_INTERRUPT):
        return log, f"the program ended with status {status}"
    return log, None


def match_begins(log, done):
    try:
        log.wait(f"frame {BEGUN_FRAME} of the match",
                 lambda line: (m := demo.CHECKSUM.search(line)) and int(m.group(1)) >= BEGUN_FRAME)
        done.error = None
    except RuntimeError as e:
        done.error = str(e)
    finally:
        done.set()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--screenshots", action="store_true")
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    menu_dir, play_dir = os.path.join(data_dir, "menu"), os.path.join(data_dir, "play")
    os.makedirs(menu_dir)
    os.makedirs(play_dir)
    size = {"XResolutionWindowed": SIZE[0], "YResolutionWindowed": SIZE[1]}

    settings = demo.write_settings(menu_dir, "menu-settings.cfg", dict(size, name=NAME))
    menu, trouble = run_engine(args.engine, menu_dir, settings, None,
                               lambda log, done: person_plays(log, menu_dir, args.screenshots, done))
    if trouble:
        print(f"the match from the menu: {trouble}")
        return 1

    # What `run.sh --play --difficulty normal` plays (scripts/play.py). Not against Steward:
    # the skirmish AI's orders depend on its timing, so two live matches against it differ
    # (their replays do not); the start script's AI section is compared without a match
    # (test_menu's DemoPlayTest).
    script = os.path.join(play_dir, "play-script.txt")
    with open(script, "w") as f:
        f.write(play.play_script(20261219, 0, demo.GAME, "normal", play.SCRIPTED))
    settings = demo.write_settings(play_dir, "play-settings.cfg", size)
    played, trouble = run_engine(args.engine, play_dir, settings, script, match_begins)
    if trouble:
        print(f"the play command's match: {trouble}")
        return 1

    # Each program's copy of the start script it played, as its game setup printed it.
    texts = []
    for folder in (menu_dir, play_dir):
        with open(os.path.join(folder, "_script.txt")) as f:
            texts.append(f.read())
    if f"myplayername={SCRIPT_NAME};" not in texts[0]:
        print(f"the menu's match is not played by {SCRIPT_NAME}, the settings' name:\n{texts[0]}")
        return 1
    if texts[0].replace(SCRIPT_NAME, play.PLAYER) != texts[1]:
        print("the menu's start script differs from the play command's in more than the player's name:")
        print(texts[0])
        print("the play command's:")
        print(texts[1])
        return 1
    common = sorted(set(menu.checksums) & set(played.checksums))
    if not common or any(menu.checksums[f] != played.checksums[f] for f in common):
        print(f"the two matches' checksum lines differ (frames {common[:1]} to {common[-1:]})")
        return 1
    print(f"the menu started {demo.GAME} on {demo.MAP} against the scripted opponent at \"normal\" for {SCRIPT_NAME}: "
          f"the play command's start script but for the name, the same checksums in {len(common)} frames")
    return 0


def play_person():
    """The window's mouse, once the program's window is shown."""
    spec = importlib.util.spec_from_file_location("play_input", os.path.join(HERE, "..", "..", "Game", "play-input.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.Person()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
