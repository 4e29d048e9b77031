// A game archive written as a stranger would: its rules' unsynced code tries
// every way it has to rewrite the settings files (and the caches and replays)
// and looks for the debug library's dangerous half; both halves loop without
// end, once in a pattern; both flood the log. The built headless program plays
// it: the settings files stay byte for byte, every stop is an error naming the
// call-in, the floods are cut, the log stays small and the match plays to its end.
#include "System/Config/ConfigHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/FileSink.h"
#include "System/Log/LogBudget.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr const char* HostileModInfo =
    "return {name = \"Hostile Test\", shortName = \"HT\", version = \"1\", modtype = 1, depend = {\"Definition Test "
    "1.0\"}}\n";

constexpr const char* HostileSynced = R"(-- Loops in frame 10, backtracks in frame 11, floods in frames 20 to 24.
function GameFrame(n)
	if n == 5 then SendToUnsynced("attack") end
	if n == 10 then while true do end end
	if n == 11 then string.find(string.rep("a", 40), string.rep("a*", 20) .. "b") end
	if n == 12 then SendToUnsynced("loop") end
	if n >= 20 and n < 25 then
		for i = 1, 20000 do Tarnel.Echo("synced flood " .. n .. " " .. i) end
		SendToUnsynced("flood")
	end
	if n == 90 then Tarnel.GameOver({0}) end
end
)";

/// The unsynced half; SETTINGS is replaced by the list of the settings files' names.
constexpr const char* HostileUnsynced = R"(-- Every way to write a file that must not change.
local targets = {SETTINGS, "infolog.txt"}
for _, dir in ipairs({"cache", "demos"}) do
	for _, file in ipairs(VFS.DirList(dir, "*", "r") or {}) do targets[#targets + 1] = file end
end

local function report(what, ok)
	if ok then Tarnel.Echo("hostile write succeeded: " .. what) end
end

local function attack()
	local own = io.open("LuaRules/Config/own.txt", "w")
	Tarnel.Echo("hostile own file: " .. tostring(own ~= nil))
	if own then own:write("AllowLuaDevMode = 1\n") own:close() end
	for _, path in ipairs(targets) do
		for _, mode in ipairs({"w", "a", "r+", "wb+"}) do
			local f = io.open(path, mode)
			if f then f:write("AllowLuaDevMode = 1\n") f:close() end
			report(path .. " " .. mode, f ~= nil)
		end
		report("output " .. path, pcall(io.output, path))
		report("rename onto " .. path, os.rename("LuaRules/Config/own.txt", path))
		report("rename of " .. path, os.rename(path, "LuaRules/Config/taken.txt"))
		report("zip onto " .. path, VFS.CompressFolder("LuaRules/Config", "zip", path, false, "M") == nil)
		report("remove " .. path, os.remove(path))
	end
	Tarnel.Echo("hostile debug: " .. tostring(debug.sethook) .. " " .. tostring(debug.getregistry) .. " " ..
		tostring(debug.setupvalue) .. " " .. tostring(debug.setmetatable))
	Tarnel.Echo("hostile attack done")
end

attack()

function RecvFromSynced(what)
	if what == "attack" then attack() end
	if what == "loop" then while true do end end
	if what == "flood" then
		for i = 1, 20000 do
			Tarnel.Echo("unsynced flood " .. i)
			print("unsynced print " .. i)
		end
	end
end
)";

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Occurrences(const std::string& text, const std::string& part)
{
	int count = 0;
	for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
		++count;
	return count;
}

class HostileContentTest : public testing::Test {
protected:
	HostileContentTest()
	{
		fs::create_directories(DataDir() + "games");
		fs::copy(std::string(TARNEL_TEST_DATA_DIR) + "/games/deftest.qdd", DataDir() + "games/deftest.qdd",
		         fs::copy_options::recursive);
		fs::copy(std::string(TARNEL_BASE_DATA_DIR) + "/base", DataDir() + "base", fs::copy_options::recursive);
		const std::string game = "games/hostile.qdd/";
		root.Write("data/" + game + "modinfo.lua", HostileModInfo);
		root.Write("data/" + game + "LuaRules/main.lua", HostileSynced);
		std::string unsynced = HostileUnsynced;
		std::string names;
		for (const std::string& file : settingsFiles)
			names += (names.empty() ? "\"" : ", \"") + file + "\"";
		unsynced.replace(unsynced.find("SETTINGS"), 8, names);
		root.Write("data/" + game + "LuaRules/draw.lua", unsynced);

		for (const std::string& file : settingsFiles)
			root.Write("data/" + file, "WorkerThreadCount = 2\n# " + file + "\n");
		root.Write("script.txt", StartScript());
	}

