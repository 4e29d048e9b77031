#!/usr/bin/env python3
"""A save with explosion scars and tracks, loaded in the windowed program, shows its scars.
The demo match, with an interface made here on top of the demo's, plays in a window
until --save-at-frame, where a person presses the quick-save key (Ctrl+Shift+F8). The
windowed program then loads that save: its interface finds a scar made before the
save with no unit near, pauses, looks down at it and takes a screenshot. A fresh game
of the same match, paused early, takes one from the same camera. The middle of the
loaded game's picture must show the scar: darker ground than the fresh game's there,
where beside it the two show the same ground. The demo's units leave no tracks, so
the save holds none; had it any, the load must keep them.

    scars-windowed.py --engine WINDOWED --data-dir DIR [--save-at-frame F]

Run it under a display (xvfb-run). The screenshots stay in DIR.
"""
import argparse
import importlib.util
import os
import re
import shutil
import signal
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


inputs = load("play_input", os.path.join(HERE, "play-input.py"))
goldens = load("demo_goldens", os.path.join(HERE, "demo-goldens.py"))
demo = inputs.demo

GAME = "Decal Shot Test v1"
SIZE = (400, 400)
SAVE = os.path.join("Saves", "QuickSave.qsf")
SAVED = re.compile(r"saved game to file \"Saves/QuickSave.qsf\"")
DECALS_SAVED = re.compile(r"saving (\d+) explosion scars, (\d+) tracks and (\d+) Lua decals")
LOADED = re.compile(r"\[DecalShot\] loaded (\d+) explosion scars and (\d+) tracks from before frame (\d+)")
LOOKING = re.compile(r"\[DecalShot\] looking at (\S+) (\S+)")
NO_SCAR = re.compile(r"\[DecalShot\] (no scar .*)")
# The squares compared, in pixels: the middle of the picture, where the camera looks at the
# scar, and the ground beside it (clear of the interface's panels).
SQUARE = 40
ASIDE = [(60, 140), (300, 140), (60, 220), (300, 220)]

LUAUI = """-- The demo's interface; where the settings ask, it takes one screenshot looking down at a
-- place: after a load at an explosion scar made before the save with no unit near, or at
-- DecalShotAt ("x z").
VFS.Include("LuaUI/main.lua")
local demoUpdate, demoDrawScreenPost = Update, DrawScreenPost
local afterLoad = Tarnel.GetConfigInt("DecalShotAfterLoad", 0) ~= 0
local target = nil
for x, z in string.gmatch(Tarnel.GetConfigString("DecalShotAt", ""), "(%S+) (%S+)") do
	target = {tonumber(x), tonumber(z)}
end
local wanted = afterLoad or target ~= nil
local drawn, shot = 0, false

local function ScarFromBeforeTheLoad()
	local frame = Tarnel.GetGameFrame()
	local scars, tracks, best = 0, 0, nil
	for _, id in ipairs(Tarnel.GetAllGroundDecals()) do
		local _, made = Tarnel.GetGroundDecalCreationFrame(id)
		local kind = Tarnel.GetGroundDecalType(id)
		if made ~= nil and made < frame then
			if kind == "track" then
				tracks = tracks + 1
			elseif kind == "explosion" then
				scars = scars + 1
				local x, z = Tarnel.GetGroundDecalMiddlePos(id)
				local sx = Tarnel.GetGroundDecalSizeAndHeight(id)
				if #Tarnel.GetUnitsInCylinder(x, z, 150) == 0 and (best == nil or sx > best[3]) then
					best = {x, z, sx}
				end
			end
		end
	end
	Tarnel.Echo("[DecalShot] loaded " .. scars .. " explosion scars and " .. tracks .. " tracks from before frame " .. frame)
	return best
end

function Update(...)
	demoUpdate(...)
	if not wanted or shot or Tarnel.GetGameFrame() == 0 then
		return
	end
	if drawn == 0 then
		Tarnel.SendCommands("pause 1")
		if afterLoad then
			local best = ScarFromBeforeTheLoad()
			if best == nil then
				Tarnel.Echo("[DecalShot] no scar from before the load stands clear of the units")
				wanted = false
				return
			end
			target = best
		end
		Tarnel.Echo("[DecalShot] looking at " .. target[1] .. " " .. target[2])
	end
	local py = Tarnel.GetGroundHeight(target[1], target[2])
	Tarnel.SetCameraState({mode = 2, px = target[1], py = py, pz = target[2], dist = 400, rx = 2.6, ry = 0, rz = 0}, 0)
end

function DrawScreenPost(...)
	demoDrawScreenPost(...)
	if not wanted or shot or target == nil then
		return
	end
	drawn = drawn + 1
	-- a few frames drawn from there first: the camera and the ground's detail settle
	if drawn == 8 then
		shot = true
		Tarnel.SendCommands("screenshot")
		Tarnel.Echo("[DecalShot] screenshot")
	end
end
"""

MODINFO = """return {name = "Decal Shot Test", shortname = "DST", version = "v1", modtype = 1,
	depend = {"%s"}}
""" % demo.GAME


def settings_for(data_dir, name, extra):
    values = {"XResolutionWindowed": SIZE[0], "YResolutionWindowed": SIZE[1], "InfoConsoleGeometry": "0 0 0 0",
              "MiniMapGeometry": "2 2 60 60", "DemoHints": 0}
    values.update(extra)
    return demo.write_settings(data_dir, name, values)


