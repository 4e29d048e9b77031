#!/usr/bin/env python3
"""A widget takes the minimap over in the windowed program: a game made here on top of
the demo, whose interface is the demo's plus a widget that slaves the minimap, places
it elsewhere with gl.ConfigMiniMap and draws it with gl.DrawMiniMap in its screen
call-in. Its screenshot at 2 seconds of game time, from the demo's fixed camera, is set
beside the plain demo's at the same frame: the widget's square holds the minimap's
picture as the plain game shows it in its own corner, and that corner shows the world
instead.

    minimap-widget.py --engine WINDOWED --data-dir DIR

Run it under a display (xvfb-run). The screenshots stay in DIR.
"""
import argparse
import importlib.util
import os
import re
import shutil
import signal
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


goldens = load("demo_goldens", os.path.join(HERE, "demo-goldens.py"))
demo = goldens.demo

SIZE = (400, 400)
SHOT_FRAME = 60
# The minimap's own place ("MiniMapGeometry", from the top) and the widget's, both
# 100 pixels square, as the screenshot's columns and rows (its first row the top).
OWN = (2, 2, 100, 100)
WIDGET = (250, 260, 100, 100)
# Left out of each square: the frame the minimap draws around its picture, and the
# rounding of a picture drawn through the view's unit square.
INSET = 6
# A channel off by more than this counts the pixel as differing: the world's grass and the
# minimap's picture of it are near in colour (the pictures differ by some 15 a channel).
PER_CHANNEL = 10
SLAVED = re.compile(r"\[MiniMapWidget\] slaved, (\S+)")

LUAUI = """-- The demo's interface, and a widget that draws the minimap where it wants it.
VFS.Include("LuaUI/main.lua")
local demoDrawScreen = DrawScreen
local slaved = false
function DrawScreen()
	if demoDrawScreen then
		demoDrawScreen()
	end
	if not slaved then
		gl.SlaveMiniMap(true)
		-- rows upward from the view's bottom
		gl.ConfigMiniMap(%d, %d, %d, %d)
		slaved = true
		local x, y, w, h = Tarnel.GetMiniMapGeometry()
		Tarnel.Echo("[MiniMapWidget] slaved, " .. x .. "," .. y .. "," .. w .. "," .. h)
	end
	gl.DrawMiniMap()
end
""" % (WIDGET[0], SIZE[1] - WIDGET[1] - WIDGET[3], WIDGET[2], WIDGET[3])

MODINFO = """return {name = "MiniMap Widget Test", shortname = "MMWT", version = "v1", modtype = 1,
	depend = {"%s"}}
""" % demo.GAME


def shoot(engine, data_dir, name, game):
    """The path of the screenshot of frame SHOT_FRAME and the widget's log line, or (None, reason)."""
    script = os.path.join(data_dir, name + "-script.txt")
    with open(script, "w") as f:
        text = demo.start_script(20261219, 1, 1, game=game)
        f.write(text.replace(f"minspeed={demo.MATCH_SPEED}", "minspeed=1")
                .replace(f"maxspeed={demo.MATCH_SPEED}", "maxspeed=1"))
    settings = demo.write_settings(data_dir, name + "-settings.cfg", {
        "XResolutionWindowed": SIZE[0], "YResolutionWindowed": SIZE[1], "WorkerThreadCount": 2,
        "InfoConsoleGeometry": "0 0 0 0", "MiniMapGeometry": "%d %d %d %d" % OWN,
        "DemoScreenshotFrames": SHOT_FRAME, "DemoCamera": goldens.CAMERA})
    shots_dir = os.path.join(data_dir, "screenshots")
    shutil.rmtree(shots_dir, ignore_errors=True)
    slaved = []

    def signal_when(line, run):
        if m := SLAVED.search(line):
            slaved.append(m.group(1))
        # stopped once the screenshot is written out
        return signal.SIGTERM if demo.SCREENSHOT_SAVED.search(line) else None
    run = demo.run_engine(engine, data_dir, settings, script, ["--window"], False, signal_when=signal_when)
    if run.exit_code == demo.NO_WINDOW:
        return None, "no window could be opened"
    made = sorted(os.listdir(shots_dir)) if os.path.isdir(shots_dir) else []
    if not made:
        return None, f"{name}: no screenshot written (exit status {run.exit_code}): {run.last_line}"
    kept = os.path.join(data_dir, name + ".png")
    shutil.move(os.path.join(shots_dir, made[0]), kept)
    return kept, slaved[0] if slaved else None


def square(image, box):
    width, _, rows = image
    x0, y0, w, h = box
    return [rows[y][x * 4:x * 4 + 3] for y in range(y0 + INSET, y0 + h - INSET) for x in range(x0 + INSET, x0 + w - INSET)]


def differing(a, b):
    """The share of the pixels of two squares that differ by more than PER_CHANNEL."""
    off = sum(1 for p, q in zip(a, b) if max(abs(p[c] - q[c]) for c in range(3)) > PER_CHANNEL)
    return off / len(a)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    archive = os.path.join(data_dir, "games", "minimapwidget.qdd")
    os.makedirs(archive)
    with open(os.path.join(archive, "modinfo.lua"), "w") as f:
        f.write(MODINFO)
    with open(os.path.join(archive, "luaui.lua"), "w") as f:
        f.write(LUAUI)

    plain, trouble = shoot(args.engine, data_dir, "plain", demo.GAME)
    if plain is None:
        print(trouble)
        return 1
    widget, slaved = shoot(args.engine, data_dir, "widget", "MiniMap Widget Test v1")
    if widget is None:
        print(slaved)
        return 1
    if slaved is None:
        print("the widget never slaved the minimap")
        return 1
    print(f"the widget slaved the minimap and placed it at {slaved} (x, y from the bottom, width, height)")
    plain_image, widget_image = goldens.read_png(plain), goldens.read_png(widget)
    if plain_image[:2] != SIZE or widget_image[:2] != SIZE:
        print(f"screenshots of {plain_image[:2]} and {widget_image[:2]}, {SIZE} wanted")
        return 1
    minimap = square(plain_image, OWN)
    checks = [
        # (what, share differing, the most allowed, the least wanted)
        ("the widget's square against the plain game's minimap", differing(square(widget_image, WIDGET), minimap),
         0.1, 0.0),
        ("the widget's square against the plain game's world there",
         differing(square(widget_image, WIDGET), square(plain_image, WIDGET)), 1.0, 0.5),
        ("the minimap's own corner against the plain game's minimap",
         differing(square(widget_image, OWN), minimap), 1.0, 0.5),
    ]
    failed = 0
    for what, share, most, least in checks:
        ok = least <= share <= most
        failed += not ok
        print(f"{what}: {share * 100:.1f}% of the pixels differ "
              f"({'within' if ok else 'outside'} {least * 100:g}% .. {most * 100:g}%)")
    print(f"the screenshots: {plain}, {widget}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