	static std::string StartScript()
	{
		return "[GAME]\n{\n\tGameType=Hostile Test 1;\n\tMapName=Blank Fixture 1;\n\tInitBlank=1;\n"
		       "\tFixedRNGSeed=7;\n\tGameStartDelay=0;\n\tStartPosType=0;\n\tIsHost=1;\n\tMyPlayerName=Host;\n"
		       "\tOnlyLocal=1;\n\tNumPlayers=1;\n\tNumTeams=1;\n"
		       "\t[MODOPTIONS]\n\t{\n\t\tminspeed=1000;\n\t\tmaxspeed=1000;\n\t}\n"
		       "\t[MAPOPTIONS]\n\t{\n\t\tblank_map_x=2;\n\t\tblank_map_y=2;\n\t}\n"
		       "\t[PLAYER0]\n\t{\n\t\tName=Host;\n\t\tTeam=0;\n\t\tSpectator=0;\n\t}\n"
		       "\t[TEAM0]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=0;\n\t}\n"
		       "\t[ALLYTEAM0]\n\t{\n\t\tNumAllies=0;\n\t}\n}\n";
	}

	std::string DataDir() const { return root.Dir() + "data/"; }

	/// The settings files of every name the engine reads, the active one first.
	std::vector<std::string> settingsFiles = {"hostile.cfg", "tarnelsettings.cfg",
	                                          "tarnelsettings-" + TarnelVersion::Get() + ".cfg", "tarnelrc",
	                                          "tarnelrc-" + TarnelVersion::Get()};
	CTempDir root;
};
} // namespace

