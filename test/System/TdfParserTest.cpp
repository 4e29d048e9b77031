/*
 * Feeds TDF text to the parser, from strings or a temporary file, and compares what comes back
 * through path lookups such as game\hostip, the sorted tree, the printed text and the log. The
 * tests all run on one fixture, which sets up the base content before a test body parses anything.
 * A failed lookup comes back as a marked explanation instead of a value, so one string comparison
 * covers both outcomes. Log checks open their capture before the call they examine and read it
 * afterwards. The last test swaps the script runner, which is shared by all parsers, and has to
 * put it back.
 */
#include "System/TdfParser.h"

#include "System/Exceptions.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/LogCapture.h"
#include "System/TdfTestUtil.h"
#include "TestBaseContent.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace {
using TdfSection = TdfParser::TdfSection;

// Hands over pointer and size, so a NUL inside the text reaches the parser as part of the buffer.
// Most callers pass a temporary string that dies with the statement, so the parser must be done
// with the text when its constructor returns.
std::unique_ptr<TdfParser> TdfParse(const std::string& text)
{
	return std::make_unique<TdfParser>(text.data(), text.size());
}

std::string TdfPrinted(const TdfParser& parser)
{
	std::ostringstream out;
	parser.print(out);
	return out.str();
}

/// The engine's base content mapped, so that texts parse through its script.
class TdfParserTest : public testing::Test {
protected:
	// gtest builds a new fixture object for each test, so this is set up before the test body runs
	// and torn down after it.
	CTestBaseContent content;
};

// SGetValue writes the value on success and an explanation on failure into the same string.
// Wrapping the explanation keeps a missing key apart from a key stored with an empty value, which
// comes back as "".
std::string TdfValue(const TdfParser& parser, const std::string& location)
{
	std::string value;
	return parser.SGetValue(value, location) ? value : "<missing: " + value + ">";
}
} // namespace

TEST_F(TdfParserTest, PrintWritesSectionsThenValuesUnindented)
{
	TdfParser built;
	TdfSection* game = built.GetRootSection()->construct_subsection("GAME");
	game->construct_subsection("Player0")->add_name_value("Name", "a");
	game->add_name_value("MapName", "b");
	// Each level holds at most one section and one value, so the order of the hash maps cannot
	// change this text. The names come out in lower case although they were added as GAME, Player0
	// and MapName.
	const std::string expected = "[game]\n{\n[player0]\n{\nname=a;\n}\nmapname=b;\n}\n";
	EXPECT_EQ(TdfPrinted(built), expected);

	// Here the value precedes the subsection, the reverse of the calls above, and the output is
	// still the same: print puts sections before values whatever the order of insertion.
	const auto parsed = TdfParse("[Game] { MapName = b; [Player0] { Name = a; } }");
	EXPECT_EQ(TdfPrinted(*parsed), expected);
}

TEST_F(TdfParserTest, StartScriptOfARealShapeParsesAndPrintsBackUnchanged)
{
	const std::string script = SampleStartScript(12);
	// Guards the sample itself: if the generator shrank, the checks below would prove little, so
	// the test stops here.
	ASSERT_GT(std::count(script.begin(), script.end(), '\n'), 250);
	CLogCapture log;
	const auto parsed = TdfParse(script);
	EXPECT_EQ(log.AllText(), "");

	EXPECT_EQ(TdfValue(*parsed, "GAME\\MapName"), "Twin Rivers v2.1");
	// For player 11 the generator writes 00, then 4711 * 12 = 56532, then 9. The leading zeros
	// survive only because values are kept as text.
	EXPECT_EQ(TdfValue(*parsed, "game\\player11\\password"), "00565329");
	EXPECT_EQ(TdfValue(*parsed, "game\\ai2\\options\\profile"), "eco/rush");
	EXPECT_EQ(TdfValue(*parsed, "game\\modoptions\\comm.speed"), "1.25");
	// The value contains two slashes, which start a comment between items but not inside a value.
	EXPECT_EQ(TdfValue(*parsed, "game\\modoptions\\motd"), "Welcome! Rules: http://example.org/rules");
	// Direct children only: 12 players, 12 player teams, 3 AIs (12 / 4), 3 AI teams, 2 ally teams,
	// and the mod option, map option and restriction sections. The Options section inside each AI
	// is not counted.
	EXPECT_EQ(parsed->GetSectionList("game").size(), 12u + 12u + 3u + 3u + 2u + 3u);

	const std::string printed = TdfPrinted(*parsed);
	const auto reparsed = TdfParse(printed);
	EXPECT_EQ(SortedTdfTree(*reparsed), SortedTdfTree(*parsed));
	// Stricter than the tree comparison above, which ignores order: printing the reparsed tree
	// must give the same bytes in the same order.
	EXPECT_EQ(TdfPrinted(*reparsed), printed);
}

