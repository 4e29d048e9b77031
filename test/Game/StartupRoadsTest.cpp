// Which controller start-up picks from the command line, seen through the
// built headless program's log: the pre-game controller logs the client
// setup it got and what it was asked to load, the menu that it has nothing.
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
	     {"tarnel://Bob:secret@example.org:8452"},
	     "",
	     0,
	     {"[PreGame::PreGame] player=\"Bob\" host=0 address=example.org:8452"},
	     {"secret", "[PreGame::AsyncExecute]"}},
	    {"an address the parser rejects",
	     {"tarnel://example.org:port"},
	     "",
	     (-1003) & 0xff,
	     {"invalid url specified: tarnel://example.org:port"},
	     {}},
	    {"a start script is loaded by the host",
	     {"@DIR@script.txt"},
	     scriptWith + "}\n",
	     0,
	     {"[StartScript] Loading StartScript from: @DIR@script.txt", "player=\"Ann\" host=1",
	      "[PreGame::AsyncExecute] LoadSetupScript \"[GAME]"},
	     {}},
	    {"a start script naming a replay plays it as its spectating host",
	     {"@DIR@script.txt"},
	     scriptWith + "\tDemoFile=demos/last.qdfz;\n}\n",
	     0,
	     {"player=\"Ann (spec)\" host=1", "[PreGame::AsyncExecute] LoadDemoFile \"demos/last.qdfz\""},
	     {"LoadSetupScript"}},
	    {"a start script naming a save loads it",
	     {"@DIR@script.txt"},
	     scriptWith + "\tSaveFile=Saves/one.qsf;\n}\n",
	     0,
	     {"[PreGame::AsyncExecute] LoadSaveFile \"Saves/one.qsf\""},
	     {"LoadSetupScript"}},
	    {"a save's extension in capitals",
	     {"@DIR@Two.QSF"},
	     "",
	     0,
	     {"[PreGame::AsyncExecute] LoadSaveFile \"@DIR@Two.QSF\""},
	     {}},
	    {"a missing start script",
	     {"@DIR@missing.txt"},
	     "",
	     (-1003) & 0xff,
	     {"Setup-script does not exist in given location: @DIR@missing.txt"},
	     {}},
	    {"a game and a map host a generated minimal script",
	     {"--game", "Some Game", "--map", "Some Map"},
	     "",
	     0,
	     {"[PreGame::AsyncExecute] LoadSetupScript", "gametype=Some Game;", "mapname=Some Map;", "minimalsetup=1;"},
	     {"[SelectMenu]"}},
	    {"a replay by its extension, in capitals",
	     {"@DIR@Last.QDFZ"},
	     "",
	     0,
	     {"player=\"UnnamedPlayer (spec)\" host=1", "[PreGame::AsyncExecute] LoadDemoFile \"@DIR@Last.QDFZ\""},
	     {}},
	    {"a replay by its contents under a start script's name",
	     {"@DIR@game.txt"},
	     std::string("tarnel demofile\0", 16) + "rest of the header",
	     0,
	     {"[PreGame::AsyncExecute] LoadDemoFile \"@DIR@game.txt\""},
	     {"[StartScript]"},
	     "game.txt"},
	    {"a game without a map opens the menu",
	     {"--game", "Some Game"},
	     "",
	     0,
	     {"[SelectMenu] no menu yet: nothing to start"},
	     {"[PreGame"}},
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
