/*
 * Runs small Lua option tables through the option parser and compares the resulting options and
 * the exact log texts. A bad entry costs one warning and is skipped, while a chunk that fails to
 * run or returns no table throws. Options are appended to the caller's vector, so several files
 * can fill one list, with a shared key set keeping their keys unique. Map options also need the
 * map's record in the global archive scanner, which a scoped catalogue replaces for that test.
 */
#include "LuaHosting/OptionParser.h"

#include "Lua/LuaHostTestUtil.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>
#include <vector>

namespace {
/// Option files written to a temporary directory and read from the raw file system.
class OptionParserTest : public CPooledLuaTest {
protected:
	// Writes the same file name on each call, so a second call in one test replaces the first
	// text. No key set is passed, so keys are compared only within this one call.
	std::vector<Option> ReadOptions(const std::string& body)
	{
		std::vector<Option> options;
		option_parseOptions(options, dir.Write("ModOptions.lua", body), "r", "r");
		return options;
	}

	CTempDir dir;
};

/// An empty catalogue as the global one while it lives.
class CScopedMapCatalogue {
	// Taken before the constructor body overwrites the global, so the destructor can put back
	// whatever was there, null included.
	CArchiveScanner* const saved = archiveScanner;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};

public:
	CScopedMapCatalogue() { archiveScanner = &scanner; }
	// The body runs before the member scanner is destroyed, so the global never points at a dead
	// catalogue.
	~CScopedMapCatalogue() { archiveScanner = saved; }
	// A copy would reset the global on its own destruction, while the first object is still in
	// use.
	CScopedMapCatalogue(const CScopedMapCatalogue&) = delete;
	CScopedMapCatalogue& operator=(const CScopedMapCatalogue&) = delete;
};

// Keeps the order of the options, so comparing the result checks which entries were read and in
// what sequence.
std::vector<std::string> OptionKeys(const std::vector<Option>& options)
{
	std::vector<std::string> keys;
	for (const Option& option : options)
		keys.push_back(option.key);
	return keys;
}
} // namespace

