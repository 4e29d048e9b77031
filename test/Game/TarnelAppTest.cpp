/*
 * Runs the built headless and windowed programs as child processes and judges them from outside,
 * by exit code, captured output and the files they leave behind. Tests that look at files first
 * make a temporary home with CleanHome, pass it to RunTarnel or RunProgram, which return once the
 * child has ended, and then read the log, settings or cache below it. StartTarnel is the
 * lower-level way in, for a child that must run as another user or be watched while it is still
 * running. A few tests depend on the machine: without python3, or when not run as root, part of
 * their checks are skipped.
 */
#include "Game/TarnelApp.h"

#include "Game/GameCommands.h"
#include "System/GameVersion/TarnelVersion.h"

#include "TestFifo.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
/// A home of its own and none of the data-directory variables of the caller.
std::vector<std::string> CleanHome(const CTempDir& home, std::vector<std::string> more = {})
{
	// The default writable directory lies below HOME as .config/tarnel, so a fresh home keeps
	// settings, log and cache inside the test's temporary directory.
	more.insert(more.end(),
	            {"HOME=" + home.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"});
	return more;
}

/// Runs the built engine with the arguments; standard output is captured,
/// standard error left alone.
SProcessResult RunTarnel(const std::vector<std::string>& args, const std::vector<std::string>& envOverrides = {},
                         bool terminal = false)
{
	std::vector<std::string> argv = {TARNEL_BINARY};
	argv.insert(argv.end(), args.begin(), args.end());
	SProcessOptions options;
	options.env = envOverrides;
	// With terminal set the child's output is treated as a console's, which decides whether it is
	// coloured.
	options.terminal = terminal;
	return RunProgram(argv, options);
}

std::size_t Count(const std::string& text, const std::string& part)
{
	// Counts matches that do not overlap, since the search resumes behind the last one. The part
	// must not be empty, or the position would never advance.
	std::size_t n = 0;
	for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
		++n;
	return n;
}

/// Standard output without the console log's lines (those open with their time stamp).
std::string WithoutLogLines(const std::string& output)
{
	std::istringstream lines(output);
	std::string kept;
	// getline drops the line end and the loop adds it back, so a last line without one gains it.
	// Expected texts therefore end in a newline.
	for (std::string line; std::getline(lines, line);) {
		// Searching backwards from position 0 can match only at the start, so a line that merely
		// contains the stamp is kept.
		if (line.rfind("[t=", 0) != 0)
			kept += line + "\n";
	}
	return kept;
}

/// The JSON document of a listing command; false (with the reader's errors) when it is none.
bool ParseListing(const std::string& text, Json::Value& outRoot, std::string& outErrors)
{
	// newCharReader hands over ownership, so the unique_ptr frees the reader. The builder itself
	// is only needed for this one expression.
	const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
	return reader->parse(text.data(), text.data() + text.size(), &outRoot, &outErrors);
}
} // namespace

TEST(TarnelApp, SyncVersionPrintsTheSyncTextAndANewline)
{
	const SProcessResult r = RunTarnel({"--sync-version"});
	EXPECT_EQ(r.exitCode, 0);
	// Compared as a whole: a log line or any other extra text on standard output would fail the
	// test.
	EXPECT_EQ(r.output, TarnelVersion::GetSync() + "\n");
}

TEST(TarnelApp, SyncVersionWinsOverTheConfigListing)
{
	// The listing is named first on purpose: precedence decides, not the order on the command
	// line.
	const SProcessResult r = RunTarnel({"--list-config-vars", "--sync-version"});
	EXPECT_EQ(r.exitCode, 0);
	EXPECT_EQ(r.output, TarnelVersion::GetSync() + "\n");
}

TEST(TarnelApp, VersionFlagPrintsTheFullVersion)
{
	const SProcessResult r = RunTarnel({"--version"});
	EXPECT_EQ(r.exitCode, 0);
	EXPECT_NE(r.output.find(TarnelVersion::GetFull()), std::string::npos) << r.output;
}

TEST(TarnelApp, HelpStartsWithTheUsageMessage)
{
	const SProcessResult r = RunTarnel({"--help"});
	EXPECT_EQ(r.exitCode, 0);
	// The usage line repeats the program path as it was started, which is the first argument
	// RunTarnel passes.
	const std::string usage = std::string("Usage: ") + TARNEL_BINARY + " [options] [path_to_script.txt or demo.qdfz]\n";
	EXPECT_EQ(r.output.substr(0, usage.size()), usage);
	EXPECT_NE(r.output.find("--sync-version (Display program sync version (for online gaming))"), std::string::npos);
}

TEST(TarnelApp, HelpListsEveryFlagWithItsText)
{
	const SProcessResult r = RunTarnel({"--help"});
	// Stops here on a failed start; otherwise all the rows below would fail for that one reason.
	ASSERT_EQ(r.exitCode, 0);
	const struct {
		const char* flag;
		const char* text;
	} flags[] = {
	    {"sync-version", "Display program sync version (for online gaming)"},
	    {"gen-fontconfig", "Generate font-configuration database"},
	    {"fullscreen", "Run in fullscreen mode"},
	    {"window", "Run in windowed mode"},
	    {"hidden", "Start in background (minimised, no taskbar entry)"},
	    {"nocolor", "Disables colorized stdout"},
	    {"server", "Set listening IP for server"},
	    {"textureatlas", "Dump each finalized textureatlas in textureatlasN.tga"},
	    {"list-ai-interfaces", "Dump a list of available AI Interfaces to stdout"},
	    {"list-skirmish-ais", "Dump a list of available Skirmish AIs to stdout"},
	    {"list-config-vars", "Dump a list of config vars and meta data to stdout"},
	    {"list-def-tags", "Dump a list of all unitdef-, weapondef-, ... tags and meta data to stdout"},
	    {"list-unsynced-commands", "Dump a list of all unsynced commands to stdout"},
	    {"list-synced-commands", "Dump a list of all synced commands to stdout"},
	    {"list-ceg-classes", "Dump a list of available projectile classes to stdout"},
	    {"test-creg", "Test if all CREG classes are completed"},
	    {"safemode", "Turns off many things that are known to cause problems (i.e. on PC/Mac's with lower-end "
	                 "graphic cards)"},
	    {"config", "Exclusive configuration file"},
	    {"isolation", "Limit the data-dir (games & maps) scanner to one directory"},
	    {"isolation-dir", "Specify the isolation-mode data-dir (see --isolation)"},
	    {"write-dir", "Specify where Tarnel writes to."},
	    {"game", "Specify the game that will be instantly loaded"},
	    {"map", "Specify the map that will be instantly loaded"},
	    {"menu", "Specify a lua menu archive to be used by tarnel"},
	    {"name", "Set your player name"},
	    {"oldmenu", "Start the old menu"},
	    {"calc-checksum", "Calculate named archive checksum and write to cache, cant run in parallel"},
	    {"only-local", "Force OnlyLocal mode (no network listening sockets). Use for parallelized watching of "
	                   "multiplayer replays"},
	};
	for (const auto& f : flags) {
		// Name and text are matched together in the form "--name (text)", so a text attached to
		// the wrong flag is noticed.
		const std::string line = std::string("--") + f.flag + " (" + f.text + ")";
		EXPECT_NE(r.output.find(line), std::string::npos) << line;
	}
}

namespace {
std::string UnsyncedListing()
{
	// A registry of its own, filled in this process with the default executors. The expected
	// listing thus follows the command set, and adding a command needs no change here.
	UnsyncedGameCommands registry;
	registry.AddDefaultActionExecutors();
	return registry.JsonOutput();
}

std::string SyncedListing()
{
	SyncedGameCommands registry;
	registry.AddDefaultActionExecutors();
	return registry.JsonOutput();
}
} // namespace

TEST(TarnelApp, FirstCommandInPrecedenceOrderDecidesOutputAndExitCode)
{
	// Each row names a winner and one or more losers, which together with the listings further
	// down gives the order: font database, unsynced commands, synced commands, effect classes, AI
	// interfaces, skirmish AIs. The AI row puts the loser first to show that position does not
	// count.
	const struct {
		std::vector<std::string> args;
		int exitCode;
		std::string output;
	} cases[] = {
	    // the font database wins over every command; the headless program has no font library
	    {{"--list-unsynced-commands", "--sync-version", "--gen-fontconfig"},
	     1,
	     "[FtLibraryHandler::GenFontConfig] is unsuccesfull\n"},
	    {{"--list-unsynced-commands", "--list-synced-commands"}, 0, UnsyncedListing()},
	    {{"--list-synced-commands", "--list-ceg-classes"}, 0, SyncedListing()},
	    // after the quiet set-up; its restored log level may still say it is capped
	    // the build's data directory holds the engine's own AI interface and its own AI
	    {{"--list-skirmish-ais", "--list-ai-interfaces"},
	     0,
	     "#\n# Available AI Interfaces\n# -----------------------------\n# [Name]               [Version]\n"
	     "  C                    0.1\n#\n"},
	    {{"--list-skirmish-ais"},
	     0,
	     "# Available Tarnel Skirmish AIs\n# -----------------------------\n"
	     "# [Name]               [Version]            [Interface-name]     [Interface-version]\n"
	     "# Steward              0.1                  C                    0.1\n#\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.args.front());
		// A new home for each row, so no row sees the settings or cache of an earlier one.
		CTempDir home;
		const SProcessResult r = RunTarnel(c.args, CleanHome(home));
		EXPECT_EQ(r.exitCode, c.exitCode);
		// Equality and not a search: output of the losing command would show up here.
		EXPECT_EQ(WithoutLogLines(r.output), c.output);
	}
	{
		// the windowed program builds it; its own notices come first
		CTempDir home;
		std::vector<std::string> argv = {TARNEL_WINDOWED_BINARY, "--list-unsynced-commands", "--gen-fontconfig"};
		SProcessOptions options;
		options.env = CleanHome(home);
		const SProcessResult r = RunProgram(argv, options);
		EXPECT_EQ(r.exitCode, 0);
		const std::string out = WithoutLogLines(r.output);
		const std::string done = "[FtLibraryHandler::GenFontConfig] is succesfull\n";
		// Both sizes are unsigned, so the subtraction below would wrap around if the output were
		// shorter than the expected ending.
		ASSERT_GE(out.size(), done.size()) << out;
		EXPECT_EQ(out.substr(out.size() - done.size()), done) << out;
		EXPECT_EQ(out.find("null"), std::string::npos) << "no other command ran";
	}
	// the effect classes explosion generators create by name, as one object: the windowed
	// program has them all; the headless one makes no effects and lists only the delayed
	// spawner the simulation keeps
	const struct {
		const char* program;
		const char* first;
	} listings[] = {
	    {TARNEL_WINDOWED_BINARY, "{\n  \"CBitmapMuzzleFlame\": {\n    \"alias\": \"CBitmapMuzzleFlame\",\n"},
	    {TARNEL_BINARY, "{\n  \"CExpGenSpawner\": {\n    \"alias\": \"CExpGenSpawner\",\n"},
	};
	for (const auto& l : listings) {
		SCOPED_TRACE(l.program);
		CTempDir home;
		SProcessOptions options;
		options.env = CleanHome(home);
		// The second flag is there to lose: the output has to begin and end as the one JSON object
		// of the classes.
		const SProcessResult r = RunProgram({l.program, "--list-ceg-classes", "--list-ai-interfaces"}, options);
		EXPECT_EQ(r.exitCode, 0);
		const std::string listing = WithoutLogLines(r.output);
		EXPECT_EQ(listing.rfind(l.first, 0), 0u) << listing;
		ASSERT_GE(listing.size(), 7u);
		// The last seven characters close the last class and then the whole object, so nothing may
		// follow the listing. The size check above keeps the subtraction from wrapping around.
		EXPECT_EQ(listing.substr(listing.size() - 7), "\n  }\n}\n");
	}
}

TEST(TarnelApp, IsolationDirectoryIsInForceForTheAiListings)
{
	CTempDir home;
	CTempDir isolated;
	const SProcessResult r = RunTarnel({"--isolation-dir", isolated.Dir(), "--list-ai-interfaces"}, CleanHome(home));
	EXPECT_EQ(r.exitCode, 0);
	// The log's place shows which directory was in force: it must be in the isolation directory
	// and not in the home.
	EXPECT_TRUE(std::filesystem::exists(isolated.Path("infolog.txt")));
	EXPECT_FALSE(std::filesystem::exists(home.Path(".config/tarnel/infolog.txt")));
}

TEST(TarnelApp, ListConfigVarsPrintsJsonWithKeysAscending)
{
	const SProcessResult r = RunTarnel({"--list-config-vars"});
	ASSERT_EQ(r.exitCode, 0);

	Json::Value root;
	std::string errors;
	// Parses the raw output without removing log lines, so the listing has to be the only thing
	// printed.
	ASSERT_TRUE(ParseListing(r.output, root, errors)) << errors << r.output;
	ASSERT_TRUE(root.isObject());

	// The parsed object has no order of its own: read the keys from the text.
	std::vector<std::string> keys;
	std::istringstream lines(r.output);
	for (std::string line; std::getline(lines, line);) {
		// A top-level key has exactly two spaces before its quote; nested fields are indented
		// further and do not match. Three characters stand before the key and four after it: "
		// \"name\": {" has 11 characters, so 4 remain from position 3. The size check keeps size()
		// - 7 from wrapping around.
		if (line.size() > 6 && line.rfind("  \"", 0) == 0 && line.ends_with("\": {"))
			keys.push_back(line.substr(3, line.size() - 7));
	}
	// The parser merges repeated keys while the text scan counts them all, so a variable printed
	// twice makes the sizes differ, as does a line the scan missed.
	EXPECT_EQ(keys.size(), root.size());
	EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

	for (const std::string& key : keys) {
		SCOPED_TRACE(key);
		const Json::Value& var = root[key];
		const std::string type = var["type"].asString();
		// Values of these three types must be numbers in the JSON. Those of unsigned and
		// std::string variables must not be.
		const bool bare = (type == "bool" || type == "int" || type == "float");
		EXPECT_TRUE(bare || type == "unsigned" || type == "std::string") << type;
		for (const char* field : {"defaultValue", "minimumValue", "maximumValue", "safemodeValue"}) {
			// These fields are optional, and only those present are checked.
			if (var.isMember(field)) {
				EXPECT_EQ(var[field].isNumeric(), bare) << field;
			}
		}
		if (var.isMember("declarationFile")) {
			// The path starts at the source root, so the listing does not depend on where the
			// engine was built.
			EXPECT_EQ(var["declarationFile"].asString().rfind("rts/", 0), 0u);
		}
	}
}

TEST(TarnelApp, ListDefTagsPrintsEveryWeaponTagAsJson)
{
	const SProcessResult r = RunTarnel({"--list-def-tags"});
	ASSERT_EQ(r.exitCode, 0);

	Json::Value root;
	std::string errors;
	ASSERT_TRUE(ParseListing(r.output, root, errors)) << errors << r.output;
	const Json::Value& weapons = root["WeaponDefs"];
	ASSERT_EQ(weapons.size(), 182u);

	const Json::Value& velocity = weapons["weaponVelocity"];
	EXPECT_EQ(velocity["internalName"].asString(), "projectilespeed");
	EXPECT_EQ(velocity["fallbackName"].asString(), "maxVelocity");
	EXPECT_EQ(velocity["defaultValue"].asDouble(), 0.0);
	EXPECT_DOUBLE_EQ(velocity["minimumValue"].asDouble(), 0.01);
	// EXPECT_DOUBLE_EQ tolerates only a few units in the last place, so the listing must print
	// exactly these digits; a longer fraction would fail.
	EXPECT_DOUBLE_EQ(velocity["scaleValue"].asDouble(), 0.0333333);
	EXPECT_EQ(velocity["scaleValueString"].asString(), "INV_GAME_SPEED");
	EXPECT_EQ(velocity["type"].asString(), "float");
	EXPECT_EQ(weapons["accuracy"]["tagFunction"].asString(), "math::sin(x * math::PI / 0xafff)");
	const Json::Value& badColor = weapons["shield.badColor"];
	EXPECT_EQ(badColor["type"].asString(), "float4");
	// The type says four components, yet the default lists three.
	ASSERT_EQ(badColor["defaultValue"].size(), 3u) << "a colour lists three components";
	EXPECT_EQ(badColor["defaultValue"][0].asDouble(), 1.0);
	EXPECT_EQ(badColor["defaultValue"][1].asDouble(), 0.5);
	EXPECT_EQ(weapons["name"]["defaultValue"].asString(), "Weapon");

	// An independent reader that keeps the order of the keys.
	if (!HaveTool("python3"))
		GTEST_SKIP() << "no python3";
	// Json::Value sorts its keys by name, so the printed order cannot be checked through root. A
	// Python dict keeps the order of the text, which makes the first and last key visible. All the
	// checks above have already run if this part is skipped.
	const CTempDir dir;
	const std::string listing = dir.Write("tags.json", r.output);
	const SProcessResult check = RunProgram({"python3", "-c",
	                                         "import json, sys\n"
	                                         "w = json.load(open(sys.argv[1]))['WeaponDefs']\n"
	                                         "keys = list(w)\n"
	                                         "print(len(keys), keys[0], keys[-1])\n",
	                                         listing});
	EXPECT_EQ(check.exitCode, 0);
	EXPECT_EQ(check.output, "182 name soundHitWetVolume\n");
}

TEST(TarnelApp, ConsoleColoursNeedATerminalAndNoOptOut)
{
	const struct {
		std::vector<std::string> args;
		std::vector<std::string> env;
		bool terminal;
		bool coloured;
		const char* why;
	} cases[] = {
	    {{}, {}, true, true, "a terminal without opt-out gets colours"},
	    {{"--nocolor"}, {}, true, false, "--nocolor turns them off"},
	    {{}, {"TARNEL_NOCOLOR="}, true, false, "TARNEL_NOCOLOR turns them off, even when empty"},
	    {{}, {}, false, false, "redirected output stays plain"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CTempDir home;
		const SProcessResult r = RunTarnel(c.args, CleanHome(home, c.env), c.terminal);
		EXPECT_EQ(r.exitCode, 0);
		// Makes sure that something was logged: an empty output would otherwise pass as plain.
		ASSERT_NE(r.output.find("Using writeable configuration source"), std::string::npos) << r.output;
		// The escape character followed by "[" opens a terminal colour sequence. Its presence has
		// to equal the expected flag, so one line covers both outcomes.
		EXPECT_EQ(r.output.find("\x1b[") != std::string::npos, c.coloured) << r.output;
	}
}

TEST(TarnelApp, NormalStartWritesThePlayerNameToTheGivenSettingsFile)
{
	CTempDir dir;
	const std::string config = dir.Path("exclusive.cfg");
	const SProcessResult r = RunTarnel({"--config", config, "--name", "Some Player"}, CleanHome(dir));
	EXPECT_EQ(r.exitCode, 0);
	// The whole file is compared: the name is the only setting written, and its space has become
	// an underscore.
	EXPECT_EQ(ReadFileText(config), "name = Some_Player\n");
	EXPECT_FALSE(std::filesystem::exists(dir.Path(".config/tarnel/tarnelsettings.cfg")))
	    << "the exclusive file is the only one used";
}

TEST(TarnelApp, RelativeSettingsFileIsFoundFromTheWorkingDirectory)
{
	const struct {
		const char* why;
		const char* config;
		/// Written into the working directory first; null leaves the file to be created.
		const char* content;
		const char* expected;
	} cases[] = {
	    {"an existing file keeps what it holds", "mine.cfg", "# kept\n", "name = Some_Player\n# kept\n"},
	    {"a missing file is created there", "new.cfg", nullptr, "name = Some_Player\n"},
	    {"a path through a folder", "sub/../sub/deep.cfg", "", "name = Some_Player\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CTempDir dir;
		const std::string work = dir.Path("work");
		// Created for all rows, as the last path walks through sub and back before it reaches its
		// file.
		std::filesystem::create_directories(work + "/sub");
		if (c.content != nullptr)
			dir.Write(std::string("work/") + c.config, c.content);
		SProcessOptions options;
		options.env = CleanHome(dir);
		// The child starts in work while its home is the directory above, so a file put beside the
		// settings of the home would be told apart from one in the working directory.
		options.dir = work;
		const SProcessResult r = RunProgram({TARNEL_BINARY, "--config", c.config, "--name", "Some Player"}, options);
		EXPECT_EQ(r.exitCode, 0) << r.output;
		EXPECT_EQ(ReadFileText(work + "/" + c.config), c.expected);
		const std::filesystem::path writeDir = dir.Path(".config/tarnel");
		// Only the file name is looked up here, as a wrongly placed file could have lost its
		// folders: for the last row that is deep.cfg.
		EXPECT_FALSE(std::filesystem::exists(writeDir / std::filesystem::path(c.config).filename()))
		    << "nothing lands in the writable directory";
	}
}

TEST(TarnelApp, SettingsFileThatCanNeitherBeReadNorCreatedStopsTheStart)
{
	CTempDir dir;
	SProcessOptions options;
	options.env = CleanHome(dir);
	options.dir = dir.Dir();
	// The folder "missing" does not exist, so the file can neither be opened nor created. The
	// message must show the full path, although the argument was relative.
	const SProcessResult r = RunProgram({TARNEL_BINARY, "--config", "missing/settings.cfg"}, options);
	// A process can pass on only the low eight bits of its exit code, so -1003 arrives as 21.
	EXPECT_EQ(r.exitCode, -1003 & 0xff) << r.output;
	EXPECT_NE(r.output.find("settings file \"" + dir.Path("missing/settings.cfg") +
	                        "\" given by --config can neither be read nor created"),
	          std::string::npos)
	    << r.output;
	EXPECT_NE(r.output.find("msgCaption=\"Tarnel: caught user_error: \""), std::string::npos) << r.output;
}

TEST(TarnelApp, NormalStartCreatesTheSettingsFileAndTheLogInTheDefaultWritableDirectory)
{
	CTempDir dir;
	const SProcessResult r = RunTarnel({}, CleanHome(dir));
	EXPECT_EQ(r.exitCode, 0);
	const std::filesystem::path writeDir = dir.Path(".config/tarnel");
	EXPECT_TRUE(std::filesystem::exists(writeDir / "tarnelsettings.cfg"));
	EXPECT_EQ(std::filesystem::status(writeDir).permissions(), std::filesystem::perms(0755));

	const std::string log = ReadFileText((writeDir / "infolog.txt").string());
	// The log opens with the UTF-8 byte order mark.
	EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);
	const size_t sections = log.find("<Log Sections ([A]vailable, [E]nabled)>");
	const size_t config = log.find("<User Config>");
	const size_t system = log.find("<User System>");
	// find returns npos, the largest size_t, for a missing heading. The comparisons catch a
	// missing first or second heading, but a missing last one would still pass as greater, hence
	// the final check.
	EXPECT_NE(sections, std::string::npos);
	EXPECT_LT(sections, config);
	EXPECT_LT(config, system);
	EXPECT_NE(system, std::string::npos);
}

TEST(TarnelApp, WritableDirectoryComesFromTheFlagOrTheEnvironment)
{
	const struct {
		std::vector<std::string> args;
		std::vector<std::string> env;
		const char* why;
	} cases[] = {
	    {{"--write-dir", "@"}, {}, "the flag names the writable directory"},
	    {{}, {"TARNEL_WRITEDIR=@"}, "so does the environment"},
	    {{"--isolation-dir", "@"}, {}, "an isolation directory implies isolation and is written to"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CTempDir home;
		// Dir() ends in a separator, so this names a folder inside the home. It does not exist
		// yet, and the engine has to create it.
		const std::string writeDir = home.Dir() + "chosen";
		// Takes its list by value because the table is const. A text without "@", such as a flag
		// name, comes back unchanged.
		auto substitute = [&](std::vector<std::string> texts) {
			for (std::string& t : texts) {
				if (const size_t at = t.find('@'); at != std::string::npos)
					t.replace(at, 1, writeDir);
			}
			return texts;
		};
		const SProcessResult r = RunTarnel(substitute(c.args), CleanHome(home, substitute(c.env)));
		EXPECT_EQ(r.exitCode, 0);
		EXPECT_TRUE(std::filesystem::exists(writeDir + "/tarnelsettings.cfg"));
		// The settings must be in the chosen directory alone: a copy in the default place would
		// mean that both were used.
		EXPECT_FALSE(std::filesystem::exists(home.Dir() + ".config/tarnel/tarnelsettings.cfg"));
	}
}

namespace {
// Used as both user and group id.
constexpr uid_t NobodyId = 65534;

/// Starts the engine from startDir with the environment changes, as the user
/// nobody when asked; standard output and error go to outputFile.
std::unique_ptr<CChildProcess> StartTarnel(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                           const std::string& startDir, const std::string& outputFile, bool asNobody)
{
	// The function runs in the child, and its return value becomes the exit code when the engine
	// could not be started: 124 for the output file, 125 for the start directory, 126 for the
	// change of user, 127 for the exec itself.
	return std::make_unique<CChildProcess>([&]() -> int {
		// Opened before the change of directory and of user, so a relative path still means the
		// caller's directory, and the new user needs no right to create the file.
		const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0)
			return 124;
		close(out);
		if (chdir(startDir.c_str()) != 0)
			return 125;
		for (const std::string& e : env) {
			// An entry without "=" removes the variable, while "HOME=" sets it to an empty text.
			// The empty-home case below relies on that difference.
			if (const size_t eq = e.find('='); eq != std::string::npos)
				setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
			else
				unsetenv(e.c_str());
		}
		// The order matters: after setuid the process may no longer change its groups. If a step
		// fails the child gives up, so that the engine does not run with root's rights and pass
		// checks it should fail.
		if (asNobody && (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0))
			return 126;
		std::vector<char*> argv = {const_cast<char*>(TARNEL_BINARY)};
		for (const std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		// execv finds the end of the list by this null pointer.
		argv.push_back(nullptr);
		execv(TARNEL_BINARY, argv.data());
		return 127;
	});
}

/// The engine run as an unprivileged user: nobody when this process is root
/// (whose permission checks always pass), else this user.
SProcessResult RunTarnelUnprivileged(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                     const std::string& startDir, const std::string& outputFile)
{
	// Blocks until the engine has ended. Its output went to a file and not through a pipe, so it
	// is read back afterwards and put into the result.
	SProcessResult r = StartTarnel(args, env, startDir, outputFile, geteuid() == 0)->Wait();
	r.output = ReadFileText(outputFile);
	return r;
}

/// The names of the threads of a running process.
std::vector<std::string> ThreadNames(pid_t pid)
{
	std::vector<std::string> names;
	std::error_code ec;
	// Each thread of a Linux process has a folder here. The process may end at any moment; with
	// the error code, a folder that is already gone gives an empty list and not an exception.
	for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
		std::string name = ReadFileText((task.path() / "comm").string());
		// The kernel ends the name with a newline, which would spoil a comparison with "vfsi".
		if (!name.empty() && name.back() == '\n')
			name.pop_back();
		names.push_back(name);
	}
	return names;
}
} // namespace

TEST(TarnelApp, WithoutAWritableDataDirectoryStopsWithTheFatalReportBeforeWritingAnything)
{
	const struct {
		const char* why;
		/// The isolation directory, or none to rely on the home alone.
		bool isolationIsAFile;
		bool isolationIsReadOnly;
		bool homeOnly;
		/// HOME is set but empty: "~" stays as it is, a relative path that must not be created.
		bool emptyHome;
	} cases[] = {
	    {"the isolation directory names a file", true, false, false, false},
	    {"the isolation directory is read-only", false, true, false, false},
	    {"the home is read-only and nothing else is writable", false, false, true, false},
	    {"the home variable is empty", false, false, true, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Run by the builder, the engine could still write to its own share directory, so a
		// read-only home alone would not leave it without a writable one.
		if (c.homeOnly && geteuid() != 0) {
			// Only another user's build tree keeps its share directory out of reach.
			std::cout << "[  SKIPPED ] " << c.why
			          << ": the build's share directory beside the engine is writable by the user who built it\n";
			continue;
		}
		CTempDir dir;
		// The engine may run as nobody, who must be able to pass through this directory to reach
		// home and start.
		std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
		const std::string home = dir.Path("home");
		std::filesystem::create_directory(home);
		// Readable and searchable but not writable, so only the right to create files is missing.
		std::filesystem::permissions(home, std::filesystem::perms(0555));
		// The child starts where a user would have started it, in a directory it may write to.
		const std::string startDir = dir.Path("start");
		std::filesystem::create_directory(startDir);
		std::filesystem::permissions(startDir, std::filesystem::perms(0777));

		std::vector<std::string> args;
		// The path goes on below a regular file, so no directory can be created there, whatever
		// the permissions.
		if (c.isolationIsAFile)
			args = {"--isolation-dir", dir.Write("plain", "") + "/data"};
		if (c.isolationIsReadOnly)
			args = {"--isolation-dir", home};
		// For the last case this gives "HOME=", set but empty, which is different from having no
		// HOME.
		const std::vector<std::string> env = {"HOME=" + (c.emptyHome ? std::string() : home), "XDG_CONFIG_HOME",
		                                      "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
		const SProcessResult r = RunTarnelUnprivileged(args, env, startDir, dir.Path("output.txt"));

		EXPECT_EQ(r.exitCode, -1003 & 0xff) << r.output;
		EXPECT_NE(r.output.find("[ExitTarnelProcess] errorMsg=\"Not a single writable data directory found!\n\n"
		                        "Configure a writable data directory using either:\n"
		                        "- the TARNEL_DATADIR environment variable,\n"
		                        "- a TarnelData=/path/to/data declaration in ~/.tarnelrc or\n"
		                        "- the configuration file /etc/tarnel/datadir\" "
		                        "msgCaption=\"Tarnel: caught content_error: \" mainThread=1"),
		          std::string::npos)
		    << r.output;
		// The start directory is writable, so a folder named "~" or a stray log could have been
		// created there and would be found now.
		EXPECT_TRUE(std::filesystem::is_empty(startDir)) << "no settings file and no log where the program started";
		EXPECT_TRUE(std::filesystem::is_empty(home));
	}
}

TEST(TarnelApp, FailureOnTheFileSystemThreadEndsTheProcessWithItsReport)
{
	CTempDir dir;
	// A relative data directory passes the early location and fails the check on the "vfsi" thread.
	const SProcessResult r = RunTarnel({}, CleanHome(dir, {"TARNEL_DATADIR=relative/data"}));
	EXPECT_EQ(r.exitCode, -1003 & 0xff) << r.output;
	const std::string text = "a datadir may not be specified with a relative path: \"relative/data/\"";
	// The failure is reported twice: first by the thread that hit it, with mainThread=0, and below
	// by the main thread, which puts its own prefix before the same text.
	EXPECT_NE(r.output.find("errorMsg=\"" + text + "\" msgCaption=\"Tarnel: caught std::exception\" mainThread=0"),
	          std::string::npos)
	    << r.output;
	EXPECT_NE(r.output.find("errorMsg=\"[thread::error::run] " + text +
	                        "\" msgCaption=\"Tarnel: caught std::exception\" mainThread=1"),
	          std::string::npos)
	    << r.output;
}

TEST(TarnelApp, SettingsFileThatIsNoRegularFileIsNeitherWaitedForNorUsed)
{
	CTempDir dir;
	const std::string fifo = dir.Path("settings.fifo");
	// Opening a FIFO for reading normally waits for a writer, and none ever comes here. The start
	// only finishes if the engine looks at the file type before it reads.
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	// A hang would hold the test until its time-out; "timeout" ends it sooner.
	SProcessOptions options;
	options.env = CleanHome(dir);
	// When the time is up, "timeout" returns 124, so a hang fails the check for 0.
	const SProcessResult r = RunProgram({"timeout", "60", TARNEL_BINARY, "--config", fifo}, options);
	EXPECT_EQ(r.exitCode, 0) << r.output;
	EXPECT_NE(r.output.find("config file \"" + fifo + "\" is not a regular file"), std::string::npos) << r.output;
}

TEST(TarnelApp, StartWithAnEmptyHomeScansTheBaseContentAndWritesLogAndCacheInTheWritableDirectory)
{
	CTempDir home;
	const SProcessResult r = RunTarnel({}, CleanHome(home));
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string writeDir = home.Path(".config/tarnel/");
	const std::string log = ReadFileText(writeDir + "infolog.txt");
	EXPECT_NE(log.find("registering controls for thread [vfsi]"), std::string::npos) << log;
	EXPECT_NE(log.find("deregistering controls for thread [vfsi]"), std::string::npos) << log;
	// The tag file shows that the cache directory was set up as well as the log.
	EXPECT_TRUE(std::filesystem::exists(writeDir + "cache/CACHEDIR.TAG"));

	// The base content beside the engine is found and catalogued.
	const std::string cache = ReadFileText(writeDir + "cache/ArchiveCache22.lua");
	// Searched with their quotes, so a longer name that merely contains one of these does not
	// count.
	for (const char* name : {"Tarnel content v1", "Map Helper v1", "Tarnel Bitmaps", "Tarnel Cursors"})
		EXPECT_NE(cache.find(std::string("\"") + name + "\""), std::string::npos) << name << "\n" << cache;
	EXPECT_EQ(log.find("failed to open archive 'Tarnel content v1'"), std::string::npos) << "the VFS maps it";
}

TEST(TarnelApp, HeadlessProgramStartsWithoutADisplayAndSharesTheSyncVersion)
{
	CTempDir home;
	SProcessOptions options;
	// Both display variables are removed and SDL gets no driver it knows, so a start that needed a
	// window would fail.
	options.env = CleanHome(home, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=none"});
	const SProcessResult r = RunProgram({TARNEL_BINARY}, options);
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string log = ReadFileText(home.Path(".config/tarnel/infolog.txt"));
	EXPECT_NE(log.find("deregistering controls for thread [vfsi]"), std::string::npos) << log;
	EXPECT_NE(log.find("[TarnelApp] the headless program has no menu"), std::string::npos) << log;

	// A headless host and windowed clients play one game.
	const SProcessResult windowed = RunProgram({TARNEL_WINDOWED_BINARY, "--sync-version"});
	EXPECT_EQ(windowed.exitCode, 0);
	// The two programs must print the same text, byte for byte.
	EXPECT_EQ(windowed.output, RunTarnel({"--sync-version"}).output);
}

TEST(TarnelApp, WindowedProgramWithoutAWindowEndsWithTheStartUpFailure)
{
	CTempDir home;
	SProcessOptions options;
	// No video driver SDL knows: no window can open, whatever the machine has.
	options.env = CleanHome(home, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=none"});
	const SProcessResult r = RunProgram({TARNEL_WINDOWED_BINARY}, options);
	// Arrives as 22, so it can be told apart from the 21 of the configuration and data directory
	// failures.
	EXPECT_EQ(r.exitCode, (-1002) & 0xff) << r.output;
	EXPECT_NE(r.output.find("initializing SDL"), std::string::npos) << r.output;
	// The shutdown still runs, once.
	const std::string log = ReadFileText(home.Path(".config/tarnel/infolog.txt"));
	// The first and the last step of the shutdown are counted: one of each means that it ran to
	// its end and was not started again.
	EXPECT_EQ(Count(log, "[TarnelApp::Kill][1] fromRun=1"), 1u) << log;
	EXPECT_EQ(Count(log, "[TarnelApp::Kill][9]"), 1u) << log;
}

TEST(TarnelApp, NothingInTheDataDirectoryThatIsNoFileHoldsTheStart)
{
	CTempDir home;
	const std::string writeDir = home.Path(".config/tarnel/");
	// Writing the readme also creates games/dir.qdd, which the FIFO named modinfo.lua needs as its
	// folder. That is why games is not in the list below.
	home.Write(".config/tarnel/games/dir.qdd/readme.txt", "no info file");
	for (const char* dir : {"maps", "packages", "cache"})
		std::filesystem::create_directories(writeDir + dir);
	// One FIFO for each kind of file the start may open: packed archives in three folders, the
	// info file of a directory archive, the cache and the log. Opening just one of them without a
	// look at its type would block.
	for (const char* name : {"games/pipe.qdz", "maps/pipe.qd7", "packages/pipe.qdp", "games/dir.qdd/modinfo.lua",
	                         "cache/ArchiveCache22.lua", "infolog.txt"})
		MakeFifo(writeDir + name);

	// A hang would hold the test until its time-out; "timeout" ends it sooner.
	SProcessOptions options;
	options.env = CleanHome(home);
	const SProcessResult r = RunProgram({"timeout", "60", TARNEL_BINARY}, options);
	EXPECT_EQ(r.exitCode, 0) << r.output;
	EXPECT_NE(r.output.find("\"" + writeDir + "infolog.txt\" is not a regular file; logging beside it"),
	          std::string::npos)
	    << r.output;
	// The log moved to a numbered name beside the FIFO, and the scan's messages are found there.
	EXPECT_NE(ReadFileText(writeDir + "infolog-1.txt").find("Scanning: " + writeDir + "games"), std::string::npos);
	// The scan went on and wrote its cache in place of the FIFO.
	ASSERT_TRUE(std::filesystem::is_regular_file(writeDir + "cache/ArchiveCache22.lua"));
	// Read only after the assertion above: if the FIFO were still in place, reading it would block
	// this test itself.
	const std::string cache = ReadFileText(writeDir + "cache/ArchiveCache22.lua");
	for (const char* name : {"\"Tarnel content v1\"", "\"dir.qdd\""})
		EXPECT_NE(cache.find(name), std::string::npos) << name << "\n" << cache;
}

TEST(TarnelApp, LinksInTheDataDirectoryNeitherRepeatTheBaseContentNorLeaveTheDataDirectories)
{
	CTempDir home;
	const std::string games = home.Path(".config/tarnel/games/");
	std::filesystem::create_directories(games);
	// The first two links lead back to content the engine already finds beside itself and would
	// list it a second time. The third leads to the root, and following it would walk the whole
	// file system.
	std::filesystem::create_symlink(TARNEL_BASE_DATA_DIR, games + "share");
	std::filesystem::create_symlink(std::string(TARNEL_BASE_DATA_DIR) + "/base", games + "base");
	std::filesystem::create_symlink("/", games + "everything");

	SProcessOptions options;
	options.env = CleanHome(home);
	const SProcessResult r = RunProgram({"timeout", "120", TARNEL_BINARY}, options);
	EXPECT_EQ(r.exitCode, 0) << r.output;
	EXPECT_EQ(r.output.find("duplicate base content"), std::string::npos) << r.output;
	// The refused link is reported by its own path, and the scan goes on to a normal end.
	EXPECT_NE(r.output.find("not following link \"" + games + "everything\""), std::string::npos) << r.output;
}

TEST(TarnelApp, DataDirectoryNamedLikeADirectoryArchiveMapsItsBaseContent)
{
	CTempDir dir;
	// A directory with this ending counts as an archive when it is found among the games, as
	// dir.qdd is above. Given as the data directory itself, it must still be searched for the
	// content inside.
	const std::string dataDir = dir.Path("data.qdd");
	// A full copy, because isolation limits the search to this directory and the base content has
	// to be found in it.
	std::filesystem::copy(TARNEL_BASE_DATA_DIR, dataDir, std::filesystem::copy_options::recursive);
	const SProcessResult r = RunTarnel({"--isolation-dir", dataDir}, CleanHome(dir));
	EXPECT_EQ(r.exitCode, 0) << r.output;
	EXPECT_NE(r.output.find("Scanning: " + dataDir + "/base"), std::string::npos) << r.output;
	EXPECT_EQ(r.output.find("failed to open archive"), std::string::npos) << r.output;
}

TEST(TarnelApp, FileSystemThreadIsNamedVfsiWhileItScans)
{
	CTempDir home;
	const std::string writeDir = home.Path(".config/tarnel/");
	// An info file without end keeps the scan, and so the thread, busy until the process is ended.
	home.Write(".config/tarnel/tarnelsettings.cfg", "LuaParserMaxInstructionsMillions = 1000000\n");
	// The setting above raises the parser's instruction limit, so that the endless loop is not cut
	// short before the thread has been seen.
	home.Write(".config/tarnel/games/endless.qdd/modinfo.lua", "while true do end\n");

	// Started and not run to its end: RunTarnel would wait for a process that does not finish by
	// itself.
	const std::unique_ptr<CChildProcess> engine =
	    StartTarnel({}, CleanHome(home), home.Path(), home.Path("output.txt"), false);
	ASSERT_GT(engine->Pid(), 0);
	bool seen = false;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	// The thread appears at some point after the start, so its name is polled. The loop ends when
	// it is seen, when the engine has ended, or after 60 seconds; in the last two cases the check
	// below fails and shows the engine's output.
	while (!seen && !engine->TryWait() && std::chrono::steady_clock::now() < deadline) {
		const std::vector<std::string> names = ThreadNames(engine->Pid());
		seen = std::find(names.begin(), names.end(), "vfsi") != names.end();
		std::this_thread::yield();
	}
	EXPECT_TRUE(seen) << ReadFileText(home.Path("output.txt"));
	// The destructor ends and reaps the engine.
}