TEST_F(TdfParserTest, ValuesKeepTheirTextExactly)
{
	// The password has leading zeros and is too large for a 64-bit integer, so a detour through a
	// number would alter it. The note shows that a value runs from the first '=' to the next ';',
	// with brackets, braces, slashes and further '=' signs taken as plain text.
	const auto parsed = TdfParse("[game]{randomseed=123456789; password=000123456789012345678901;"
	                             "hostip= 10.0.0.1 ;color=0.1 0.25 1;empty=;note=a=b [c] {d} // e;}");
	EXPECT_EQ(TdfValue(*parsed, "game\\randomseed"), "123456789");
	EXPECT_EQ(TdfValue(*parsed, "game\\password"), "000123456789012345678901");
	EXPECT_EQ(TdfValue(*parsed, "game\\hostip"), "10.0.0.1");
	EXPECT_EQ(TdfValue(*parsed, "game\\color"), "0.1 0.25 1");
	EXPECT_EQ(TdfValue(*parsed, "game\\empty"), "");
	EXPECT_EQ(TdfValue(*parsed, "game\\note"), "a=b [c] {d} // e");

	unsigned seed = 0;
	EXPECT_TRUE(parsed->GetValue(seed, "GAME\\RandomSeed"));
	EXPECT_EQ(seed, 123456789u);
}