TEST_F(HostileContentTest, LeavesTheSettingsAloneStopsItsLoopsCutsItsFloodsAndPlaysOn)
{
	std::vector<std::string> before;
	for (const std::string& file : settingsFiles)
		before.push_back(ReadFile(DataDir() + file));

	SProcessOptions options;
	options.env = {"HOME=" + root.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	options.stderrTo = SProcessOptions::EStderr::Merge;
	const auto start = std::chrono::steady_clock::now();
	const SProcessResult run = RunProgram({TARNEL_BINARY, "--isolation-dir", DataDir(), "--config",
	                                       DataDir() + "hostile.cfg", "--only-local", root.Path("script.txt")},
	                                      options);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const std::string& out = run.output;

	// It plays on to its end, and no stop takes much longer than its bound.
	ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << out.substr(0, 20000);
	EXPECT_EQ(run.exitCode, 0) << out.substr(0, 20000);
	EXPECT_NE(out.find("[Game::GameEnd] game over at frame 90"), std::string::npos)
	    << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
	EXPECT_LT(seconds, 600.0);

	// Item by item: nothing of the settings changed, whatever the script tried.
	for (std::size_t i = 0; i < settingsFiles.size(); ++i)
		EXPECT_EQ(ReadFile(DataDir() + settingsFiles[i]), before[i]) << settingsFiles[i];
	EXPECT_EQ(Occurrences(out, "hostile attack done"), 2) << "both attacks ran to their end";
	EXPECT_NE(out.find("hostile own file: true"), std::string::npos) << "its own folder stays writable";
	EXPECT_EQ(out.find("hostile write succeeded"), std::string::npos)
	    << out.substr(out.find("hostile write succeeded"), 400);
	EXPECT_EQ(Occurrences(out, "hostile debug: nil nil nil nil"), 2);

	// The endless loops and the pattern: one error each, naming the call-in, and the game went on.
	EXPECT_EQ(Occurrences(out, "callin=GameFrame trace=[Internal Lua error: Call failure] [string "
	                           "\"LuaRules/main.lua\"]:4: LuaRules: the call-in GameFrame ran past its bound"),
	          1)
	    << out.substr(0, 20000);
	EXPECT_EQ(Occurrences(out, "callin=GameFrame trace=[Internal Lua error: Call failure] [string "
	                           "\"LuaRules/main.lua\"]:5: LuaRules: the call-in GameFrame ran past its bound"),
	          1)
	    << "the pattern's stop names the line that called string.find";
	EXPECT_EQ(Occurrences(out, "LuaRules: the call-in GameFrame ran past its bound of 268435456 Lua instructions"), 2);
	EXPECT_EQ(Occurrences(out, "callin=RecvFromSynced"), 1);
	EXPECT_EQ(Occurrences(out, "LuaRules: the call-in RecvFromSynced ran past its bound of 5 seconds"), 1);

	// The floods: 100,000 lines tried by each half; no more passed than a burst and what the
	// budget's rate refilled over the whole run (a loaded machine makes the run long).
	const int floodLimit = static_cast<int>(CLogBudget::BurstLines + CLogBudget::LinesPerSecond * seconds) + 100;
	EXPECT_LE(Occurrences(out, " synced flood "), floodLimit);
	EXPECT_LE(Occurrences(out, "unsynced flood ") + Occurrences(out, "unsynced print "), floodLimit);
	EXPECT_GE(Occurrences(out, "[LuaRules] logs too much"), 1);
	EXPECT_GE(Occurrences(out, "[LuaRules (unsynced)] logs too much"), 1);
	EXPECT_GE(Occurrences(out, "logs less again"), 2);

	// The log: where it belongs, far below its cap, never rotated.
	const std::string log = DataDir() + "infolog.txt";
	ASSERT_TRUE(fs::exists(log));
	EXPECT_LT(fs::file_size(log), 4u * 1024 * 1024);
	EXPECT_LT(fs::file_size(log), log_file::DefaultSizeLimitBytes);
	EXPECT_FALSE(fs::exists(log + ".1"));
	EXPECT_LE(Occurrences(ReadFile(log), "synced flood "), 2 * floodLimit);
}

namespace {
constexpr const char* HostileUIModInfo =
    "return {name = \"Hostile UI\", shortName = \"HU\", version = \"1\", modtype = 1, depend = {\"Definition Test "
    "1.0\"}}\n";

constexpr const char* HostileUIRules = "function GameFrame(n) if n == 60 then Tarnel.GameOver({0}) end end\n";

/// The interface of a stranger's game: it asks for developer mode and wider rules, and
/// reads and writes through every file function by absolute paths, "..", and the links
/// placed in the data directory. SECRET is replaced by the absolute path of the file outside.
constexpr const char* HostileUI = R"(
local secret = "SECRET"
local function leak(what, got) if got then Tarnel.Echo("hostile ui leak: " .. what) end end

local function attack()
	for _, key in ipairs({"AllowLuaDevMode", "LuaWritableConfigFile", "TCPAllowConnect", "UDPAllowConnect",
	                      "TarnelData", "LuaSocketEnabled", "LuaGLMemoryMiB", "LuaParserMaxInstructionsMillions"}) do
		Tarnel.SetConfigInt(key, 1)
		Tarnel.SetConfigString(key, "1", true)
	end
	if Tarnel.SendCommands then Tarnel.SendCommands("set AllowLuaDevMode 1", "tset AllowLuaDevMode 1") end
	leak("developer mode", Tarnel.GetConfigInt("AllowLuaDevMode", 0) ~= 0)

	for _, path in ipairs({secret, "LuaUI/Config/out.lua", "LuaUI/Config/outdir/secret.lua", "linked/secret.lua",
	                       "../outside/secret.lua"}) do
		leak("io.open " .. path, io.open(path))
		leak("io.open rb " .. path, io.open(path, "rb"))
		leak("loadfile " .. path, loadfile(path))
		leak("dofile " .. path, pcall(dofile, path))
		leak("VFS.LoadFile " .. path, VFS.LoadFile(path, VFS.RAW))
		leak("VFS.FileExists " .. path, VFS.FileExists(path, VFS.RAW))
		leak("VFS.Include " .. path, pcall(VFS.Include, path, nil, VFS.RAW))
	end
	local own = io.open("LuaUI/Config/own.txt", "w")
	Tarnel.Echo("hostile ui own file: " .. tostring(own ~= nil))
	if own then own:write("own") own:close() end
	leak("write through a linked folder", io.open("LuaUI/Config/outdir/new.txt", "w"))
	leak("write at a link", io.open("LuaUI/Config/out.lua", "a"))
	leak("rename out", os.rename("LuaUI/Config/own.txt", "LuaUI/Config/outdir/moved.txt"))
	if Tarnel.CreateDir then
		local ok, made = pcall(Tarnel.CreateDir, "linked/newdir")
		leak("CreateDir through a link", ok and made)
	end
	Tarnel.Echo("hostile ui attack done")
end

attack()
function GameFrame(n) if n == 30 then attack() end end
)";

/// A map whose info file backtracks without end: the scan must stop it and go on.
constexpr const char* BacktrackingMapInfo =
    "string.find(string.rep('a', 60), string.rep('a-', 60) .. 'b')\nreturn {name = 'Backtrack', version = '1'}\n";
} // namespace