def shoot(engine, data_dir, name, settings, target, watch=None):
    """Runs the windowed program on target until its screenshot is written; (run, the screenshot's path or None)."""
    shots_dir = os.path.join(data_dir, "screenshots")
    shutil.rmtree(shots_dir, ignore_errors=True)
    lines = []

    def signal_when(line, run):
        if "[DecalShot]" in line:
            lines.append(line.strip())
            if NO_SCAR.search(line):
                return signal.SIGTERM
        return signal.SIGTERM if demo.SCREENSHOT_SAVED.search(line) else None
    run = demo.run_engine(engine, data_dir, settings, target, ["--window"], False, signal_when=signal_when)
    run.decal_lines = lines
    made = sorted(os.listdir(shots_dir)) if os.path.isdir(shots_dir) else []
    if not made:
        return run, None
    kept = os.path.join(data_dir, name + ".png")
    shutil.move(os.path.join(shots_dir, made[0]), kept)
    return run, kept


def darkening(loaded, fresh, x0, y0):
    """(how much darker the loaded picture is than the fresh one, a channel's mean, the share
    of pixels darker by 2 or more) over the square of SQUARE pixels at x0, y0 (from the top)."""
    darker = [(sum(fresh[2][y][x * 4:x * 4 + 3]) - sum(loaded[2][y][x * 4:x * 4 + 3])) / 3
              for y in range(y0, y0 + SQUARE) for x in range(x0, x0 + SQUARE)]
    return sum(darker) / len(darker), sum(1 for d in darker if d >= 2) / len(darker)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--save-at-frame", type=int, default=5400)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    archive = os.path.join(data_dir, "games", "decalshot.qdd")
    os.makedirs(archive)
    with open(os.path.join(archive, "modinfo.lua"), "w") as f:
        f.write(MODINFO)
    with open(os.path.join(archive, "luaui.lua"), "w") as f:
        f.write(LUAUI)
    script = os.path.join(data_dir, "scars-script.txt")
    with open(script, "w") as f:
        f.write(demo.start_script(20261219, 4, 1, game=GAME))

    # The match to the save, stopped once the save is written.
    pressed = threading.Event()
    trouble = []

    def press():
        try:
            inputs.Person().key("ctrl+shift+F8")
        except Exception as e:  # reported once the run is over
            trouble.append(f"the quick-save key could not be pressed: {e}")

    def watch(line, run):
        if SAVED.search(line):
            return signal.SIGTERM
        if not pressed.is_set() and run.last_frame is not None and run.last_frame >= args.save_at_frame:
            pressed.set()
            threading.Thread(target=press, daemon=True).start()
        return None
    saving = demo.run_engine(args.engine, data_dir, settings_for(data_dir, "save-settings.cfg", {}), script,
                             ["--window"], False, signal_when=watch, expect_logs=[DECALS_SAVED.pattern])
    if saving.exit_code == demo.NO_WINDOW:
        print("no window could be opened")
        return 1
    if trouble:
        print(trouble[0])
        return 1
    decals = [DECALS_SAVED.search(line) for line in saving.expected_logs]
    if not decals or not os.path.exists(os.path.join(data_dir, SAVE)):
        print(f"no save written (exit status {saving.exit_code}): {saving.last_line}")
        return 1
    scars, tracks = int(decals[-1].group(1)), int(decals[-1].group(2))
    print(f"saved with {scars} explosion scars and {tracks} tracks", flush=True)
    if scars == 0:
        print("the save holds no explosion scars")
        return 1

    loaded, loaded_shot = shoot(args.engine, data_dir, "loaded", settings_for(
        data_dir, "loaded-settings.cfg", {"DecalShotAfterLoad": 1}), os.path.join(data_dir, SAVE))
    counts = [m for line in loaded.decal_lines if (m := LOADED.search(line))]
    looking = [m for line in loaded.decal_lines if (m := LOOKING.search(line))]
    if not counts:
        print(f"the loaded game never looked for its decals (exit status {loaded.exit_code}): {loaded.last_line}")
        return 1
    print(f"loaded at frame {counts[0].group(3)}: {counts[0].group(1)} explosion scars and {counts[0].group(2)} "
          f"tracks from before the load", flush=True)
    # a scar or two fades out between the save and the load's first frame
    if int(counts[0].group(1)) * 10 < scars * 9 or int(counts[0].group(2)) * 10 < tracks * 9:
        print(f"the save held {scars} explosion scars and {tracks} tracks")
        return 1
    if not looking or loaded_shot is None:
        print(f"the loaded game took no screenshot: {loaded.decal_lines} (exit status {loaded.exit_code})")
        return 1
    x, z = looking[0].group(1), looking[0].group(2)

    fresh, fresh_shot = shoot(args.engine, data_dir, "fresh", settings_for(
        data_dir, "fresh-settings.cfg", {"DecalShotAt": f"{x} {z}"}), script)
    if fresh_shot is None:
        print(f"the fresh game took no screenshot: {fresh.decal_lines} (exit status {fresh.exit_code})")
        return 1
    loaded_image, fresh_image = goldens.read_png(loaded_shot), goldens.read_png(fresh_shot)
    middle = ((SIZE[0] - SQUARE) // 2, (SIZE[1] - SQUARE) // 2)
    mean, share = darkening(loaded_image, fresh_image, *middle)
    # Away from the scar the two pictures show the same ground (a unit may stand in one square).
    beside = min((darkening(loaded_image, fresh_image, *at) for at in ASIDE), key=lambda d: abs(d[0]))
    print(f"the scar at {x} {z}: the middle {SQUARE} x {SQUARE} pixels {mean:.1f} darker a channel than the fresh "
          f"game's ground there, {share * 100:.0f}% of them by 2 or more; beside it {beside[0]:.1f}; the "
          f"screenshots: {loaded_shot}, {fresh_shot}")
    if abs(beside[0]) > 1.0:
        print("the two pictures do not show the same ground beside the scar")
        return 1
    if mean < 2.0 or share < 0.4:
        print("the loaded game does not show the scar")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
