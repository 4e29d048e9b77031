#!/usr/bin/env python3
"""The windowed demo match drawn small (400 x 400), at the usual speed, from a
fixed camera over Verdant's base on the fixed seed: the demo's LuaUI takes a
screenshot at 2, 4 and 6 seconds of game time through the engine's screenshot
action, and each, at half the size, must match its golden image
(test/data/rendering/NAME.pam) within a tolerance: the frame a screenshot shows can be one or two later on a
busy machine, and the nano spray is random.

    demo-goldens.py --engine PROGRAM --data-dir DIR

With TARNEL_UPDATE_GOLDEN set the screenshots become the golden images; a
failure leaves the screenshot and the difference in DIR. Run it under a
display (xvfb-run).
"""
import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import zlib
import importlib.util

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")
GOLDEN_DIR = os.path.join(HERE, "..", "data", "rendering")
_spec = importlib.util.spec_from_file_location("demo_match", os.path.join(SCRIPTS, "demo-match.py"))
demo = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo)

# the smallest window the program opens
SIZE = (400, 400)
EVERY = 60
# Each screenshot's golden image and the share of its pixels that may differ by
# more than PER_CHANNEL: the commander's nano spray of the third is random; in
# the first two a commander out of place (some 1%) fails.
SHOTS = [("demo-verdant-base-0s02", 0.006), ("demo-verdant-base-0s04", 0.006), ("demo-verdant-base-0s06", 0.025)]
# Verdant's start position from the south, looking down at it: focus x and z,
# distance, pitch and heading of the default camera.
CAMERA = "640 700 420 2.3 0"
# How far a channel may differ.
PER_CHANNEL = 40
# The player roster's corner (left, top of the compared image's lower right), left
# out: it shows the machine's load and the ping.
ROSTER = (65, 178)
# the LuaUI's line as it takes a screenshot
DRAWN = re.compile(r"demo screenshot at frame (\d+), drawn at frame (\d+)")