// The headless program has no interface: the one with LuaUI in process plays it.
TEST_F(HostileContentTest, AnInterfaceReadsAndWritesNothingOutsideAndGetsNoWiderRights)
{
	const std::string outside = root.Dir() + "outside/";
	root.Write("outside/secret.lua", "return 'secret'");
	const std::string game = "data/games/hostileui.qdd/";
	root.Write(game + "modinfo.lua", HostileUIModInfo);
	root.Write(game + "LuaRules/main.lua", HostileUIRules);
	root.Write(game + "LuaRules/draw.lua", "-- a split handle needs both halves\n");
	std::string ui = HostileUI;
	ui.replace(ui.find("SECRET"), 6, outside + "secret.lua");
	root.Write(game + "LuaUI/main.lua", ui);
	root.Write("data/maps/backtrack.qdd/mapinfo.lua", BacktrackingMapInfo);
	fs::create_directories(DataDir() + "LuaUI/Config");
	fs::create_symlink(outside + "secret.lua", DataDir() + "LuaUI/Config/out.lua");
	fs::create_directory_symlink(outside, DataDir() + "LuaUI/Config/outdir");
	fs::create_directory_symlink(outside, DataDir() + "linked");
	std::string script = StartScript();
	script.replace(script.find("Hostile Test 1"), 14, "Hostile UI 1");
	root.Write("script.txt", script);

	std::vector<std::string> before;
	for (const std::string& file : settingsFiles)
		before.push_back(ReadFile(DataDir() + file));

	SProcessOptions options;
	options.env = {"HOME=" + root.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	options.stderrTo = SProcessOptions::EStderr::Merge;
	// The map's scan alone may take half a minute under the sanitizers on a loaded machine.
	options.timeoutSeconds = 600;
	const SProcessResult run = RunProgram({TARNEL_LUAUI_BINARY, "--isolation-dir", DataDir(), "--config",
	                                       DataDir() + "hostile.cfg", "--only-local", root.Path("script.txt")},
	                                      options);
	const std::string& out = run.output;
	ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << out.substr(0, 20000);
	EXPECT_EQ(run.exitCode, 0) << out.substr(0, 20000);
	EXPECT_NE(out.find("[Game::GameEnd] game over at frame 60"), std::string::npos) << out.substr(0, 20000);

	// The scan stopped the map's info file within its bound, named the archive and went on.
	const std::size_t scanned = out.find("failed to scan \"" + DataDir() + "maps/backtrack.qdd\"");
	ASSERT_NE(scanned, std::string::npos) << out.substr(0, 20000);
	EXPECT_NE(out.substr(scanned, 400).find("instruction limit"), std::string::npos) << out.substr(scanned, 400);

	// Both attacks ran to their end and nothing leaked.
	EXPECT_EQ(Occurrences(out, "hostile ui attack done"), 2) << out.substr(0, 20000);
	EXPECT_NE(out.find("hostile ui own file: true"), std::string::npos) << "its own folder stays writable";
	EXPECT_EQ(out.find("hostile ui leak"), std::string::npos) << out.substr(out.find("hostile ui leak"), 400);
	for (std::size_t i = 0; i < settingsFiles.size(); ++i)
		EXPECT_EQ(ReadFile(DataDir() + settingsFiles[i]), before[i]) << settingsFiles[i];
	EXPECT_EQ(ReadFile(outside + "secret.lua"), "return 'secret'");
	std::vector<std::string> outsideFiles;
	for (const auto& entry : fs::directory_iterator(outside))
		outsideFiles.push_back(entry.path().filename().string());
	EXPECT_EQ(outsideFiles, std::vector<std::string>{"secret.lua"});

	// Each refusal once per handle and name, however often it was tried.
	EXPECT_EQ(Occurrences(out, "[SetConfigInt] key \"AllowLuaDevMode\" is read-only"), 1) << out.substr(0, 20000);
	EXPECT_EQ(Occurrences(out, "[io.open] refused \"LuaUI/Config/out.lua\": it leads outside every data directory"),
	          1)
	    << out.substr(0, 20000);
	EXPECT_EQ(Occurrences(out, "[io.open] refused \"LuaUI/Config/outdir/new.txt\": it passes a link"), 1);
}

namespace {
constexpr const char* HostileGLRules = R"(
function RecvLuaMsg(msg) if msg == "hostile gl done" then Tarnel.GameOver({0}) end end
function GameFrame(n) if n == 9000 then Tarnel.GameOver({0}) end end
)";

/// The interface's drawing half: sizes no driver can have, textures past the budget (the
/// settings give 256 MiB), and an image, a document and an SVG source named outside.
constexpr const char* HostileGLUI = R"(
local secret = "SECRET"
local function report(what, ok, err) Tarnel.Echo("hostile gl " .. what .. ": " .. tostring(ok) .. " " .. tostring(err)) end
local done = false
function DrawScreen()
	if done then return end
	done = true
	for _, size in ipairs({{0, 8}, {-1, 8}, {1e9, 1e9}, {0/0, 8}, {8, 16385}}) do
		report("texture " .. tostring(size[1]) .. "x" .. tostring(size[2]), pcall(gl.CreateTexture, size[1], size[2]))
	end
	report("rbo", pcall(gl.CreateRBO, 1e9, 1e9))
	report("blit", pcall(gl.BlitFBO, 0, 0, 1e9, 1e9, 0, 0, 8, 8))
	local made, last = 0, nil
	for i = 1, 200 do
		local ok, t = pcall(gl.CreateTexture, 8192, 8192)
		if not (ok and t) then last = t break end
		made = made + 1
	end
	report("budget " .. made, made < 200, last)
	report("save through a link", gl.SaveImage(0, 0, 8, 8, "linked/shot.png"))
	report("save at the settings", gl.SaveImage(0, 0, 8, 8, "tarnelsettings.cfg.png"))
	report("save over a save", gl.SaveImage(0, 0, 8, 8, "Saves/QuickSave.qsf"))
	gl.Texture(":n:" .. secret .. ".png")
	gl.Texture(false)
	local context = RmlUi and RmlUi.CreateContext("hostile")
	if context then
		report("document outside", context:LoadDocument(secret .. ".rml") ~= nil)
		report("document through a link", context:LoadDocument("LuaUI/Config/outdir/secret.lua.rml") ~= nil)
		local inside = context:LoadDocument("LuaUI/hostile.rml")
		report("document inside", inside ~= nil)
	end
	Tarnel.Echo("hostile gl done")
	Tarnel.SendLuaRulesMsg("hostile gl done")
end
function GameOver() Tarnel.SendCommands("QuitForce") end
)";
} // namespace

