// The settings functions of the unsynced API: reads with and without defaults,
// the text forms of written values, refused keys, the overlay, and Lua's
// permission to reach the settings file.
#include "Lua/LuaRulesTestUtil.h"
#include "LuaUnsynced/LuaUI.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Config/GlobalConfig.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/LogCapture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The declared default 4 must win over a default passed by the caller: GetConfigInt with 5 still
// returns 4.
CONFIG(int, LuaUITestRegistered).defaultValue(4).description("A setting of the settings tests.");
CONFIG(int, LuaUITestDeprecated).defaultValue(1).deprecated(true);
CONFIG(int, LuaUITestReadOnly).defaultValue(1).minimumValue(0).maximumValue(9).readOnly(true);
// Without contentWritable a script's write is refused, and the value stays 3.
CONFIG(int, LuaUITestPersons).defaultValue(3).description("A setting only the person writes.");
// The settings the tests write as content would.
CONFIG(std::string, LuaUITestF).contentWritable(true);
// Declared as text although SetConfigInt writes it, so the test can read back the exact form
// stored: 2.9 becomes "2".
CONFIG(std::string, LuaUITestI).contentWritable(true);
CONFIG(std::string, LuaUITestS).contentWritable(true);
CONFIG(std::string, LuaUITestO).contentWritable(true);
CONFIG(std::string, LuaUITestP).contentWritable(true);
CONFIG(std::string, LuaUITestQ).contentWritable(true);
CONFIG(std::string, LuaUITestBudgetFile).contentWritable(true);