TEST_F(TdfParserTest, BracketsAndLuaTextInValuesStayData)
{
	// Each value holds Lua delimiters, calls or quotes and must come back byte for byte. None may
	// contain a semicolon, as that would end the value early. The last one ends in a backslash
	// right before the terminator, which shows that a backslash does not escape it.
	const struct {
		const char* value;
		const char* why;
	} cases[] = {
	    {"]]", "closes a level-0 long string"},
	    {"[[", "opens a level-0 long string"},
	    {"]] os.exit() --[[", "would run a call after a spliced string"},
	    {"]=] return {game={injected=1}} --[=[", "would end a level-1 long string"},
	    {"]==] error('ran') --", "would end a level-2 long string"},
	    {"\\]\\]x\\[\\[", "the escaped forms of ]] and [[ are no escapes"},
	    {"tracy.ZoneEnd() \" ' \\", "profiler calls and quotes are not stripped"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture log;
		const auto parsed = TdfParse(std::string("[game]{v=") + c.value + ";}");
		EXPECT_EQ(TdfValue(*parsed, "game\\v"), c.value);
		EXPECT_FALSE(parsed->SectionExist("game\\injected"));
		// The log must stay empty too: these texts are ordinary values and give no reason for a
		// warning.
		EXPECT_EQ(log.AllText(), "");
	}
}

TEST_F(TdfParserTest, PathsAreCaseInsensitive)
{
	const auto parsed = TdfParse("[GAME]{HostIP=1.2.3.4; [Player0]{Name=Ann;}}");
	for (const char* location : {"GAME\\HostIP", "game\\hostip", "Game\\HOSTIP"})
		EXPECT_EQ(TdfValue(*parsed, location), "1.2.3.4") << location;
	// Only names are folded to lower case; the value keeps its capital letter.
	EXPECT_EQ(TdfValue(*parsed, "GAME\\PLAYER0\\NAME"), "Ann");
	EXPECT_TRUE(parsed->SectionExist("Game\\PLAYER0"));
	EXPECT_FALSE(parsed->SectionExist("game\\player1"));
}

TEST_F(TdfParserTest, MissingLocationsExplainWhatIsMissing)
{
	const auto parsed = TdfParse("[game]{hostip=x; [player0]{name=a;}} [mapname]{mapname=inner;} nosuch=top;");
	// When found is false, expected holds the explanation that SGetValue writes in place of the
	// value. Paths are split at each backslash, so game\\hostip has the components game, an empty
	// one and hostip, and the message names the section path up to the empty one, "game\".
	const struct {
		const char* location;
		bool found;
		const char* expected;
		const char* why;
	} cases[] = {
	    {"mapname", true, "inner", "one component names the section and the value in it"},
	    {"nosuch", false, "Section nosuch missing in file buffer", "so root values are never found"},
	    {"game\\", false, "Value game\\ missing in file buffer", "a trailing backslash asks for an empty key"},
	    {"", false, "Section  missing in file buffer", "an empty location is one empty component"},
	    {"game\\nokey", false, "Value game\\nokey missing in file buffer", "missing value"},
	    {"game\\player1\\name", false, "Section game\\player1 missing in file buffer", "missing middle section"},
	    {"game\\\\hostip", false, "Section game\\ missing in file buffer", "adjacent backslashes"},
	    {"GAME\\Player0\\Name", true, "a", "three components"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Starts from a marker, because both outcomes have to overwrite the string.
		std::string value = "untouched";
		EXPECT_EQ(parsed->SGetValue(value, c.location), c.found);
		EXPECT_EQ(value, c.expected);
		// Unlike SGetValue, this returns the caller's default for a missing value and not the
		// explanation.
		EXPECT_EQ(parsed->SGetValueDef("def", c.location), c.found ? c.expected : "def");
	}
}

TEST_F(TdfParserTest, TypedReadsUseStreamRules)
{
	const auto parsed = TdfParse("[g]{one=1;zero=0;two=2;word=true;big=4000000000;neg=-3;f=2.5;pos=1 2;"
	                             "pos3=1e3 -2.5 7;bad=x 1 2;blank= ;}");
	bool flag = false;
	// GetValue's result says whether the key exists, not whether the text converted. Stream
	// extraction into a bool reads a number unless boolalpha is set: 2 stores true and sets the
	// fail bit, the word "true" stores false, and both still count as found.
	const struct {
		const char* key;
		bool found;
		bool expected;
	} bools[] = {{"one", true, true}, {"zero", true, false}, {"two", true, true}, {"word", true, false}};
	for (const auto& c : bools) {
		SCOPED_TRACE(c.key);
		// Starts from the opposite value, so the check passes only if the call really wrote the
		// flag.
		flag = !c.expected;
		EXPECT_EQ(parsed->GetValue(flag, std::string("g\\") + c.key), c.found);
		EXPECT_EQ(flag, c.expected);
	}
	flag = true;
	EXPECT_FALSE(parsed->GetValue(flag, "g\\missing"));
	EXPECT_TRUE(flag) << "a missing value leaves the argument untouched";

	unsigned big = 0;
	EXPECT_TRUE(parsed->GetValue(big, "g\\big"));
	// 4000000000 is beyond the largest 32-bit signed value, 2147483647, so it must be read as
	// unsigned.
	EXPECT_EQ(big, 4000000000u);
	unsigned kept = 7;
	EXPECT_FALSE(parsed->GetValue(kept, "g\\missing"));
	EXPECT_EQ(kept, 7u);
	// GetTDef takes its default in the target type, while GetDef below takes it as text, so there
	// "17" has to arrive as the integer 17.
	parsed->GetTDef(kept, 42u, "g\\missing");
	EXPECT_EQ(kept, 42u);

	int number = 0;
	parsed->GetDef(number, "17", "g\\neg");
	EXPECT_EQ(number, -3);
	parsed->GetDef(number, "17", "g\\missing");
	EXPECT_EQ(number, 17);
	float real = 0.0f;
	parsed->GetDef(real, "0", "g\\f");
	EXPECT_EQ(real, 2.5f);
	// The default "1" would read as true, so the false results for zero and word must come from
	// the stored text.
	const struct {
		const char* key;
		bool expected;
	} defBools[] = {{"one", true}, {"zero", false}, {"two", true}, {"word", false}};
	for (const auto& c : defBools) {
		SCOPED_TRACE(c.key);
		bool value = !c.expected;
		parsed->GetDef(value, "1", std::string("g\\") + c.key);
		EXPECT_EQ(value, c.expected);
	}
}

TEST_F(TdfParserTest, GetFloat3ReadsUpToThreeNumbers)
{
	const auto parsed = TdfParse("[g]{two=1 2;three=1e3 -2.5 7;word=x 1 2;blank= ;}");
	// No stored text yields a 9, so a result of nines can only be this default.
	const float3 def(9.0f, 9.0f, 9.0f);
	const struct {
		const char* key;
		float3 expected;
		const char* why;
	} cases[] = {
	    {"two", float3(1, 2, 0), "a missing third number is 0"},
	    {"three", float3(1000, -2.5f, 7), "all three"},
	    {"word", float3(0, 0, 0), "reading stops at the first word"},
	    {"blank", def, "an empty value gives the default"},
	    {"missing", def, "a missing value gives the default"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const float3 v = parsed->GetFloat3(def, std::string("g\\") + c.key);
		// Exact comparison works because 1000, -2.5 and 7 have exact float representations.
		EXPECT_EQ(v.x, c.expected.x);
		EXPECT_EQ(v.y, c.expected.y);
		EXPECT_EQ(v.z, c.expected.z);
	}
}

TEST_F(TdfParserTest, RemoveMatchesExactlyUnlessToldToIgnoreCase)
{
	const auto parsed = TdfParse("[game]{Password=secret;}");
	// Returns the section that the text already created, not a second one: the removal below takes
	// away the parsed password.
	TdfSection* game = parsed->GetRootSection()->construct_subsection("game");
	// Gives a subsection the same name as the value, to show that remove touches only the values.
	game->construct_subsection("password");

	EXPECT_FALSE(game->remove("Password")) << "the default compares exactly; stored keys are lower case";
	EXPECT_FALSE(game->remove("Password", true));
	EXPECT_TRUE(parsed->SectionExist("game\\password"));
	EXPECT_EQ(TdfValue(*parsed, "game\\password"), "secret");

	// With false the argument is matched without regard to case, so PASSWORD finds the stored key
	// password.
	EXPECT_TRUE(game->remove("PASSWORD", false));
	EXPECT_FALSE(game->values.contains("password"));
	EXPECT_TRUE(parsed->SectionExist("game\\password")) << "subsections are never removed";
	EXPECT_FALSE(game->remove("password", false)) << "nothing left to remove";

	game->add_name_value("Password", "again");
	EXPECT_TRUE(game->remove("password"));
}

TEST_F(TdfParserTest, LaterTextsAndRepeatsAddToTheTree)
{
	const std::string first = "[Game]{a=1; b=2;} [game]{c=3; A=4;}";
	auto parsed = TdfParse(first);
	// The second block reopens the section made by the first: c is added, and A=4 replaces a=1
	// because both keys are stored as a.
	EXPECT_EQ(SortedTdfTree(*parsed), "[game]\ngame\\a=4\ngame\\b=2\ngame\\c=3\n")
	    << "sections named again in any case merge and a repeated key keeps its later value";

	const std::string second = "[GAME]{b=5; [sub]{d=6;}} top=7;";
	// ParseBuffer adds to the existing tree instead of clearing it: b goes from 2 to 5, while a
	// and c stay as the first text left them.
	parsed->ParseBuffer(second.data(), second.size());
	EXPECT_EQ(SortedTdfTree(*parsed), "top=7\n[game]\ngame\\a=4\ngame\\b=5\ngame\\c=3\ngame\\[sub]\ngame\\sub\\d=6\n");

	TdfSection* root = parsed->GetRootSection();
	root->construct_subsection("top")->AddPair("n", 12);
	// Stored under the lower-case key top, so it replaces the 7 from the second text. The search
	// below may expect a newline before it, since print writes the root's sections before its
	// values.
	root->AddPair("Top", std::string("8"));
	EXPECT_EQ(TdfValue(*parsed, "top\\n"), "12") << "a section and a value of one name coexist";
	EXPECT_NE(TdfPrinted(*parsed).find("\ntop=8;\n"), std::string::npos);
}

TEST_F(TdfParserTest, CommentsBlanksAndAByteOrderMarkAreSkipped)
{
	// A hex escape swallows every hex digit that follows it, so the text after \xBF must not begin
	// with one; the slash ends it here.
	const auto parsed = TdfParse("\xEF\xBB\xBF// a lobby wrote this\r\n[game] /* the game */\r\n{\r\n"
	                             "\t  Key  =  some value  ;\r\n\t// key=hidden;\r\n\t/* x=\r\n1; */\r\n"
	                             "\tmultiline = first\r\nsecond;\r\n}\r\n");
	// Blanks around keys and values are trimmed, but those inside a value stay, including the
	// carriage return and line feed in multiline.
	EXPECT_EQ(SortedTdfTree(*parsed), "[game]\ngame\\key=some value\ngame\\multiline=first\r\nsecond\n");
}

TEST_F(TdfParserTest, MalformedTextsAddNothingAndNameTheLine)
{
	const struct {
		const char* text;
		const char* line;
		const char* why;
	} cases[] = {
	    {"[game]\n{\npassword=hunter2\n", "line 3", "value without ';'"},
	    {"[game]\n{\npassword=hunter2;\n", "line 1", "section without '}'"},
	    {"[game]{a=1;}\n}", "line 2", "'}' without a section"},
	    {"[game]\n{\nhunter2\nb=1;}", "line 3", "a line without '='"},
	    {"[game\n{a=1;}", "line 1", "section name without ']'"},
	    {"[game] a=1;", "line 1", "section without '{'"},
	    {"[game]{=1;}", "line 1", "empty key"},
	    {"[]{a=1;}", "line 1", "empty section name"},
	    {"[game]{a=1;}\n/* hunter2", "line 2", "comment without its end"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture log;
		const auto parsed = TdfParse(c.text);
		// Nothing of a rejected text is kept. In the third case the section [game]{a=1;} is
		// complete before the stray brace, and the root must still be empty.
		EXPECT_TRUE(parsed->GetSectionList("").empty());
		EXPECT_TRUE(parsed->GetRootSection()->values.empty());
		const std::string logged = log.AllText();
		EXPECT_NE(logged.find("[TdfParser] buffer could not be parsed"), std::string::npos) << logged;
		EXPECT_NE(logged.find(c.line), std::string::npos) << logged;
		// hunter2 stands in as a value, as a line without '=' and as comment text, so the message
		// may quote none of these.
		EXPECT_EQ(logged.find("hunter2"), std::string::npos) << "values are never logged: " << logged;
	}
}

TEST_F(TdfParserTest, NestingIsCapped)
{
	// Wraps one value in depth sections, all named s: a depth of 2 gives [s]{[s]{v=1;}}.
	const auto nested = [](int depth) {
		std::string text;
		for (int i = 0; i < depth; ++i)
			text += "[s]{";
		text += "v=1;";
		for (int i = 0; i < depth; ++i)
			text += "}";
		return text;
	};
	std::string location;
	for (int i = 0; i < 32; ++i)
		location += "s\\";
	EXPECT_EQ(TdfValue(*TdfParse(nested(32)), location + "v"), "1");

	CLogCapture log;
	// One level past the limit drops the whole text, not just the innermost section.
	const auto tooDeep = TdfParse(nested(33));
	EXPECT_TRUE(tooDeep->GetSectionList("").empty());
	EXPECT_NE(log.AllText().find("deeper than 32"), std::string::npos) << log.AllText();
}

TEST_F(TdfParserTest, BufferEndsAtItsSizeOrItsFirstNul)
{
	// The lengths are spelled out because a string built from a bare literal ends at its first
	// NUL. The first piece has 9 characters, the second 10 with its leading NUL, so the buffer
	// goes on after the point where parsing must stop.
	const std::string text = std::string("[a]{b=1;}", 9) + std::string("\0[c]{d=2;}", 10) + "[e]{f=3;}";
	const auto cutAtNul = std::make_unique<TdfParser>(text.data(), text.size());
	EXPECT_EQ(SortedTdfTree(*cutAtNul), "[a]\na\\b=1\n");
	// The literal goes on after 9 characters, which end exactly at the first closing brace, so
	// reading past the given size would add section c.
	const auto cutAtSize = std::make_unique<TdfParser>("[a]{b=1;}[c]{d=2;}", 9);
	EXPECT_EQ(SortedTdfTree(*cutAtSize), "[a]\na\\b=1\n");
	EXPECT_EQ(SortedTdfTree(*TdfParse("")), "");
}

TEST_F(TdfParserTest, SectionQueriesWarnAboutMissingSections)
{
	const auto parsed = TdfParse("[game]{a=1; [player0]{} [player1]{}} [other]{}");
	// Here the empty path means the root, while a value lookup treats it as one empty component.
	// The list has no fixed order, hence the sort.
	std::vector<std::string> rootSections = parsed->GetSectionList("");
	std::sort(rootSections.begin(), rootSections.end());
	EXPECT_EQ(rootSections, (std::vector<std::string>{"game", "other"}));
	std::vector<std::string> players = parsed->GetSectionList("GAME");
	std::sort(players.begin(), players.end());
	EXPECT_EQ(players, (std::vector<std::string>{"player0", "player1"}));
	// Counts only the section's own values: a, but not the two player sections.
	EXPECT_EQ(parsed->GetAllValues("Game").size(), 1u);

	CLogCapture log;
	EXPECT_TRUE(parsed->GetSectionList("game\\nosuch\\deeper").empty());
	EXPECT_TRUE(parsed->GetAllValues("game\\nosuch").empty());
	EXPECT_EQ(&parsed->GetAllValues("x"), &parsed->GetAllValues("y")) << "one shared empty map";
	EXPECT_FALSE(parsed->SectionExist("game\\nosuch"));
	const std::vector<std::string> texts = log.Texts();
	// One warning for GetSectionList and three for GetAllValues (game\nosuch, x and y);
	// SectionExist answers without logging.
	ASSERT_EQ(texts.size(), 4u) << log.AllText();
	// The path asked for was game\nosuch\deeper, but the warning stops at the first missing
	// section. The texts for x and y are checked by count only, since C++ does not fix which of
	// the two arguments is evaluated first.
	EXPECT_EQ(texts[0], "Warning: Section game\\nosuch missing in file buffer");
	EXPECT_EQ(texts[1], "Warning: Section game\\nosuch missing in file buffer");
}

TEST_F(TdfParserTest, LoadFileReadsFilesAndReportsMissingOnes)
{
	CTempDir dir;
	const std::string path = dir.Write("script.txt", "[game]{mapname=m;}");
	TdfParser parser(path);
	EXPECT_EQ(TdfValue(parser, "game\\mapname"), "m");

	const std::string missing = dir.Path("nosuch.txt");
	try {
		parser.LoadFile(missing);
		// Reached only when LoadFile returns normally.
		FAIL() << "expected a content_error";
	} catch (const content_error& e) {
		EXPECT_EQ(std::string(e.what()), "file " + missing + " not found");
	}
	EXPECT_EQ(SortedTdfTree(parser), "[game]\ngame\\mapname=m\n") << "the tree is unchanged";
	// Although the old tree is kept, the parser now names the file it failed to load in its
	// messages.
	EXPECT_EQ(TdfValue(parser, "game\\x"), "<missing: Value game\\x missing in file " + missing + ">");
}

TEST_F(TdfParserTest, TheVFSLabelIsRestoredWhenAParseFails)
{
	// The runner is static and so shared by every parser in the process; the setter returns the
	// previous one for putting back.
	const TdfParser::ScriptRunner saved = TdfParser::SetScriptRunner(
	    [](const std::string&, TdfSection&) -> std::string { throw content_error("conversion failed"); });
	EXPECT_THROW(TdfParse("[a]{b=1;}"), content_error);
	// EXPECT_THROW does not leave the test when it fails, so this line runs either way and later
	// tests get the real runner.
	TdfParser::SetScriptRunner(saved);
	EXPECT_STREQ(content.vfs.vfsName, "TarnelVFS");
}