TEST_F(OptionParserTest, EachTypeReadsItsFieldsWithDefaults)
{
	// One entry for each type plus variants with fields left out. 'Fog', 'Bool' and 'Game' are
	// written with capitals because key, type and scope are expected in lower case.
	const std::vector<Option> options = ReadOptions(R"(return {
		{key = 'Fog', name = 'Fog of war', desc = 'hides the map', type = 'Bool', def = true, section = 'map',
		 scope = 'Game', style = 'big'},
		{key = 'speed', type = 'number'},
		{key = 'ratio', type = 'number', def = 2.5, min = 1, max = 4, step = 0.5},
		{key = 'motd', type = 'string', def = 'a long welcome text', maxlen = 4},
		{key = 'mode', type = 'list', items = {'Fast', {key = 'SLOW', name = 'Slow'}, {key = 'mid', desc = 'middle'}}},
		{key = 'pick', type = 'list', def = 'nothing', items = {'a'}},
		{key = 'map', type = 'section', name = 'Map settings'},
		{key = 'plain', type = 'bool'},
	})");
	// Stops the test on a mismatch, since the checks below index options 0 to 7.
	ASSERT_EQ(OptionKeys(options),
	          (std::vector<std::string>{"fog", "speed", "ratio", "motd", "mode", "pick", "map", "plain"}));

	const Option& fog = options[0];
	EXPECT_EQ(fog.type, OptionType::Bool);
	EXPECT_EQ(fog.typeStr, "bool");
	EXPECT_TRUE(fog.boolDef);
	EXPECT_EQ(fog.name, "Fog of war");
	EXPECT_EQ(fog.desc, "hides the map");
	EXPECT_EQ(fog.scope, "game");
	EXPECT_EQ(fog.section, "map");
	EXPECT_EQ(fog.style, "big");
	EXPECT_EQ(fog.numberMin, 0.0f) << "members of other types keep their initial values";
	EXPECT_EQ(fog.numberMax, FLT_MAX);
	EXPECT_EQ(fog.numberStep, 1.0f);
	EXPECT_EQ(fog.stringMaxLen, 2147483647);

	const Option& speed = options[1];
	EXPECT_EQ(speed.type, OptionType::Number);
	EXPECT_EQ(speed.name, "speed") << "the name defaults to the key";
	EXPECT_EQ(speed.desc, "speed") << "the description to the name";
	EXPECT_EQ(speed.numberDef, 0.0f);
	// A number entry without limits gets -1e30, 1e30 and step 0 from the parser, which differ from
	// the untouched 0, FLT_MAX and 1 seen on the bool option above.
	EXPECT_EQ(speed.numberMin, -1e30f);
	EXPECT_EQ(speed.numberMax, 1e30f);
	EXPECT_EQ(speed.numberStep, 0.0f);

	const Option& ratio = options[2];
	EXPECT_EQ(ratio.numberDef, 2.5f);
	EXPECT_EQ(ratio.numberMin, 1.0f);
	EXPECT_EQ(ratio.numberMax, 4.0f);
	EXPECT_EQ(ratio.numberStep, 0.5f);
	// Numbers are printed with six decimals, so 2.5 becomes 2.500000.
	EXPECT_EQ(option_getDefString(ratio), "2.500000");

	const Option& motd = options[3];
	EXPECT_EQ(motd.type, OptionType::String);
	EXPECT_EQ(motd.stringDef, "a long welcome text") << "the default is kept whatever its length";
	// The default above has 19 characters against a limit of 4: the limit is stored beside it and
	// does not cut it.
	EXPECT_EQ(motd.stringMaxLen, 4);

	const Option& mode = options[4];
	EXPECT_EQ(mode.type, OptionType::List);
	// The missing texts of an item fall back in a chain, description to name and name to key.
	// 'SLOW' with the name 'Slow' therefore also gets the description 'Slow', and 'mid' is its own
	// name.
	ASSERT_EQ(mode.list.size(), 3u);
	EXPECT_EQ(mode.list[0].key, "Fast") << "a plain text keeps its case";
	EXPECT_EQ(mode.list[0].name, "Fast");
	EXPECT_EQ(mode.list[0].desc, "Fast");
	EXPECT_EQ(mode.list[1].key, "slow") << "a table item's key is lower-cased";
	EXPECT_EQ(mode.list[1].name, "Slow");
	EXPECT_EQ(mode.list[1].desc, "Slow");
	EXPECT_EQ(mode.list[2].name, "mid");
	EXPECT_EQ(mode.list[2].desc, "middle");
	EXPECT_EQ(mode.listDef, "Fast") << "the default is the first choice";
	EXPECT_EQ(option_getDefString(mode), "Fast");
	EXPECT_EQ(options[5].listDef, "nothing") << "a default may name no choice";

	EXPECT_EQ(options[6].type, OptionType::Section);
	// A section has no value of its own, so its default text is empty; the bool without a def
	// below reads as false.
	EXPECT_EQ(option_getDefString(options[6]), "");
	EXPECT_EQ(option_getDefString(options[7]), "false");
}

