// COB files written by the tests' own writer: function, piece and Lua names,
// lengths, sounds, the call-in table with legacy names, malformed files, and
// the file handler's cache, reload and refused paths.
#include "Sim/Units/Scripts/CobFileHandler.h"
#include "Sim/Units/Scripts/CobUnitScriptNames.h"
#include "Sim/Units/Scripts/CobWriter.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

namespace {
// Builds COB files in memory with a writer, loads their bytes into CCobFile and checks the tables
// that come out. Most tests fill an SCobWriter and pass it to Load; the malformed cases patch
// header fields in finished bytes instead. The handler test writes the same bytes to a scoped data
// directory, so that caching and path checks run against real files. Call-in numbers such as 33 or
// 284 come from the table that the first test pins down.
CCobFile Load(const SCobWriter& w)
{
	return CCobFile(w.Bytes(), "scripts/test.cob");
}

std::string AsText(const std::vector<std::uint8_t>& bytes)
{
	// Built from iterators, so the zero bytes in a COB file are kept and do not end the string.
	return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST(CobUnitScriptNamesTest, NumbersNamesAndLegacyAliases)
{
	CCobUnitScriptNames::InitScriptNames();
	// The second call must change nothing; the size check at the end would show entries added
	// twice.
	CCobUnitScriptNames::InitScriptNames();
	const struct {
		const char* name;
		// Each weapon takes eight numbers from 33 on, so FireWeapon32 is 33 + 31 * 8 + 3 = 284.
		// Legacy names share the number of their weapon: FireSecondary is 33 + 8 + 3 = 44. Lookup
		// is case-sensitive, and weapon numbers 0 and 33 lie outside the range of 1 to 32.
		int number;
	} cases[] = {{"Create", 0},         {"setSFXoccupy", 15},    {"Go", 32},           {"QueryWeapon1", 33},
	             {"QueryPrimary", 33},  {"AimTertiary", 50},     {"FireSecondary", 44}, {"FireWeapon32", 284},
	             {"TargetWeight32", 288}, {"queryweapon1", -1},  {"QueryWeapon33", -1}, {"QueryWeapon0", -1}};
	for (const auto& c : cases)
		EXPECT_EQ(CCobUnitScriptNames::GetScriptNumber(c.name), c.number) << c.name;
	// Number 33 has two names, and the reverse lookup gives the numbered one and not QueryPrimary.
	EXPECT_EQ(CCobUnitScriptNames::GetScriptName(33), "QueryWeapon1");
	EXPECT_EQ(CCobUnitScriptNames::GetScriptName(289), "");
	// Numbers run from 0 to 288, which makes 289; the other 12 entries are further names for
	// numbers already in use.
	EXPECT_EQ(CCobUnitScriptNames::GetScriptMap().size(), 301u);
}

TEST(CobFileTest, NamesLengthsAndLuaStandIns)
{
	SCobWriter w;
	// A Lua name comes from a "lua_" prefix only, not from the same text later in the name. Stub
	// has no prefix and counts because its code starts with the marker word.
	w.Func("lua_Foo", {1, 2}).Func("xlua_Foo", {3}).Func("Foo_lua_", {4}).Func("Stub", {CCobFile::LuaStubMarker, 0});
	w.Func("Create", {5, 6, 7}).Func("Create", {8});
	w.pieces = {"Base", "TURRET"};
	w.trailingCode = {9, 9, 9};
	const CCobFile f = Load(w);

	ASSERT_EQ(f.functionNames.size(), 6u);
	const char* lua[] = {"Foo", "", "", "Stub", "", ""};
	for (std::size_t i = 0; i < 6; ++i)
		EXPECT_EQ(f.luaFunctions[i].GetString(), lua[i]) << f.functionNames[i];
	// Piece names are turned to lower case, whereas function names keep theirs, as the failed
	// lookup of "create" shows.
	EXPECT_EQ(f.pieceNames, (std::vector<std::string>{"base", "turret"}));
	EXPECT_EQ(f.GetFunctionId("create"), -1);
	EXPECT_EQ(f.GetFunctionId("Create"), 5) << "the later of two equal names";
	EXPECT_EQ(f.callinFunctionIds[CCobUnitScriptNames::COBFN_Create], 5);
	EXPECT_EQ(f.functionOffsets, (std::vector<int>{0, 2, 3, 4, 6, 9}));
	// A length is the distance to the next offset. The last function starts at 9 and ends at
	// codeLength 10, so the trailing words are not counted as part of it.
	EXPECT_EQ(f.functionLengths, (std::vector<int>{2, 1, 1, 2, 3, 1})) << "the last ends at codeLength";
	// Ten words of functions, three trailing words and four more: word 12 is the last trailing 9,
	// and word 13 the first of the added ones.
	EXPECT_EQ(f.code.size(), 10u + 3u + 4u);
	EXPECT_EQ(f.code[12], 9);
	EXPECT_EQ(f.code[13], 0);
}

TEST(CobFileTest, NumberedCallinNamesWinOverLegacyOnes)
{
	SCobWriter w;
	// QueryPrimary comes after QueryWeapon1 and means the same call-in, so a rule of the last one
	// winning would give 1 for number 33 and not 0.
	w.Func("QueryWeapon1", {1}).Func("QueryPrimary", {1}).Func("AimSecondary", {1}).Func("FireWeapon32", {1});
	const CCobFile f = Load(w);
	EXPECT_EQ(f.callinFunctionIds[33], 0);
	EXPECT_EQ(f.callinFunctionIds[42], 2) << "a legacy name alone still counts";
	EXPECT_EQ(f.callinFunctionIds[284], 3);
	// Number 34 is AimWeapon1, which this file lacks; an absent call-in is -1, as 0 is a valid
	// function id.
	EXPECT_EQ(f.callinFunctionIds[34], -1);
}

TEST(CobFileTest, OnlyVersionSixHasSounds)
{
	SCobWriter w;
	w.Func("Create", {0});
	w.sounds = {"known", "boom"};
	EXPECT_TRUE(Load(w).soundNames.empty()) << "version 4 ignores the sound fields";

	w.version = 6;
	EXPECT_EQ(Load(w).soundNames, (std::vector<std::string>{"known", "boom"})) << "kept as named, for the sound side";
}

TEST(CobFileTest, MalformedFilesLoadEmptyWithAnError)
{
	SCobWriter w;
	w.version = 6;
	w.Func("Create", {1, 2}).Func("Killed", {3});
	w.pieces = {"base"};
	w.sounds = {"boom"};
	// Every case starts from a copy of these valid bytes, so the one patched field is the only
	// reason for the load to fail.
	const std::vector<std::uint8_t> good = w.Bytes();
	const int size = static_cast<int>(good.size());
	// A count of 1 << 30 four-byte entries is 2^32 bytes, which wraps to 0 in 32-bit arithmetic,
	// so a bounds check has to hold without that product. A codeLength of 1 is too short because
	// Killed starts at word 2.
	const struct {
		int field;
		int value;
		const char* what;
	} cases[] = {
	    {1, -1, "negative function count"},
	    {1, 1 << 30, "function count beyond the tables"},
	    {2, 100000, "piece count beyond its table"},
	    {3, 1, "codeLength before the last function"},
	    {3, 1 << 30, "codeLength beyond the code"},
	    {4, -3, "negative static variables"},
	    {4, 1 << 30, "too many static variables"},
	    {6, size - 2, "function code table at the end"},
	    {7, -4, "negative function name table"},
	    {8, size, "piece name table past the end"},
	    {9, size + 4, "code past the end"},
	    {9, -8, "negative code offset"},
	    {12, 0x7FFFFFFF, "sound count beyond its table"},
	};
	for (const auto& c : cases) {
		std::vector<std::uint8_t> bytes = good;
		SetCobHeader(bytes, c.field, c.value);
		// A new capture for each case ties the message to this load and not to an earlier one.
		CLogCapture log;
		const CCobFile f(bytes, "bad.cob");
		// A failed load must leave nothing half filled: no functions, no call-ins and no static
		// variables, even when the bad field is read late.
		EXPECT_FALSE(f.HasFunctions()) << c.what;
		EXPECT_EQ(f.GetFunctionId("Create"), -1) << c.what;
		EXPECT_EQ(f.callinFunctionIds[0], -1) << c.what;
		EXPECT_EQ(f.staticVarCount, 0) << c.what;
		EXPECT_NE(log.AllText().find("[CCobFile] script \"bad.cob\" is malformed"), std::string::npos) << c.what;
	}

	// A piece name that runs into the end of the file without its terminator.
	std::vector<std::uint8_t> bytes = good;
	bytes.push_back('x');
	int pieceTable = 0;
	std::memcpy(&pieceTable, bytes.data() + 4 * 8, 4);
	// The first piece name now points at the added 'x', the last byte of the file, so a search for
	// its terminator would run past the end.
	std::memcpy(bytes.data() + pieceTable, &size, 4);
	EXPECT_FALSE(CCobFile(bytes, "bad.cob").HasFunctions());
	// Header field 12 covers bytes 48 to 51, so a file of 51 bytes stops one byte short of it.
	EXPECT_FALSE(CCobFile(std::vector<std::uint8_t>(51, 0), "short.cob").HasFunctions());

	CLogCapture log;
	// The broken piece name is still in these bytes, yet the only message is the one about an
	// empty file: with no functions, the load ends before it reaches the pieces.
	SetCobHeader(bytes, 1, 0);
	EXPECT_FALSE(CCobFile(bytes, "empty.cob").HasFunctions());
	EXPECT_EQ(log.Texts(), std::vector<std::string>{"Warning: [CCobFile] script \"empty.cob\" is empty"});
}

TEST(CobFileHandlerTest, LoadsOnceReloadsInPlaceAndRefusesEscapingPaths)
{
	CScopedDataDirs dataDirs{1};
	CCobFileHandler handler;
	SCobWriter w;
	w.Func("Create", {1});
	dataDirs.Write(0, "scripts/tank.cob", AsText(w.Bytes()));

	// The file does not exist yet. The same path is asked for again further down, once it has been
	// written.
	EXPECT_EQ(handler.GetCobFile("scripts/later.cob"), nullptr);
	EXPECT_EQ(handler.GetScriptFile("scripts/tank.cob"), nullptr) << "lookups never load";
	CCobFile* tank = handler.GetCobFile("scripts/tank.cob");
	ASSERT_NE(tank, nullptr);
	EXPECT_EQ(handler.GetCobFile("scripts/tank.cob"), tank);
	EXPECT_EQ(handler.GetScriptFile("scripts/tank.cob"), tank);

	w.Func("Killed", {2});
	dataDirs.Write(0, "scripts/tank.cob", AsText(w.Bytes()));
	// A reload refills the same object, so pointers already handed out stay valid and see the new
	// functions.
	EXPECT_EQ(handler.ReloadCobFile("scripts/tank.cob"), tank);
	EXPECT_EQ(tank->GetFunctionId("Killed"), 1);

	dataDirs.Write(0, "scripts/later.cob", AsText(w.Bytes()));
	EXPECT_NE(handler.GetCobFile("scripts/later.cob"), nullptr) << "a missing file is looked for again";

	const std::string absolute = dataDirs.Dir(0) + "scripts/tank.cob";
	// The third path would lead back to an existing file, and the absolute one names it directly.
	// Both are refused for their form, not because nothing is there.
	for (const std::string& path : {absolute, std::string("../x/scripts/tank.cob"), std::string("scripts/../scripts/tank.cob")})
		EXPECT_EQ(handler.GetCobFile(path), nullptr) << path;
}
