// The menu's start script against the play command's own (scripts/play.py, run
// here through python3): the two must start the same match. And the names a
// person's settings give cannot add entries to it.
#include "Interface/Menu/DemoPlay.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {
/// What play.py's play_script writes for the arguments, or "" when python3 fails.
std::string PlayCommandScript(const std::string& game, const std::string& opponent, const std::string& level,
                              const std::string& name)
{
	// The program text is followed by the script's path, game, opponent, level and name as
	// arguments 1 to 5; play_script wants the level before the opponent, hence 4 ahead of 3. The
	// values stand in single quotes for the shell, so they must not contain one themselves.
	const std::string command = std::string("python3 -c '"
	                                        "import importlib.util, sys\n"
	                                        "spec = importlib.util.spec_from_file_location(\"play\", sys.argv[1])\n"
	                                        "play = importlib.util.module_from_spec(spec)\n"
	                                        "spec.loader.exec_module(play)\n"
	                                        "sys.stdout.write(play.play_script(20261219, 0, sys.argv[2], sys.argv[4], "
	                                        "sys.argv[3], sys.argv[5]))' ") +
	                            "'" TARNEL_SOURCE_DIR "/scripts/play.py' '" + game + "' '" + opponent + "' '" + level +
	                            "' '" + name + "'";
	// Closes the pipe on every way out, which also waits for the child process. A null pointer is
	// not passed to pclose.
	std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
	if (pipe == nullptr)
		return "";
	std::string text;
	std::array<char, 4096> buffer{};
	// Reads until a call returns nothing, as a pipe may deliver the text in pieces.
	for (std::size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
		text.append(buffer.data(), got);
	return text;
}
} // namespace

TEST(DemoPlayTest, StartScriptIsThePlayCommands)
{
	struct Case {
		std::string game, opponent, level, name;
	};
	for (const Case& c :
	     {Case{DemoPlay::Game, "", "easy", "Player"}, Case{DemoPlay::Game, "Steward", "hard", "Menu_Person"},
	      Case{"Tarnel Demo Variant v2", "", "normal", "UnnamedPlayer"}}) {
		SCOPED_TRACE(c.opponent + "/" + c.level);
		const std::string menu = DemoPlay::StartScript(
		    {.game = c.game, .map = DemoPlay::Map, .opponent = c.opponent, .level = c.level, .playerName = c.name});
		// The menu writes an empty opponent where the play command expects the word scripted, so
		// the two are matched here.
		EXPECT_EQ(menu, PlayCommandScript(c.game, c.opponent.empty() ? "scripted" : c.opponent, c.level, c.name));
	}
}

TEST(DemoPlayTest, NamesCannotAddEntries)
{
	// The names carry the characters that give a script its structure: braces, brackets,
	// semicolons, equals signs and line breaks. These are dropped and the remaining text closes
	// up, so "easy;IsHost=0" becomes "easyIsHost0". A tab is kept, as the player's name shows.
	const std::string script = DemoPlay::StartScript({.game = DemoPlay::Game,
	                                                  .map = DemoPlay::Map,
	                                                  .opponent = "Steward}\n[AI1]{ShortName=X;",
	                                                  .level = "easy;IsHost=0",
	                                                  .playerName = "Eve;\n\tIsHost=0;\n}\n[GAME2]{"});
	// The names without those characters, in a script of the play command's shape (above).
	EXPECT_EQ(script, DemoPlay::StartScript({.game = DemoPlay::Game,
	                                         .map = DemoPlay::Map,
	                                         .opponent = "StewardAI1ShortNameX",
	                                         .level = "easyIsHost0",
	                                         .playerName = "Eve\tIsHost0GAME2"}));
}

TEST(DemoPlayTest, LevelsAreTheGamesListOptionOnly)
{
	Option list;
	list.key = DemoPlay::LevelOption;
	list.type = OptionType::List;
	list.list = {{"easy", "Easy", ""}, {"hard", "Hard", ""}};
	// Differs from the list in its type only, and the next one in its key only, so a row fails for
	// one reason at a time.
	Option number = list;
	number.type = OptionType::Number;
	Option other = list;
	other.key = "time_limit";

	struct Case {
		const char* what;
		std::vector<Option> options;
		std::vector<std::string> keys;
	};
	// The first row puts the other option ahead of the wanted one, so taking whichever list comes
	// first would fail. Without a match the result is empty.
	for (const Case& c : {Case{"the list", {other, list}, {"easy", "hard"}}, Case{"a number of that key", {number}, {}},
	                      Case{"no such option", {other}, {}}}) {
		std::vector<std::string> keys;
		for (const OptionListItem& item : DemoPlay::Levels(c.options))
			keys.push_back(item.key);
		EXPECT_EQ(keys, c.keys) << c.what;
	}
}