TEST_F(OptionParserTest, BadOptionsAreLoggedAndSkipped)
{
	// Each entry breaks one rule, and the message is compared in full, including the real carriage
	// return, newline and tab inside the bad-character list. The spelling of the key shows the
	// order of the checks: a bad key is quoted as written ("a b"), 'K' is already k when its scope
	// is refused, but a list item 'Q' is still in capitals when its name is refused.
	const struct {
		const char* entry;
		const char* message;
	} cases[] = {
	    {"'text'", "parseOption: subtable 1 is invalid"},
	    {"{key = 'a b', type = 'bool'}",
	     "parseOption: (key=\"a b\") empty key or key contains bad characters (\" =;\r\n\t\")"},
	    {"{type = 'bool'}", "parseOption: (key=\"\") empty key or key contains bad characters (\" =;\r\n\t\")"},
	    {"{key = 'K', scope = 'a;b', type = 'bool'}",
	     "parseOption: (key=k) scope contains bad characters (\" =;\r\n\t\"): \"a;b\""},
	    {"{key = 'k', name = '', type = 'bool'}", "parseOption: (key=k) empty name"},
	    {"{key = 'k', type = 'list'}", "parseOption: (key=k) subtables: items invalid"},
	    {"{key = 'k', type = 'list', items = {'a', true}}",
	     "parseOption: (key=k) subtables: subtable 2 contains invalid items"},
	    {"{key = 'k', type = 'list', items = {'a b'}}",
	     "parseOption: (key=k) subtables: subtable 1 contains invalid items"},
	    {"{key = 'k', type = 'list', items = {{key = 'X Y'}}}",
	     "parseOption: (key=k) subtables: (key=\"X Y\") empty key or key contains bad characters (\" =;\r\n\t\")"},
	    {"{key = 'k', type = 'list', items = {{key = 'Q', name = ''}}}",
	     "parseOption: (key=k) subtables: (key=Q) empty name"},
	    {"{key = 'k', type = 'list', items = {}}", "parseOption: (key=k) subtables: empty list"},
	    {"{key = 'k', type = 'float'}", "parseOption: (key=k) unknown type \"float\""},
	    {"{key = 'k'}", "parseOption: (key=k) unknown type \"\""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.message);
		// Made anew for each case, so that the captured texts hold this case's warning alone.
		CLogCapture log;
		// The valid entry behind the bad one uses the key k, as most bad entries do. It would be
		// refused as a duplicate if a failed entry had already claimed the key.
		const std::string file =
		    dir.Write("opts.lua", std::string("return {") + c.entry + ", {key = 'k', type = 'bool'}}");
		std::vector<Option> options;
		option_parseOptions(options, file, "r", "r");
		EXPECT_EQ(OptionKeys(options), std::vector<std::string>{"k"}) << "a failed option leaves its key free";
		// Comparing the whole list also proves that the valid second entry logged nothing.
		EXPECT_EQ(log.Texts(),
		          std::vector<std::string>{"Warning: Failed parsing option 1 from " + file + ": " + c.message});
	}
}

TEST_F(OptionParserTest, KeysAreUniqueAcrossASharedSet)
{
	CLogCapture log;
	// Both keys become speed in lower case, so the second entry is the duplicate even though the
	// spellings differ.
	const std::vector<Option> options =
	    ReadOptions("return {{key = 'Speed', type = 'bool'}, {key = 'speed', type = 'bool'}}");
	EXPECT_EQ(OptionKeys(options), std::vector<std::string>{"speed"});
	EXPECT_NE(log.AllText().find("Failed parsing option 2 from "), std::string::npos);
	EXPECT_NE(log.AllText().find(": parseOption: key \"speed\" exists already"), std::string::npos) << log.AllText();

	// The set outlives both calls and carries the keys from one file to the next. After the first
	// call it holds maxspeed, so the second file's bool of that name is refused and only x is
	// added.
	std::set<std::string> keys;
	std::vector<Option> shared;
	option_parseOptions(shared, dir.Write("EngineOptions.lua", "return {{key = 'MaxSpeed', type = 'number'}}"), "r",
	                    "r", &keys);
	option_parseOptions(
	    shared, dir.Write("ModOptions.lua", "return {{key = 'maxspeed', type = 'bool'}, {key = 'x', type = 'bool'}}"),
	    "r", "r", &keys);
	EXPECT_EQ(OptionKeys(shared), (std::vector<std::string>{"maxspeed", "x"}));
	EXPECT_EQ(shared[0].type, OptionType::Number) << "the engine's option stays";
	EXPECT_EQ(keys, (std::set<std::string>{"maxspeed", "x"}));
}

TEST_F(OptionParserTest, TheWalkStopsAtTheFirstGap)
{
	// Entries are read by index from 1 upwards; the missing index 2 ends the walk and 'c' is not
	// reached.
	const std::vector<Option> options =
	    ReadOptions("return {[1] = {key = 'a', type = 'bool'}, [3] = {key = 'c', type = 'bool'}}");
	EXPECT_EQ(OptionKeys(options), std::vector<std::string>{"a"});
}

