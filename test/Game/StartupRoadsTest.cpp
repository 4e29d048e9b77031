// Which controller start-up picks from the command line, seen through the
// built headless program's log and exit code: the pre-game controller logs how
// it connects and runs the task it was given (here each ends in the failure its
// input leads to: no such host, map, replay or usable save), the menu logs that
// it has nothing.
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct SRoad {
	const char* what;
	/// Arguments after the program; "@DIR@" stands for the case's directory.
	std::vector<std::string> args;
	/// A file in the case's directory (named by `file`), when not empty.
	std::string script;
	int exitCode;
	/// Lines the log must show ("@DIR@" as above).
	std::vector<std::string> expected;
	std::vector<std::string> absent;
	const char* file = "script.txt";
};

std::string Expand(std::string text, const std::string& dir)
{
	for (std::size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@"))
		text.replace(at, 5, dir);
	return text;
}
} // namespace

TEST(StartupRoads, CommandLineChoosesTheFirstController)
{
	const std::string scriptWith = "[GAME]\n{\n\tMyPlayerName=Ann;\n\tIsHost=1;\n";
	const SRoad roads[] = {
	    {"an address joins that host as a client",
	     {"tarnel://Bob:secret@nonexistent.invalid:8452"},
	     "",
	     (-1003) & 0xff,
	     {"[CPreGame] using client IP nonexistent.invalid and port 8452",
	      "could not resolve host \"nonexistent.invalid\""},
	     {"secret", "[PreGame::StartServer]"}},
	    {"an address the parser rejects",
	     {"tarnel://example.org:port"},
	     "",
	     (-1003) & 0xff,
	     {"invalid url specified: tarnel://example.org:port"},
	     {}},
	    {"a start script is loaded by the host",
	     {"@DIR@script.txt"},
	     scriptWith + "}\n",
	     (-1003) & 0xff,
	     {"[StartScript] Loading StartScript from: @DIR@script.txt", "[CPreGame] using server IP localhost",
	      "[PreGame::StartServer]", "No map selected in startscript"},
	     {}},
	    {"a start script naming a replay plays it as its spectating host",
	     {"@DIR@script.txt"},
	     scriptWith + "\tDemoFile=demos/last.qdfz;\n}\n",
	     (-1003) & 0xff,
	     {"[PreGame::ReadDataFromDemo] pre-scanning demo file \"demos/last.qdfz\"",
	      "Demofile not found: demos/last.qdfz"},
	     {"[PreGame::StartServer]"}},
	    {"a start script naming a save loads it",
	     {"@DIR@script.txt"},
	     scriptWith + "\tSaveFile=Saves/one.qsf;\n}\n",
	     1004 & 0xff,
	     {"[PreGame::LoadSaveFile] incompatible save-file specified"},
	     {"[PreGame::StartServer]"}},
	    {"a save's extension in capitals",
	     {"@DIR@Two.QSF"},
	     "",
	     1004 & 0xff,
	     {"[PreGame::LoadSaveFile] incompatible save-file specified"},
	     {"unknown save-file extension"}},
	    {"a missing start script",
	     {"@DIR@missing.txt"},
	     "",
	     (-1003) & 0xff,
	     {"Setup-script does not exist in given location: @DIR@missing.txt"},
	     {}},
	    {"a game and a map host a generated minimal script",
	     {"--game", "Some Game", "--map", "Some Map"},
	     "",
	     (-1003) & 0xff,
	     {"using map \"Some Map\"", "Dependent archive \"some map\""},
	     {"[SelectMenu]"}},
	    {"a replay by its extension, in capitals",
	     {"@DIR@Last.QDFZ"},
	     "",
	     (-1003) & 0xff,
	     {"[PreGame::ReadDataFromDemo] pre-scanning demo file \"@DIR@Last.QDFZ\""},
	     {}},
	    {"a replay by its contents under a start script's name",
	     {"@DIR@game.txt"},
	     std::string("tarnel demofile\0", 16) + "rest of the header",
	     (-1003) & 0xff,
	     {"[PreGame::ReadDataFromDemo] pre-scanning demo file \"@DIR@game.txt\""},
	     {"[StartScript]"},
	     "game.txt"},
	    {"a game without a map would open the menu, which the headless program has not",
	     {"--game", "Some Game"},
	     "",
	     0,
	     {"[TarnelApp] the headless program has no menu: give it a start script, a replay or a saved game"},
	     {"[PreGame", "[SelectMenu]"}},
	    {"a Lua menu's archive, which the headless program has no menu for",
	     {"--menu", "Some Menu"},
	     "",
	     2,
	     {"[TarnelApp] the headless program has no menu: give it a start script, a replay or a saved game"},
	     {"[PreGame", "[LuaMenu"}},
	};
	for (const SRoad& road : roads) {
		SCOPED_TRACE(road.what);
		CTempDir dir;
		if (!road.script.empty())
			WriteFileText(dir.Path(road.file), road.script);
		std::vector<std::string> argv = {TARNEL_BINARY};
		for (const std::string& arg : road.args)
			argv.push_back(Expand(arg, dir.Dir()));
		SProcessOptions options;
		options.env = {"HOME=" + dir.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
		const SProcessResult r = RunProgram(argv, options);
		EXPECT_EQ(r.exitCode, road.exitCode) << r.output;
		const std::string log = ReadFileText(dir.Path(".config/tarnel/infolog.txt"));
		for (const std::string& line : road.expected)
			EXPECT_NE(log.find(Expand(line, dir.Dir())), std::string::npos) << line << "\n" << log;
		for (const std::string& line : road.absent)
			EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
	}
}
