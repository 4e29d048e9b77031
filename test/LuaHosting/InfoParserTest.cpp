/*
 * Runs info_parseInfo on small Lua scripts and compares the items, the captured log and the
 * exceptions with what is expected. A script goes through the temporary directory, the parser
 * turns it into items, and InfoLines flattens those to text. Both forms of the call are covered:
 * one returns a new vector, the other appends to the caller's and can share a set of keys between
 * files. A bad entry costs only itself and a warning, while a script that fails or yields no table
 * throws content_error.
 */
#include "LuaHosting/InfoParser.h"

#include "Lua/LuaHostTestUtil.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
/// Info files written to a temporary directory and read from the raw file system.
class InfoParserTest : public CPooledLuaTest {
protected:
	// The name is fixed, so a test that needs two files side by side calls dir.Write with names of
	// its own.
	std::string WriteInfo(const std::string& body) { return dir.Write("AIInfo.lua", body); }

	CTempDir dir;
};

// A missing description leaves the bar at the end, as in "version=3|".
std::vector<std::string> InfoLines(const std::vector<InfoItem>& items)
{
	std::vector<std::string> lines;
	for (const InfoItem& item : items)
		lines.push_back(item.key + "=" + item.GetValueAsString() + "|" + item.desc);
	return lines;
}
} // namespace

TEST_F(InfoParserTest, ReadsEntriesAsTextKeepingTheKeysCase)
{
	const std::string file = WriteInfo("return {\n"
	                                   "  {key = 'shortName', value = 'GrayHost', desc = 'machine name'},\n"
	                                   "  {Key = 'version', VALUE = 3},\n"
	                                   "  {key = 42, value = 1.5, desc = 7},\n"
	                                   "}\n");
	CLogCapture log;
	const std::vector<InfoItem> items = info_parseInfo(file, "r", "r");
	EXPECT_EQ(InfoLines(items),
	          (std::vector<std::string>{"shortName=GrayHost|machine name", "version=3|", "42=1.5|7"}));
	// Even the values written as the numbers 3 and 1.5 come back typed as strings.
	for (const InfoItem& item : items)
		EXPECT_EQ(item.valueType, InfoValueType::String);
	EXPECT_EQ(log.AllText(), "");
}

TEST_F(InfoParserTest, BadEntriesAreLoggedAndSkipped)
{
	const std::string file = WriteInfo("return {\n"
	                                   "  {key = 'name', value = 'first'},\n"
	                                   "  {key = 'NAME', value = 'second'},\n"
	                                   "  'not a table',\n"
	                                   "  {key = 'a b', value = 'x'},\n"
	                                   "  {key = 'a=b', value = 'x'},\n"
	                                   "  {key = '', value = 'x'},\n"
	                                   "  {key = 'flag', value = true},\n"
	                                   "  {key = 'blank', value = ''},\n"
	                                   "  {key = 'last', value = 'kept'},\n"
	                                   "  [11] = {key = 'beyond', value = 'a gap ends the walk'},\n"
	                                   "}\n");
	CLogCapture log;
	std::vector<InfoItem> items;
	info_parseInfo(items, file, "r", "r", nullptr);
	// Entry 9 is kept although entries 2 to 8 are all refused, so a bad entry does not stop the
	// walk. Index 10 is missing, which does, and 11 is not reached.
	EXPECT_EQ(InfoLines(items), (std::vector<std::string>{"name=first|", "last=kept|"}));
	// One warning per refused entry, in the order of the script. The boolean of 'flag' counts as
	// an empty value.
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Warning: parseInfoItem: key toLowerCase(NAME) exists already",
	                           "Warning: parseInfoItem: subtable 3 invalid",
	                           "Warning: parseInfoItem: empty key or key contains bad characters",
	                           "Warning: parseInfoItem: empty key or key contains bad characters",
	                           "Warning: parseInfoItem: empty key or key contains bad characters",
	                           "Warning: parseInfoItem: flag: empty value",
	                           "Warning: parseInfoItem: blank: empty value",
	                       }));
}

TEST_F(InfoParserTest, EntriesOneTwoAndFourReadTwo)
{
	const std::string file = WriteInfo(
	    "return {[1] = {key = 'a', value = '1'}, [2] = {key = 'b', value = '2'}, [4] = {key = 'd', value = '4'}}");
	// Lua's length operator may answer 2 or 4 for a table with such a hole, so the count must come
	// from walking up to the first gap.
	EXPECT_EQ(info_parseInfo(file, "r", "r").size(), 2u);
}

TEST_F(InfoParserTest, SharedKeySetRefusesKeysOfEarlierFiles)
{
	const std::string first = dir.Write("first.lua", "return {{key = 'Name', value = 'one'}}");
	const std::string second =
	    dir.Write("second.lua", "return {{key = 'name', value = 'two'}, {key = 'x', value = '1'}}");
	std::set<std::string> keys;
	std::vector<InfoItem> items;
	info_parseInfo(items, first, "r", "r", &keys);
	info_parseInfo(items, second, "r", "r", &keys);
	// The vector is appended to, not cleared. 'name' is refused because the set already holds the
	// lower-case form of 'Name'.
	EXPECT_EQ(InfoLines(items), (std::vector<std::string>{"Name=one|", "x=1|"}));
	EXPECT_EQ(keys, (std::set<std::string>{"name", "x"}));
}

TEST_F(InfoParserTest, FilesThatFailOrReturnNoTableThrow)
{
	const struct {
		const char* body;
		const char* messageStart;
		const char* why;
	} cases[] = {
	    {"return {", "luaParser.Execute() failed: [loadbuf] error", "syntax error"},
	    {"error('broken')", "luaParser.Execute() failed: [pcall] error", "run-time error"},
	    {"return 5", "root table invalid", "a number instead of a table"},
	    {"local x = 1", "root table invalid", "nothing returned"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string file = WriteInfo(c.body);
		try {
			(void)info_parseInfo(file, "r", "r");
			ADD_FAILURE() << "expected a content_error";
		} catch (const content_error& e) {
			// rfind from position 0 can match only at the start, so this checks the prefix and
			// leaves the rest of the message free.
			EXPECT_EQ(std::string(e.what()).rfind(c.messageStart, 0), 0u) << e.what();
		}
	}
	EXPECT_THROW((void)info_parseInfo(dir.Path("missing.lua"), "r", "r"), content_error);
}