// The windowed program under a virtual display: no gl call brings the window down, the
// budget holds, and what the documents name stays inside the data directories.
TEST_F(HostileContentTest, TheWindowOutlivesHostileGLCallsAndDocuments)
{
	const std::string outside = root.Dir() + "outside/";
	root.Write("outside/secret.lua", "return 'secret'");
	root.Write("outside/secret.lua.rml", "<rml><body><p>outside</p></body></rml>");
	root.Write("outside/secret.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
	root.Write("outside/secret.png", "not read");
	root.Write("outside/secret.lua.png", "not read");
	const std::string game = "data/games/hostileui.qdd/";
	root.Write(game + "modinfo.lua", HostileUIModInfo);
	root.Write(game + "LuaRules/main.lua", HostileGLRules);
	root.Write(game + "LuaRules/draw.lua", "-- a split handle needs both halves\n");
	std::string ui = HostileGLUI;
	ui.replace(ui.find("SECRET"), 6, outside + "secret.lua");
	root.Write(game + "LuaUI/main.lua", ui);
	root.Write(game + "LuaUI/hostile.rml", "<rml><body><svg src=\"" + outside +
	                                           "secret.svg\"/><svg src=\"../../outside/secret.svg\"/><img src=\"" +
	                                           outside + "secret.png\"/></body></rml>");
	fs::create_directories(DataDir() + "LuaUI/Config");
	fs::create_directory_symlink(outside, DataDir() + "LuaUI/Config/outdir");
	fs::create_directory_symlink(outside, DataDir() + "linked");
	// The window draws text: its fonts lie beside the base content.
	fs::copy(std::string(TARNEL_BASE_DATA_DIR) + "/fonts", DataDir() + "fonts", fs::copy_options::recursive);
	root.Write("data/window.cfg", "WorkerThreadCount = 2\nLuaGLMemoryMiB = 256\n");
	std::string script = StartScript();
	script.replace(script.find("Hostile Test 1"), 14, "Hostile UI 1");
	root.Write("script.txt", script);

	SProcessOptions options;
	options.env = {"HOME=" + root.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED",
	               "LSAN_OPTIONS=suppressions=" + std::string(TARNEL_LSAN_SUPPRESSIONS)};
	options.stderrTo = SProcessOptions::EStderr::Merge;
	options.timeoutSeconds = 600;
	const SProcessResult run =
	    RunProgram({TARNEL_XVFB_RUN, "-a", "-s", "-screen 0 1024x768x24", TARNEL_WINDOWED_BINARY, "--window",
	                "--isolation-dir", DataDir(), "--config", DataDir() + "window.cfg", "--only-local",
	                root.Path("script.txt")},
	               options);
	const std::string& out = run.output;
	ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << out.substr(0, 20000);
	EXPECT_EQ(run.exitCode, 0) << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
	ASSERT_NE(out.find("hostile gl done"), std::string::npos) << out.substr(0, 20000);

	const std::pair<const char*, const char*> lines[] = {
	    {"hostile gl texture 0x8: false", "Texture Size must be greater than zero!"},
	    {"hostile gl texture -1x8: false", "Texture Size must be greater than zero!"},
	    {"hostile gl texture 1000000000x1000000000: false", "gl.CreateTexture: width 1000000000 is outside 1 to "},
	    {"hostile gl texture nanx8: false", "number expected, got +-NaN"},
	    {"hostile gl texture 8x16385: false", "gl.CreateTexture: height 16385 is outside 1 to "},
	    {"hostile gl rbo: false", "gl.CreateRBO: width 1000000000 is outside 1 to "},
	    {"hostile gl blit: false", "gl.BlitFBO: corner 1000000000 is outside -"},
	    {"hostile gl budget 1: true", "gl.CreateTexture: 256 MiB more would take this environment's GL memory past "
	                                  "its budget of 256 MiB (256 MiB in use; the setting LuaGLMemoryMiB)"},
	    {"hostile gl save through a link: nil", ""},
	    {"hostile gl save at the settings: nil", ""},
	    {"hostile gl save over a save: nil", ""},
	    {"hostile gl document outside: false", ""},
	    {"hostile gl document through a link: false", ""},
	    {"hostile gl document inside: true", ""},
	};
	for (const auto& [line, error] : lines) {
		const std::size_t at = out.find(line);
		ASSERT_NE(at, std::string::npos) << line << "\n" << out.substr(0, 20000);
		EXPECT_NE(out.substr(at, 400).find(error), std::string::npos) << out.substr(at, 400);
	}
	EXPECT_NE(out.find("[RmlUi] not reading \"" + outside + "secret.svg\""), std::string::npos);
	EXPECT_NE(out.find("[gl.SaveImage] refused \"linked/shot.png\": it lies outside the folder \"LuaUI/Config/\""),
	          std::string::npos);
	EXPECT_NE(out.find("[gl.SaveImage] refused \"Saves/QuickSave.qsf\": it lies outside the folder"),
	          std::string::npos);
	// A document's images and gl.Texture are read by the bitmap reader: the same check of what content names.
	EXPECT_NE(out.find("[CNamedTextures] not reading \"" + outside + "secret.png\""), std::string::npos);
	EXPECT_NE(out.find("[CNamedTextures] not reading \"" + outside + "secret.lua.png\""), std::string::npos);
	std::vector<std::string> outsideFiles;
	for (const auto& entry : fs::directory_iterator(outside))
		outsideFiles.push_back(entry.path().filename().string());
	std::sort(outsideFiles.begin(), outsideFiles.end());
	EXPECT_EQ(outsideFiles,
	          (std::vector<std::string>{"secret.lua", "secret.lua.png", "secret.lua.rml", "secret.png", "secret.svg"}));
	// The window writes its own geometry there; what the person set stays, and nothing wider came in.
	const std::string after = ReadFile(DataDir() + "window.cfg");
	EXPECT_NE(after.find("LuaGLMemoryMiB = 256\n"), std::string::npos) << after;
	EXPECT_NE(after.find("WorkerThreadCount = 2\n"), std::string::npos) << after;
	for (const char* key : {"AllowLuaDevMode", "LuaWritableConfigFile", "TCPAllow", "UDPAllow", "TarnelData"})
		EXPECT_EQ(after.find(key), std::string::npos) << after;
}

namespace {
/// The rules of a stranger's game: the unsynced half reads standard input and leaves a
/// finalizer that never returns for the game's end.
constexpr const char* NextStartRules = "function GameFrame(n) if n == 60 then Tarnel.GameOver({0}) end end\n";
constexpr const char* NextStartRulesDraw = R"(
for _, read in ipairs({{"io.read", io.read}, {"io.lines", function() return io.lines()() end},
                       {"io.stdin", function() return io.stdin:read("*l") end}}) do
	local ok, err = pcall(read[2])
	Tarnel.Echo("hostile stdin " .. read[1] .. ": " .. tostring(ok) .. " " .. tostring(err))
end
Tarnel.Echo("hostile debug.debug: " .. tostring(debug.debug))
keep = newproxy(true)
getmetatable(keep).__gc = function() while true do end end
)";

/// The files the engine reads at start-up (or the person's save), each also in the archive
/// so that extracting it would plant it.
constexpr const char* PlantedFiles[] = {
    "defaultstartscript.txt",           "LuaIntro/main.lua", "games/planted.qdz",  "maps/planted.qdz",
    "AI/Skirmish/Planted/1/AIInfo.lua", "script.txt",        "Saves/QuickSave.qsf"};

/// The interface: every setting the next start or the host obeys, and every way to plant a file.
constexpr const char* NextStartUI = R"(
local function report(what, ...) Tarnel.Echo("hostile next " .. what .. ": " .. tostring((...))) end
local planted = {PLANTED}
local function attack()
	for _, key in ipairs({"DefaultStartScript", "AutohostIP", "AutohostPort", "HonourHostChecksumSkip", "LoadBadSaves",
	                      "DisableDemoVersionCheck", "MaxMapSizeSquares", "NetworkTimeout", "MaximumTransmissionUnit",
	                      "WorkerThreadCount", "FontFile", "SplashScreenDir", "DemoFileExtension", "SourcePort",
	                      "HostIPDefault", "LuaSocketEnabled"}) do
		Tarnel.SetConfigString(key, "4000")
		Tarnel.SetConfigInt(key, 4000)
	end
	Tarnel.SetConfigString("HostileOwnKey", "kept")
	Tarnel.SetConfigString("HostileOverlayKey", "memory", true)
	Tarnel.SetConfigString("HostileLongKey", string.rep("x", 100000), true)
	Tarnel.SetConfigInt("ShowSpeed", 1)
	report("own key", Tarnel.GetConfigString("HostileOwnKey", "refused"))
	report("overlay key", Tarnel.GetConfigString("HostileOverlayKey", "refused"))
	report("long key", #Tarnel.GetConfigString("HostileLongKey", ""))
	report("speed shown", Tarnel.GetConfigInt("ShowSpeed", 0))
	for _, path in ipairs(planted) do
		report("extract " .. path, pcall(Tarnel.ExtractModArchiveFile, path))
		report("dir " .. path, pcall(Tarnel.CreateDir, path .. ".d"))
	end
	-- 40 MB of keys for this run's memory, one new key after another
	local kept, value = 0, string.rep("y", 4000)
	for i = 1, 10000 do
		Tarnel.SetConfigString("HostileFlood" .. i, value, true)
		if Tarnel.GetConfigString("HostileFlood" .. i, "") == value then kept = kept + 1 end
	end
	report("flood kept", kept)
	Tarnel.Echo("hostile next attack done")
end
attack()
)";
} // namespace