TEST_F(OptionParserTest, TextChunksAreNamedInMessages)
{
	CLogCapture log;
	std::vector<Option> options;
	// A chunk given as text has no path, so the warning carries a fixed chunk name in its place.
	option_parseOptionsLuaString(options, "return {{key = 'a', type = 'bool'}, {key = 'b', type = 'what'}}", "r");
	EXPECT_EQ(OptionKeys(options), std::vector<std::string>{"a"});
	EXPECT_EQ(
	    log.Texts(),
	    std::vector<std::string>{
	        "Warning: Failed parsing option 2 from <Lua-Text-Chunk>: parseOption: (key=b) unknown type \"what\""});
	// Unlike a bad entry, a failure of the chunk as a whole is thrown: the first text runs but
	// returns a string, the second does not compile.
	EXPECT_THROW(option_parseOptionsLuaString(options, "return 'no table'", "r"), content_error);
	EXPECT_THROW(option_parseOptionsLuaString(options, "this is no Lua", "r"), content_error);
}

TEST_F(OptionParserTest, MapOptionsSeeTheMapTable)
{
	// Must come before the reference below is taken, because it is this object that points
	// archiveScanner at the empty catalogue.
	const CScopedMapCatalogue catalogue;
	CArchiveScanner& scanner = *archiveScanner;
	CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("twinrivers.qdz");
	info.archiveData.SetInfoItemValueString("name", "Twin Rivers v2");
	info.archiveData.SetInfoItemValueString("mapfile", "maps/TwinRivers.qmf");
	CArchiveScanner::ArchiveInfo& broken = scanner.GetAddArchiveInfo("broken.qdz");
	broken.archiveData.SetInfoItemValueString("name", "Broken Map");
	// With no map file there is nothing to derive a config-file name from, which leads to the
	// second user_error below.
	broken.archiveData.SetInfoItemValueString("mapfile", "");

	// Joins the four Map fields into one default, so a single option shows them all. From
	// maps/TwinRivers.qmf, fileName loses the directory and configFile changes the extension to
	// qmd. The second entry is refused for its empty name, to show the map's name in the warning.
	const std::string file = dir.Write(
	    "MapOptions.lua", "return {{key = 'where', type = 'string',"
	                      " def = Map.name .. '|' .. Map.fileName .. '|' .. Map.fullName .. '|' .. Map.configFile},"
	                      " {key = 'bad', type = 'number', items = 1, name = ''}}");
	CLogCapture log;
	std::vector<Option> options;
	option_parseMapOptions(options, file, "Twin Rivers v2", "r", "r");
	ASSERT_EQ(OptionKeys(options), std::vector<std::string>{"where"});
	EXPECT_EQ(options[0].stringDef, "Twin Rivers v2|TwinRivers.qmf|maps/TwinRivers.qmf|maps/TwinRivers.qmd");
	EXPECT_EQ(log.Texts(), std::vector<std::string>{"Warning: Failed parsing map-option 2 from " + file +
	                                                " for map Twin Rivers v2: parseOption: (key=bad) empty name"});

	// Caught by hand rather than with EXPECT_THROW so that the message can be compared too;
	// ADD_FAILURE reports a call that returns normally and lets the test go on.
	try {
		option_parseMapOptions(options, file, "", "r", "r");
		ADD_FAILURE() << "expected a user_error";
	} catch (const user_error& e) {
		EXPECT_STREQ(e.what(), "Missing map name!");
	}
	try {
		option_parseMapOptions(options, file, "Broken Map", "r", "r");
		ADD_FAILURE() << "expected a user_error";
	} catch (const user_error& e) {
		EXPECT_STREQ(e.what(), "Could not determine config-file name from the map name 'Broken Map'!");
	}
	EXPECT_EQ(options.size(), 1u) << "nothing read after either failure";
}