def read_png(path):
    """(width, height, RGBA rows) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is no PNG")
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    if depth != 8 or kind not in (2, 6):
        raise ValueError(f"{path}: {depth}-bit colour type {kind}")
    at, packed = 8, b""
    while at < len(data):
        length, = struct.unpack(">I", data[at:at + 4])
        if data[at + 4:at + 8] == b"IDAT":
            packed += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(packed)
    bpp = 4 if kind == 6 else 3
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind_of_filter == 1:
                line[x] = (line[x] + a) & 255
            elif kind_of_filter == 2:
                line[x] = (line[x] + b) & 255
            elif kind_of_filter == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    if bpp == 3:
        rows = [bytearray(b"".join(bytes(r[i:i + 3]) + b"\xff" for i in range(0, stride, 3))) for r in rows]
    return width, height, rows


def halved(width, height, rows):
    """The image at half the width and height, each pixel the mean of four: the
    golden images stay small."""
    out = bytearray()
    for y in range(0, height - 1, 2):
        top, bottom = rows[y], rows[y + 1]
        for x in range(0, (width - 1) * 4 - 3, 8):
            out += bytes((top[x + c] + top[x + 4 + c] + bottom[x + c] + bottom[x + 4 + c] + 2) // 4 for c in range(4))
    return width // 2, height // 2, out


def write_pam(path, width, height, rgba):
    with open(path, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height))
        f.write(bytes(rgba))


def read_pam(path):
    with open(path, "rb") as f:
        data = f.read()
    header, _, body = data.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
    return int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), body


def compare(expected, actual, width):
    """(pixels differing by more than PER_CHANNEL in a colour channel, the difference image)."""
    differing, diff = 0, bytearray(len(actual))
    for i in range(0, len(actual), 4):
        x, y = (i // 4) % width, (i // 4) // width
        if x >= ROSTER[0] and y >= ROSTER[1]:
            continue
        delta = max(abs(expected[i + c] - actual[i + c]) for c in range(3))
        if delta > PER_CHANNEL:
            differing += 1
        diff[i:i + 4] = bytes((min(255, delta * 4),) * 3 + (255,))
    return differing, diff


def play_and_compare(engine, data_dir, settings, script):
    """(screenshots over their tolerance or None when the run made too few, the failing ones
    drawn after the frame that asked for them)."""
    shots_dir = os.path.join(data_dir, "screenshots")
    shutil.rmtree(shots_dir, ignore_errors=True)
    drawn = []

    # the match is stopped once the last screenshot has been asked for and written out
    def signal_when(line, run):
        if m := DRAWN.search(line):
            drawn.append((int(m.group(1)), int(m.group(2))))
        return signal.SIGTERM if len(run.screenshots) >= len(SHOTS) and "[Game::SimFrame]" in line else None
    run = demo.run_engine(engine, data_dir, settings, script, ["--window"], False, signal_when=signal_when)
    if run.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return None, []
    made = sorted(os.listdir(shots_dir)) if os.path.isdir(shots_dir) else []
    if len(made) < len(SHOTS):
        print(f"{len(made)} screenshots written, {len(SHOTS)} wanted (exit status {run.exit_code})")
        return None, []
    failed, late = 0, []
    for index, ((name, max_share), file) in enumerate(zip(SHOTS, made)):
        # the file's first row is the window's top
        width, height, rgba = halved(*read_png(os.path.join(shots_dir, file)))
        golden = os.path.join(GOLDEN_DIR, name + ".pam")
        if os.environ.get("TARNEL_UPDATE_GOLDEN"):
            write_pam(golden, width, height, rgba)
            print(f"rewrote {golden}")
            continue
        gw, gh, expected = read_pam(golden)
        if (gw, gh) != (width, height):
            print(f"{name}: the screenshot is {width}x{height}, the golden {gw}x{gh}")
            failed += 1
            continue
        differing, diff = compare(expected, rgba, width)
        share = differing / (width * height)
        print(f"{name}: {differing} pixels ({share * 100:.2f}%) differ by more than {PER_CHANNEL}")
        if share > max_share:
            write_pam(os.path.join(data_dir, name + ".actual.pam"), width, height, rgba)
            write_pam(os.path.join(data_dir, name + ".diff.pam"), width, height, diff)
            print(f"{name}: over the {max_share * 100:g}% allowed; the screenshot and the difference are in "
                  f"{data_dir}")
            failed += 1
            if index < len(drawn) and drawn[index][1] != drawn[index][0]:
                late.append(f"{name} at frame {drawn[index][1]} for {drawn[index][0]}")
    return failed, late


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(data_dir)
    script = os.path.join(data_dir, "demo-script.txt")
    text = demo.start_script(20261219, 1, 1)
    text = text.replace(f"minspeed={demo.MATCH_SPEED}", "minspeed=1").replace(f"maxspeed={demo.MATCH_SPEED}",
                                                                              "maxspeed=1")
    with open(script, "w") as f:
        f.write(text)
    settings = demo.write_settings(data_dir, "demo-settings.cfg", {
        "XResolutionWindowed": SIZE[0], "YResolutionWindowed": SIZE[1], "WorkerThreadCount": 2,
        # the console would show the log's lines; the minimap small, to leave the world in view
        "InfoConsoleGeometry": "0 0 0 0", "MiniMapGeometry": "2 2 100 100",
        "DemoScreenshotFrames": EVERY, "DemoCamera": CAMERA})

    # A loaded machine can draw a screenshot a frame or more after the one that asked for
    # it, and a walking commander one frame on is nearly as far off as a misplaced one: a
    # run whose failing shot came late is run again. On a machine busy with other builds
    # two runs in a row came late (0s04 drawn at frame 123 for 120, both times), so a few
    # tries; a shot that fails while drawn on time still fails at once.
    attempts = 4
    for attempt in range(1, attempts + 1):
        failed, late = play_and_compare(args.engine, data_dir, settings, script)
        if failed is None or not late or attempt == attempts:
            break
        print(f"a failing screenshot was drawn late ({', '.join(late)}); running the match again "
              f"({attempt + 1} of {attempts})")
    if failed is None:
        return 1
    print(f"{len(SHOTS) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