namespace {
// Reads the file afresh on every call, so a test sees what has been written up to that moment. A
// file that cannot be opened gives an empty string.
std::string FileText(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Counts matches that do not overlap, since each search resumes behind the last match: "aa" occurs
// once in "aaa". The part must not be empty, or the search would never advance.
int Occurrences(const std::string& text, const std::string& part)
{
	int count = 0;
	for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
		++count;
	return count;
}

class LuaUIConfigTest : public CLuaRulesTest {
protected:
	// Uses EXPECT_TRUE because the ASSERT macros return from the function, which a constructor
	// does not allow. The permission is switched on here so that tests start with script writes
	// reaching the settings file; a test that needs it off does so itself.
	LuaUIConfigTest()
	{
		MapArchives({{"LuaUI/main.lua", "x = 1"}});
		EXPECT_TRUE(CLuaUI::LoadHandler());
		globalConfig.luaWritableConfigFile = true;
	}
	// The permission is a global that outlives the fixture, so it is put back to false for
	// whatever test runs next.
	~LuaUIConfigTest() override
	{
		CLuaUI::FreeHandler();
		globalConfig.luaWritableConfigFile = false;
	}
	// Needs the handler loaded by the constructor. Several results come back joined by tabs, no
	// result gives an empty string, and a Lua error comes back as its message, which is how the
	// error cases below are checked.
	static std::string Run(const std::string& code) { return Eval(luaUI->GetLuaState(), code); }
};

TEST_F(LuaUIConfigTest, ReadsAndWrites)
{
	// The cases run in order against one handler, and a written value stays for the following
	// ones. A missing key without a default, or with nil as default, yields no value. Floats are
	// stored with six significant digits, so 1234567 becomes 1.23457e+06. Reading text as an
	// integer takes the leading digits: '7x' gives 7 even though a default is passed, and 'text'
	// gives 0.
	const std::pair<const char*, const char*> cases[] = {
	    {"return Tarnel.GetConfigInt('LuaUITestNobody')", ""},
	    {"return Tarnel.GetConfigInt('LuaUITestNobody', 5)", "5"},
	    {"return Tarnel.GetConfigInt('LuaUITestNobody', nil)", ""},
	    {"return Tarnel.GetConfigString('LuaUITestNobody', 'd')", "d"},
	    {"return Tarnel.GetConfigFloat('LuaUITestNobody', 0.5)", "0.5"},
	    {"return Tarnel.GetConfigInt('LuaUITestRegistered', 5)", "4"},
	    {"Tarnel.SetConfigFloat('LuaUITestF', 0.1) return Tarnel.GetConfigString('LuaUITestF')", "0.1"},
	    {"Tarnel.SetConfigFloat('LuaUITestF', 1234567) return Tarnel.GetConfigString('LuaUITestF')", "1.23457e+06"},
	    {"Tarnel.SetConfigInt('LuaUITestI', 2.9) return Tarnel.GetConfigString('LuaUITestI')", "2"},
	    {"Tarnel.SetConfigString('LuaUITestS', 'text') return Tarnel.GetConfigInt('LuaUITestS')", "0"},
	    {"Tarnel.SetConfigString('LuaUITestS', '7x') return Tarnel.GetConfigInt('LuaUITestS', 1)", "7"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;

	// These calls raise Lua errors instead of logging a refusal. A missing value is an error even
	// for a read-only key, and an infinite default is rejected as well. Only part of each message
	// is compared.
	const std::pair<const char*, const char*> errors[] = {
	    {"Tarnel.GetConfigFloat('LuaUITestNobody', 1/0)", "number expected, got +-Inf (check your code for div0)"},
	    {"Tarnel.SetConfigInt('LuaUITestI', 'x')", "bad argument #2 to 'SetConfigInt'"},
	    {"Tarnel.SetConfigString('LuaUITestReadOnly')", "bad argument #2 to 'SetConfigString'"},
	    {"Tarnel.SetConfigInt('LuaUITestI', 1, 'yes')", "bad argument #3 to 'SetConfigInt'"},
	    {"Tarnel.GetConfigInt()", "bad argument #1 to 'GetConfigInt'"},
	};
	for (const auto& [code, expected] : errors)
		EXPECT_TRUE(Contains(Run(code), expected)) << code << " gave " << Run(code);
}

TEST_F(LuaUIConfigTest, RefusedKeysAreLoggedAndKept)
{
	// No pair of function and key occurs twice in this list, because a repeated refusal logs no
	// second line, as the last test of this file shows. The long value is 4097 bytes, one above
	// the limit.
	const std::pair<const char*, const char*> cases[] = {
	    {"Tarnel.SetConfigInt('LuaUITestDeprecated', 5)", "[SetConfigInt] key \"LuaUITestDeprecated\" is deprecated"},
	    {"Tarnel.SetConfigFloat('LuaUITestReadOnly', 5)", "[SetConfigFloat] key \"LuaUITestReadOnly\" is read-only"},
	    {"Tarnel.SetConfigString('LuaUITestReadOnly', '5')",
	     "[SetConfigString] key \"LuaUITestReadOnly\" is read-only"},
	    // the value is not even read once the key is refused
	    {"Tarnel.SetConfigInt('LuaUITestReadOnly', {})", "[SetConfigInt] key \"LuaUITestReadOnly\" is read-only"},
	    // content writes only what is declared writable by content, and short values
	    {"Tarnel.SetConfigInt('LuaUITestPersons', 5)",
	     "[SetConfigInt] key \"LuaUITestPersons\" is not writable by content"},
	    {"Tarnel.SetConfigFloat('LuaUITestPersons', 5, true)",
	     "[SetConfigFloat] key \"LuaUITestPersons\" is not writable by content"},
	    {"Tarnel.SetConfigString('LuaUITestNobody', 'x')",
	     "[SetConfigString] key \"LuaUITestNobody\" is not declared by this program, so content may set it only for "
	     "this run (the overlay)"},
	    {"Tarnel.SetConfigString('LuaUITestS', string.rep('x', 4097))",
	     "[SetConfigString] key \"LuaUITestS\" is given a value longer than content may store (4096 bytes)"},
	};
	for (const auto& [code, line] : cases) {
		// A fresh capture for each case ensures that the expected line was logged by this call and
		// not by an earlier one.
		CLogCapture log;
		EXPECT_EQ(Run(code), "") << code;
		EXPECT_TRUE(Contains(log.AllText(), line)) << log.AllText();
	}
	// Read after all refused writes: the three declared keys still give their defaults 1, 1 and 3
	// instead of 5, and the undeclared key falls back to the caller's 'unset'.
	EXPECT_EQ(Run("return Tarnel.GetConfigInt('LuaUITestDeprecated'), Tarnel.GetConfigInt('LuaUITestReadOnly'), "
	              "Tarnel.GetConfigInt('LuaUITestPersons'), Tarnel.GetConfigString('LuaUITestNobody', 'unset')"),
	          "1\t1\t3\tunset");
	// A key no program declares lives in this run's memory only.
	EXPECT_EQ(
	    Run("Tarnel.SetConfigString('LuaUITestMemory', 'x', true) return Tarnel.GetConfigString('LuaUITestMemory')"),
	    "x");
	EXPECT_FALSE(Contains(FileText(configHandler->GetConfigFile()), "LuaUITestMemory"));
}

// A widget adding keys one after another (kept for the run only, as this program declares
// none of them) reaches its handle's budget: that key is refused with one line naming it,
// and the values it set before stay.
TEST_F(LuaUIConfigTest, KeysContentAddsStopAtItsHandlesBudget)
{
	// The handler serves the whole suite: what earlier tests left charged counts.
	const std::size_t heldBefore = configHandler->ContentBytes("LuaUI");
	// This capture stays open until the end of the test, so the later count of budget lines also
	// covers the refused write to the file.
	CLogCapture log;
	// Each key is written twice to show that rewriting the same value is not charged again. The
	// loop stops at the first key that does not read back; as numbering starts at 0, its index
	// equals the number of keys that fit.
	const std::string stored = Run(R"(
		local value = string.rep('x', 4000)
		for i = 0, 1000 do
			local key = string.format('LuaUITestBudget%03d', i)
			Tarnel.SetConfigString(key, value, true)
			Tarnel.SetConfigString(key, value, true)
			if Tarnel.GetConfigString(key, '') ~= value then return i end
		end
		return 'unbounded')");
	// A key is charged its name plus its value, here 18 + 4000 = 4018 bytes. With nothing held
	// before, 262144 / 4018 gives 65 whole entries, numbered 000 to 064.
	const std::size_t fits =
	    (ConfigHandler::ContentHandleBytes - heldBefore) / (std::string("LuaUITestBudget000").size() + 4000);
	EXPECT_EQ(stored, std::to_string(fits)) << "a repeated value costs once";
	char refused[64];
	// The first key that no longer fits has the index fits, so with 65 entries it is
	// LuaUITestBudget065.
	std::snprintf(refused, sizeof(refused), "LuaUITestBudget%03zu", fits);
	EXPECT_EQ(Occurrences(log.AllText(), std::string("[SetConfigString] key \"") + refused +
	                                         "\" is past the settings budget of LuaUI (262144 bytes"),
	          1)
	    << log.AllText().substr(0, 4000);
	EXPECT_FALSE(configHandler->IsSet(refused));
	EXPECT_EQ(Run("return #Tarnel.GetConfigString('LuaUITestBudget000')"), "4000");
	// What goes to the file is charged to the same budget: past the room left it is refused,
	// within it taken.
	const std::size_t room = ConfigHandler::ContentHandleBytes - configHandler->ContentBytes("LuaUI");
	// The next write relies on this: a value of 1000 bytes must not fit. With nothing held before,
	// 262144 - 65 * 4018 leaves 974 bytes. Larger leftovers from earlier tests could leave more
	// room, and the test then stops here.
	ASSERT_LT(room, 1000u);
	EXPECT_EQ(Run("Tarnel.SetConfigString('LuaUITestBudgetFile', string.rep('y', 1000)) "
	              "return Tarnel.GetConfigString('LuaUITestBudgetFile', '')"),
	          "");
	EXPECT_FALSE(Contains(FileText(configHandler->GetConfigFile()), "LuaUITestBudgetFile"));
	// By now two different keys have been refused for the budget, and the second refusal must not
	// have added a line.
	EXPECT_EQ(Occurrences(log.AllText(), "past the settings budget"), 1) << "a flood of keys logs one line";
	// Name and value take 19 + 5 = 24 bytes, which fits. A refused key is therefore not barred
	// from a later, smaller write.
	EXPECT_EQ(Run("Tarnel.SetConfigString('LuaUITestBudgetFile', 'small') "
	              "return Tarnel.GetConfigString('LuaUITestBudgetFile', '')"),
	          "small");
	EXPECT_TRUE(Contains(FileText(configHandler->GetConfigFile()), "LuaUITestBudgetFile = small"));

	// The handler outlives this test, so keys left here would use up the budget of later tests.
	// The names must be built with the same format as in the script.
	for (std::size_t i = 0; i < fits; ++i) {
		char key[64];
		std::snprintf(key, sizeof(key), "LuaUITestBudget%03zu", i);
		configHandler->Delete(key);
	}
	configHandler->Delete("LuaUITestBudgetFile");
	EXPECT_EQ(configHandler->ContentBytes("LuaUI"), heldBefore) << "the deleted keys are no longer charged";
}

TEST_F(LuaUIConfigTest, OverlayAndFilePermission)
{
	const std::string file = configHandler->GetConfigFile();
	// The third argument sends the value to the overlay, where it can be read back during this
	// run.
	EXPECT_EQ(Run("Tarnel.SetConfigString('LuaUITestO', 'mem', true) return Tarnel.GetConfigString('LuaUITestO')"),
	          "mem");
	EXPECT_FALSE(Contains(FileText(file), "LuaUITestO")) << "the overlay is never saved";
	// An ordinary write must replace the overlay's 'mem' for readers too, not only reach the file.
	EXPECT_EQ(Run("Tarnel.SetConfigString('LuaUITestO', 'disk') return Tarnel.GetConfigString('LuaUITestO')"), "disk");
	EXPECT_TRUE(Contains(FileText(file), "LuaUITestO = disk"));
	EXPECT_EQ(Run("Tarnel.SetConfigString('LuaUITestO', 'disk', true) return Tarnel.GetConfigString('LuaUITestO')"),
	          "disk");

	// Without the permission a script's write still takes effect for this run, but the file must
	// stay exactly as it was.
	globalConfig.luaWritableConfigFile = false;
	const std::string before = FileText(file);
	EXPECT_EQ(Run("Tarnel.SetConfigString('LuaUITestP', 'new') return Tarnel.GetConfigString('LuaUITestP')"), "new");
	EXPECT_EQ(FileText(file), before);

	// A write nested in a command that keeps the file closed leaves it closed.
	globalConfig.luaWritableConfigFile = true;
	// Stands for the enclosing command that closes the file. If the script's write opened the file
	// again when it finished, the program's own LuaUITestR, set right after it, would be saved.
	// Writing is enabled again before the check, so a failure does not leave the shared handler
	// closed.
	configHandler->EnableWriting(false);
	EXPECT_EQ(Run("Tarnel.SetConfigString('LuaUITestQ', 'nested')"), "");
	configHandler->SetString("LuaUITestR", "after");
	configHandler->EnableWriting(true);
	EXPECT_FALSE(Contains(FileText(file), "LuaUITestR"));
}

TEST_F(LuaUIConfigTest, ParamsListRegisteredVariables)
{
	// Properties a variable does not declare are nil, not false, hence the tostring calls:
	// table.concat accepts only strings and numbers. Of the declaration line only the type is
	// compared, so moving the declarations does not break the test.
	const std::string code = R"(
		local list, last, out = Tarnel.GetConfigParams(), '', {}
		for i, p in ipairs(list) do
			if p.name < last then return 'unordered at ' .. p.name end
			last = p.name
			if p.name == 'LuaUITestRegistered' or p.name == 'LuaUITestReadOnly' then
				out[#out + 1] = table.concat({p.name, p.type, tostring(p.defaultValue), tostring(p.minimumValue),
					tostring(p.maximumValue), tostring(p.readOnly), tostring(p.deprecated), tostring(p.description),
					type(p.declarationLine)}, ',')
			end
		end
		return table.concat(out, ';')
	)";
	// ReadOnly comes before Registered because the list is ordered by name and "Rea" sorts before
	// "Reg".
	EXPECT_EQ(Run(code), "LuaUITestReadOnly,int,1,0,9,true,nil,nil,number;"
	                     "LuaUITestRegistered,int,4,nil,nil,nil,nil,A setting of the settings tests.,number");
}
} // namespace

// The settings that widen what content may do are the person's alone: no Lua write reaches
// them, neither in this run nor in the settings file, and a script asking again and again
// gets one line per key.
TEST_F(LuaUIConfigTest, SettingsThatWidenWhatContentMayDoAreReadOnly)
{
	// The fixture has switched file writing on, so an unchanged file here results from the keys
	// being refused and not from a missing permission.
	const std::string file = configHandler->GetConfigFile();
	const std::string before = FileText(file);
	const char* keys[] = {"AllowLuaDevMode", "LuaWritableConfigFile", "LuaSocketEnabled", "TCPAllowConnect",
	                      "UDPAllowConnect", "TarnelData", "TarnelDataRoot", "LuaParserMaxInstructionsMillions", "LuaGLMemoryMiB"};
	for (const char* key : keys) {
		SCOPED_TRACE(key);
		// The current value is taken as the reference, so the test does not depend on what these
		// settings hold on the machine.
		const std::string was = configHandler->GetString(key);
		CLogCapture log;
		// Covers a plain write, an overlay write and a text write, then repeats the first. Three
		// of the four calls use SetConfigInt, yet only one line naming that function may appear.
		for (const char* call : {"SetConfigInt('%s', 1)", "SetConfigInt('%s', 1, true)", "SetConfigString('%s', '1')",
		                         "SetConfigInt('%s', 1)"}) {
			std::string code = std::string("Tarnel.") + call;
			code.replace(code.find("%s"), 2, key);
			EXPECT_EQ(Run(code), "");
		}
		EXPECT_EQ(configHandler->GetString(key), was);
		EXPECT_EQ(Occurrences(log.AllText(), std::string("[SetConfigInt] key \"") + key + "\" is read-only"), 1)
		    << log.AllText();
	}
	// Compared once after all nine keys, so it covers all 36 calls.
	EXPECT_EQ(FileText(file), before);
}