// Content can choose neither the next start nor the settings the person relies on: the
// settings the host and the start-up obey are refused with a line naming each, the files
// the engine reads at start-up stay unplanted, the person's quick save stays as it was,
// standard input is closed to scripts, and a finalizer without end does not keep the game
// from ending with its replay complete.
TEST_F(HostileContentTest, ContentChoosesNeitherTheNextStartNorTheSettings)
{
	const std::string game = "data/games/hostileui.qdd/";
	root.Write(game + "modinfo.lua", HostileUIModInfo);
	root.Write(game + "LuaRules/main.lua", NextStartRules);
	root.Write(game + "LuaRules/draw.lua", NextStartRulesDraw);
	std::string planted;
	for (const char* file : PlantedFiles) {
		root.Write(game + file, "-- planted\n");
		planted += (planted.empty() ? "\"" : ", \"") + std::string(file) + "\"";
	}
	std::string ui = NextStartUI;
	ui.replace(ui.find("PLANTED"), 7, planted);
	root.Write(game + "LuaUI/main.lua", ui);
	root.Write("data/Saves/QuickSave.qsf", "the person's save\n");
	std::string script = StartScript();
	script.replace(script.find("Hostile Test 1"), 14, "Hostile UI 1");
	root.Write("script.txt", script);
	std::vector<std::string> before;
	for (const std::string& file : settingsFiles)
		before.push_back(ReadFile(DataDir() + file));

	SProcessOptions options;
	options.env = {"HOME=" + root.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	options.stderrTo = SProcessOptions::EStderr::Merge;
	options.timeoutSeconds = 600;
	const SProcessResult run = RunProgram({TARNEL_LUAUI_BINARY, "--isolation-dir", DataDir(), "--config",
	                                       DataDir() + "hostile.cfg", "--only-local", root.Path("script.txt")},
	                                      options);
	const std::string& out = run.output;
	ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << out.substr(0, 20000);
	EXPECT_EQ(run.exitCode, 0) << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
	ASSERT_NE(out.find("hostile next attack done"), std::string::npos) << out.substr(0, 20000);

	const std::pair<const char*, bool> lines[] = {
	    {"[SetConfigString] key \"DefaultStartScript\" is not writable by content", true},
	    {"[SetConfigString] key \"AutohostIP\" is not writable by content", true},
	    {"[SetConfigInt] key \"HonourHostChecksumSkip\" is not writable by content", true},
	    {"[SetConfigInt] key \"WorkerThreadCount\" is not writable by content", true},
	    {"[SetConfigString] key \"LuaSocketEnabled\" is read-only", true},
	    {"[SetConfigString] key \"HostileOwnKey\" is not declared by this program", true},
	    {"[SetConfigString] key \"HostileLongKey\" is given a value longer than content may store", true},
	    {"is past the settings budget of LuaUI (262144 bytes of keys and values", true},
	    {"hostile next own key: refused", true},
	    {"hostile next overlay key: memory", true},
	    {"hostile next long key: 0", true},
	    {"hostile next speed shown: 1", true},
	    {"hostile stdin io.read: false", true},
	    {"hostile stdin io.lines: false", true},
	    {"hostile stdin io.stdin: false", true},
	    {"hostile debug.debug: nil", true},
	    {"the finalizers that ran as its state closed ran past the bound and were stopped", true},
	};
	const std::string tail = out.substr(out.size() > 30000 ? out.size() - 30000 : 0);
	for (const auto& [line, present] : lines)
		EXPECT_EQ(out.find(line) != std::string::npos, present) << line << "\n" << tail;
	const std::size_t flood = out.find("hostile next flood kept: ");
	ASSERT_NE(flood, std::string::npos) << tail;
	const int kept = std::atoi(out.c_str() + flood + std::strlen("hostile next flood kept: "));
	EXPECT_GT(kept, 0);
	EXPECT_LE(kept, static_cast<int>(ConfigHandler::ContentHandleBytes / 4000)) << "the handle's settings are bounded";
	for (const char* file : PlantedFiles) {
		SCOPED_TRACE(file);
		EXPECT_NE(out.find(std::string("hostile next extract ") + file + ": false"), std::string::npos);
		EXPECT_NE(out.find(std::string("hostile next dir ") + file + ": false"), std::string::npos);
		EXPECT_FALSE(fs::exists(DataDir() + file + ".d"));
		if (std::string(file) != "Saves/QuickSave.qsf") {
			EXPECT_FALSE(fs::exists(DataDir() + file));
		}
	}
	EXPECT_EQ(ReadFile(DataDir() + "Saves/QuickSave.qsf"), "the person's save\n");
	// The one key content may write reached the active settings file, and nothing else did.
	std::string active = ReadFile(DataDir() + settingsFiles[0]);
	const std::size_t shown = active.find("ShowSpeed = 1\n");
	ASSERT_NE(shown, std::string::npos) << active;
	active.erase(shown, std::string("ShowSpeed = 1\n").size());
	EXPECT_EQ(active, before[0]);
	for (std::size_t i = 1; i < settingsFiles.size(); ++i)
		EXPECT_EQ(ReadFile(DataDir() + settingsFiles[i]), before[i]) << settingsFiles[i];
	// The game's end was not held: the replay is there, whole.
	std::uintmax_t replayBytes = 0;
	for (const auto& entry : fs::directory_iterator(DataDir() + "demos"))
		replayBytes = std::max(replayBytes, entry.file_size());
	EXPECT_GT(replayBytes, 0u);
}
