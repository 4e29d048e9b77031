#!/usr/bin/env bash
# Seeds of the Lua hosting fuzz programs: data files as the engine's loaders read
# them, handle scripts, start scripts and small archives for the zip reader object.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/lua_gl_fuzz" "$1/lua_mattexture_fuzz" "$1/lua_materials_fuzz" "$1/lua_shaders_fuzz" "$1/lua_vbo_fuzz" "$1/lua_handle_fuzz" "$1/lua_msg_fuzz" "$1/lua_rules_params_fuzz" "$1/lua_state_load_fuzz" "$1/lua_synced_api_fuzz" "$1/lua_unit_script_fuzz" "$1/lua_zip_reader_fuzz" "$1/luahost_parser_fuzz" "$1/luaui_api_fuzz" "$1/luaui_callin_fuzz" "$1/tdf_parser_fuzz"
seeds="$1" root="$3"
stock="$root/test/data/lua/stock"
src="$(mktemp -d)"
trap 'rm -rf "$src"' EXIT
mkdir -p "$src/sub"
printf 'return { name = "seed", version = 1 }\n' >"$src/modinfo.lua"
for i in 1 2 3 4 5 6 7 8; do printf 'line %d of a repeating text\n' "$i"; done >"$src/sub/text.txt"
(cd "$src" && zip -q -0 "$seeds/lua_zip_reader_fuzz/stored.zip" modinfo.lua sub/text.txt &&
	zip -q -9 "$seeds/lua_zip_reader_fuzz/deflated.zip" modinfo.lua sub/text.txt)
