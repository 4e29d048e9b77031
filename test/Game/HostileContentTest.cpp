// A game archive written as a stranger would: its rules' unsynced code tries
// every way it has to rewrite the settings files (and the caches and replays)
// and looks for the debug library's dangerous half; both halves loop without
// end, once in a pattern; both flood the log. The built headless program plays
// it: the settings files stay byte for byte, every stop is an error naming the
// call-in, the floods are cut, the log stays small and the match plays to its end.
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/FileSink.h"
#include "System/Log/LogBudget.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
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