s="$seeds/luahost_parser_fuzz"
cp "$src/modinfo.lua" "$stock/base.lua" "$s/"
cat >"$s/defs.lua" <<'LUA'
local defs = {Tank = {Speed = 2.5, Pos = "1 2 3", Weapons = {{Def = "gun", Damage = {default = 10}}}}}
defs.Tank.Self = defs.Tank
VFS.Include("missing.lua")
return setmetatable(defs, {__index = function(t, k) return #k end})
LUA
printf 'DontMessWithMyCase()
return {Mixed = math.random(3), nan = 0/0, b64 = Encoding.EncodeBase64("x")}
' >"$s/case.lua"
# handle scripts: call-ins, delayed calls, kills and failing error values
cat >"$seeds/lua_handle_fuzz/callins.lua" <<-'LUA'
	function GameFrame(n)
		Script.DelayByFrames(1, function(a, b) if a == 2 then error({b}) end end, n, "x")
		if n == 3 then Script.Kill("done") end
	end
	function Shutdown() return Script.GetName(), Script.GetCallInList() end
	Script.UpdateCallIn("GameFrame")
LUA
cp "$stock/base.lua" "$seeds/lua_handle_fuzz/"
# start scripts: a game with comments and nested sections, values that look like Lua
s="$seeds/tdf_parser_fuzz"
cat >"$s/script.txt" <<-'TDF'
	// written by a lobby
	[GAME]
	{
		MapName=Twin Rivers v2;
		RandomSeed=123456789;
		[PLAYER0] { Name=Ann; Password=0012345; Team=0; }
		[AI0] { Name=Bot; [Options] { difficulty=hard; } }
		/* chosen in the battle room */
		[MODOPTIONS] { comm.speed=1.25; motd=see http://example.org/x;y; }
	}
TDF
printf '[game]\n{\n[player0]\n{\nname=a;\n}\nmapname=b;\n}\n' >"$s/printed.txt"
printf '[a]{v=]] os.exit() --[[;w=]=];x=[[;}\n[b]{' >"$s/brackets.txt"
# saved Lua states: the shared game script's state before and after a round of it
"$2/lua_state_seed" "$seeds/lua_state_load_fuzz/loaded.state" "$seeds/lua_state_load_fuzz/continued.state"
"$2/lua_rules_params_seed" "$seeds/lua_rules_params_fuzz/full.package" "$seeds/lua_rules_params_fuzz/empty.package"
# network Lua messages: sender, script id (little-endian), mode, spectator flags, bytes
s="$seeds/lua_msg_fuzz"
printf '\001\144\000\000\000hello rules' >"$s/rules.bin"
printf '\000\054\001\000\000gaia\000with a zero' >"$s/gaia.bin"
printf '\001\320\007a\000to allies' >"$s/ui_allies.bin"
printf '\002\320\007s\001to spectators' >"$s/ui_spectators.bin"
printf '\377\144\000\000\000from nobody' >"$s/stranger.bin"

# Seeds of the synced API program: groups of 12 bytes (rights, function, argument
# count, argument picks) for a reader with all rights, one with none and one team's.
a="$seeds/lua_synced_api_fuzz"
printf '\x00\x05\x03\x06\x10\x11\x00\x00\x00\x00\x00\x00\x00\x40\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e' >"$a/all.bin"
printf '\x3f\x11\x02\x01\x02\x00\x00\x00\x00\x00\x00\x00\x3f\x22\x05\x0b\x0c\x0d\x0e\x0f\x00\x00\x00\x00' >"$a/none.bin"
printf '\x12\x07\x08\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x12\x33\x01\x12\x00\x00\x00\x00\x00\x00\x00\x00' >"$a/team.bin"
# sequences (a first byte of 248 and up): height, smooth-mesh and original-height batches;
# an overlay made, activated, written and freed; explosion tables and shots
printf '\x00\xf8\x03\x11\x10\x0f\x00\x00\x00\x00\x00\x00\x00\xf9\x03\x11\x0f\x10\x00\x00\x00\x00\x00\x00\x00\xfa\x03\x02\x10\x11\x00\x00\x00\x00\x00\x00' >"$a/batches.bin"
printf '\x00\xfb\x04\x16\x10\x10\x1b\x00\x00\x00\x00\x00\x3f\xfb\x04\x1b\x04\x10\x0f\x00\x00\x00\x00\x00' >"$a/overlays.bin"
printf '\x00\xfc\x04\x11\x10\x17\x0f\x00\x00\x00\x00\x00\x00\xfd\x04\x0f\x11\x10\x06\x00\x00\x00\x00\x00\x00\xfe\x03\x11\x10\x11\x00\x00\x00\x00\x00\x00' >"$a/explosions.bin"
# once found: a metal read on a world whose metal map was never sized
printf '\x53\x70\x61\x77\x6e\x43\x45\x47\x00\x00\x00\x00\x00\xfd\x04\x0f\x11\x10\x06\x00\x00\x00\x00\x00\x00\xfe\x03\x11\x10\x11\x00\x00\x00\x00\x00\x00' >"$a/unsized-metal.bin"
# the UnitScript table: a turn and a query from inside call-ins, a frame, CallAsUnit of a wait
u="$seeds/lua_unit_script_fuzz"
printf '\x02\x1a\x04\x08\x0a\x01\x0c\x00\x00\x00\x00\x00\x01\x1c\x04\x0a\x0a\x0b\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$u/calls.bin"
printf '\x00\x05\x03\x0d\x17\x02\x00\x00\x00\x00\x00\x00\x21\x11\x02\x01\x02\x00\x00\x00\x00\x00\x00\x00' >"$u/outside.bin"
# user interface code: call-ins answering every type, layouts good and bad, settings
s="$seeds/luaui_callin_fuzz"
cat >"$s/answers.lua" <<-'LUA'
	local answers = {true, false, 0, "0", 12, "12ab", {}, function() end, 1/0, 0/0}
	local n = 0
	local function next() n = n % #answers + 1 return answers[n] end
	for _, name in ipairs({"KeyPress", "KeyRelease", "TextInput", "MousePress", "MouseMove", "MouseWheel",
	                       "IsAbove", "GetTooltip", "WorldTooltip", "DefaultCommand", "CommandNotify",
	                       "AddConsoleLine", "MapDrawCmd", "GotChatMsg", "DrawScreen", "Update"}) do
		_G[name] = function(...) return next(), ... end
	end
	function ConfigureLayout(text) Tarnel.SetConfigString("FuzzLayout", text, true) end
	function ShockFront(p, x, y, z) error({p}) end
	Tarnel.SetShockFrontFactors(1, 0, 10)
LUA
cat >"$s/layout.lua" <<-'LUA'
	function LayoutButtons(x, y, n, cmds)
		return "menu", x, y, {1, 3}, {{name = "n", ACTIONS = {"x", "@y", 1}, id = "12ab"}, {}, {Bad = {}}, {[1] = 2}},
			{2}, {[1] = "tex"}, {[2] = "name"}, {[3] = "tip"}, {[2] = {[0] = "x", [1] = 5}}, {[0] = 1, [2] = 2}
	end
	Tarnel.SetConfigInt("FuzzInt", 2.9)
	Tarnel.SetConfigFloat("FuzzFloat", 0.1, true)
	local params = Tarnel.GetConfigParams()
	return Tarnel.GetConfigInt("FuzzInt", 5), Tarnel.GetConfigString("FuzzFloat"), #params
LUA
cat >"$s/declines.lua" <<-'LUA'
	function LayoutButtons() return "disabled" end
	function DrawInMiniMap() gl = nil error("x") end
	function ViewResize(t) for k, v in pairs(t) do t[k] = nil end end
LUA
# Seeds of the interface API program: groups of 12 bytes (rights, function, argument
# count, argument picks): orders to unit tables and command arrays, selections.
a="$seeds/luaui_api_fuzz"
printf '\x03\x03\x04\x10\x09\x12\x00\x00\x00\x00\x00\x00\x02\x06\x02\x10\x13\x00\x00\x00\x00\x00\x00\x00' >"$a/orders.bin"
printf '\x0f\x0a\x02\x10\x0e\x00\x00\x00\x00\x00\x00\x00\x0f\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$a/select.bin"
# Camera states, a dolly curve, curve samples and a screen ray; a drawing mask on a unit.
printf '\x0f\x3d\x02\x1e\x0f\x00\x00\x00\x00\x00\x00\x00\x0f\x41\x03\x0f\x20\x21\x00\x00\x00\x00\x00\x00\x0f\x52\x04\x0f\x20\x21\x22\x00\x00\x00\x00\x00\x0f\x5a\x02\x22\x22\x00\x00\x00\x00\x00\x00\x00' >"$a/camera.bin"
printf '\x0f\x26\x02\x06\x15\x00\x00\x00\x00\x00\x00\x00\x0f\x34\x01\x06\x00\x00\x00\x00\x00\x00\x00\x00' >"$a/drawing.bin"
# What the view shows, and palette indices.
printf '\x0f\x5b\x02\x0f\x15\x00\x00\x00\x00\x00\x00\x00\x2f\x5c\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0f\x64\x02\x06\x22\x00\x00\x00\x00\x00\x00\x00' >"$a/view.bin"
# The command menu: a conditional text command, an armed command, a layout text with a
# zero byte, a queue drawn; a map mark, a selection volume and the render list.
printf '\x0f\x7b\x01\x23\x00\x00\x00\x00\x00\x00\x00\x00\x0f\x7d\x01\x0f\x00\x00\x00\x00\x00\x00\x00\x00\x0f\x82\x01\x24\x00\x00\x00\x00\x00\x00\x00\x00\x0f\x84\x01\x10\x00\x00\x00\x00\x00\x00\x00\x00' >"$a/menu.bin"
printf '\x0f\x92\x04\x0f\x0f\x0f\x09\x00\x00\x00\x00\x00\x0f\x9b\x08\x06\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x00\x2f\x9f\x02\x0f\x0e\x00\x00\x00\x00\x00\x00\x00' >"$a/marks.bin"
# Ground decals: one made, squared up, faded by NaN, tinted by huge and negative numbers.
printf '\x0f\xaa\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0f\xac\x05\x25\x0f\x0f\x0f\x0f\x00\x00\x00\x00\x0f\xb1\x03\x25\x01\x0f\x00\x00\x00\x00\x00\x00\x0f\xb3\x05\x25\x04\x05\x17\x0f\x00\x00\x00\x00' >"$a/decals.bin"
# The second page of names (last byte odd): water values, sight colours of huge numbers,
# a map texture type, a load-lock turn and the replay names.
printf '\x0f\x00\x01\x26\x00\x00\x00\x00\x00\x00\x00\x01\x0f\x01\x05\x28\x28\x28\x28\x28\x00\x00\x00\x01\x0f\x06\x03\x27\x09\x02\x00\x00\x00\x00\x00\x01\x0f\x0e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x0f\x11\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01' >"$a/map.bin"
# gl calls: a byte for the call-in's mode (drawing, screen mode, safe mode), a count, then per call a
# function index, an argument count and the arguments' kinds and values
s="$seeds/lua_gl_fuzz"
printf '\x03\x05\x10\x02\x01\x03\x01\x04\x20\x01\x05\x10\x06\x00\x30\x03\x05\x11\x01\x02' >"$s/draw.bin"
printf '\x01\x04\x40\x01\x06\x03\x50\x02\x05\x12\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11' >"$s/matrix.bin"
printf '\x0b\x06\x07\x02\x04\x05push\x13\x01\x06\x02\x22\x02\x07\x02\x01\x02\x03\x00\x2a\x01\x06\x03' >"$s/lists.bin"
# Texture names: a head byte (length << 3 | prefix choice) and the name's bytes.
s="$seeds/lua_mattexture_fuzz"
printf '\x29los\x21\x11\x0112\x18%%s:1\x31shadow' >"$s/names.bin"
printf '\x0b!1\x0d*0\x12#5x\x2a\x0c:abc' >"$s/stores.bin"
# Shader and framebuffer rounds: the compiler's uniforms (name, size, type), its log and
# verdicts, then calls whose definition tables are built key by key from the bytes.
s="$seeds/lua_shaders_fuzz"
printf '\x02\x05scale\x01\x00\x09lights[0]\x04\x05\x02ok\x0f\x00\x01\x03\x00\x03\x04\x0evoid main() {}\x00\x04\x04\x0evoid main() {}\x04\x02\x07\x02\x01\x05scale\x02\x03\x0b\x05\x02\x04\x05scale\x02\x03' >"$s/program.bin"
printf '\x00\x00\x00\x01\x02\x0c\x02\x05\x00\x0f\x07\x03\x00\x01\x00\x05\x00\x11\x12\x01\x03\x02\x00\x04\x05color0' >"$s/framebuffer.bin"
printf '\x01\x03abc\x02\x06\x00\x00\x01\x04\x01\x04\x05broken\x0a\x05\x02\x00\x03\x09\xfa' >"$s/failures.bin"
# Buffer rounds: four model places (start, count), the two buffers' targets, then calls: a
# byte choosing object and method, an argument count and the arguments' kinds and values.
s="$seeds/lua_vbo_fuzz"
printf '\x08\x03\x0b\x03\x0e\x03\x11\x03\x00\x01\x04\x02\x01\x06\x04\x02\x04\x0b\x01\x03\x04\x05\x06\x01\x02\x03\x04\x05\x06\x18\x02\x02\x01\x00\x01\x08\x05\x01\x06\x03\x01\x04\x06\x00' >"$s/define-upload.bin"
printf '\x08\x03\x0b\x03\x0e\x03\x11\x03\x01\x00\x04\x02\x01\x01\x00\x04\x02\x01\x06\x01\x05\x02\x04\x01\x01\x01\x01\x03\x01\x06\x01\x11\x02\x05\x03\x01\x02\x03\x17\x00' >"$s/vertex-array.bin"
# Material rounds: the compiler's active uniforms (a count, then a byte each), then per
# round a material type and a table built key by key (key kind, key, value kind, value),
# then the pass and an object for the per-object uniforms.
s="$seeds/lua_materials_fuzz"
printf '\x02\x00\x09\x01\x02\x00\x00\x00\x07\x09\x14\x00\x2c\x01\x00\x03\x03\x01\x00\x00\x05\x06\x05\x01\x07\x00\x03' >"$s/shader-uniforms.bin"
printf '\x00\x01\x03\x20\x03\x02\x02\x00\x01\x01\x02\x0a\x00\x02\x24\x02\x40\x01\x04\x01\x01\x03\x02\x05\x01\x01\x05\x00\x09' >"$s/textures-camera.bin"
# widget file names: a selector byte (the function, then the open mode), the name and,
# after a tab, a second name; the tricks a stranger's widget tries
s="$seeds/lua_widget_files_fuzz"
mkdir -p "$s"
printf '\x00LuaUI/Config/own.lua\n\x02LuaUI/Config/out.lua\n\x08LuaUI/Config/outdir/secret.lua\n\x03/etc/hostname\n' >"$s/links.txt"
printf '\x10LuaUI/Config/new.lua\n\x05LuaUI/Config/new.lua\tLuaUI/Config/outdir/moved.lua\n\x04LuaUI/Config/s.txt\n' >"$s/writes.txt"
printf '\x06LUAUI/Config/x.txt\n\x07../data/tarnelsettings.cfg\n\x12tarnelsettings.cfg\n\x01linked/secret.lua\n\x02\n' >"$s/names.txt"
