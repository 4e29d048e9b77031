/*
 * Reads values out of parsed Lua chunks through LuaTable and checks conversions, defaults, paths,
 * key lists, key case, registry references and what is left of a table once its parser is gone.
 * The fixture parses one shared chunk and keeps both the parser and its root table; tests that
 * need other data run a LuaParser of their own. Tables are handles into the parser's Lua state, so
 * subtables, copies and the root share that state and depend on the parser's life. Typed reads are
 * driven by the type of the default passed in, which is why the table-driven test stores defaults
 * in a variant.
 */
#include "LuaHosting/LuaTable.h"

#include "LuaHosting/LuaParser.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace {
// Some tests depend on the whole set of root entries, not just on those they name. The float pair
// list holds each top-level number or numeric string, and 5 has to stay the only integer key, so
// adding m = 2 here would break KeyListsArriveSortedAndMapsMerge.
const char* const DataChunk = R"(
return {
	Name = "tank",
	sub = {x = "4 5 6"},
	str = "abc", twelve = "12", flag = true,
	bt1 = "TRUE", bt2 = "True", bt3 = "true", byes = "yes",
	bn0 = 0, bs0 = "0", bn2 = 2, bs25 = "2.5",
	vcomma = "4,5,6", v45 = {4, 5}, vbad = {4, "x", 6}, v4567 = {4, 5, 6, 7}, vnum = 4,
	vtrue = {4, true, 6}, c4 = "1 2 3 4",
	inner = {"one", "two", x = {y = 3}},
	weapons = {{name = "gun", damage = {default = 10}}, {name = "laser"}},
	[5] = "five",
	n = 1.5,
}
)";

/// Parses DataChunk once per test.
class LuaTableTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		parser = std::make_unique<LuaParser>(DataChunk, "", 0);
		// A fatal failure in SetUp makes googletest skip the test body, so no test goes on to read
		// a root that was never filled.
		ASSERT_TRUE(parser->Execute()) << parser->GetErrorLog();
		root = parser->GetRoot();
	}
	void TearDown() override
	{
		// The root goes first so that it gives back its registry reference while the Lua state
		// still exists; the parser follows, and the base class comes last, mirroring SetUp.
		root = LuaTable();
		parser.reset();
		CPooledLuaTest::TearDown();
	}

	std::unique_ptr<LuaParser> parser;
	LuaTable root;
};

using SExpected = std::variant<int, bool, float3, std::string>;
// The alternative held by def picks the Get overload, and expected must hold the same one, because
// std::get throws on a mismatch. The row {"n", 0, 1} thus reads an int from 1.5 and wants 1.
struct SReadCase {
	const char* key;
	SExpected def;
	SExpected expected;
	const char* why;
};

// Visiting def turns the variant's runtime choice into a static type, so one function exercises
// the int, bool, float3 and string reads. The trace names the row, since the failing line is the
// same for all of them.
void ExpectRead(const LuaTable& table, const SReadCase& c)
{
	SCOPED_TRACE(std::string(c.key) + ": " + c.why);
	std::visit(
	    [&](const auto& def) {
		    using T = std::decay_t<decltype(def)>;
		    const T got = table.Get(std::string(c.key), def);
		    EXPECT_EQ(got, std::get<T>(c.expected));
	    },
	    c.def);
}
} // namespace

TEST_F(LuaTableTest, TypedReadsConvertOrFallBackToTheDefault)
{
	const float3 def(1, 2, 3);
	// Rows come in contrasting pairs. The two byes rows differ only in their default, so a read
	// that returned a fixed false would fail one of them. In vbad the string "x" turns into 0 and
	// the rest survives, while the boolean in vtrue discards the whole vector.
	const SReadCase cases[] = {
	    {"str", 5, 5, "a word is no number"},
	    {"twelve", 5, 12, "a numeric string"},
	    {"flag", 5, 5, "a boolean is no int"},
	    {"missing", 5, 5, "a missing key"},
	    {"n", 0, 1, "ints truncate"},
	    {"bt1", false, true, "TRUE"},
	    {"bt2", false, true, "True"},
	    {"bt3", false, true, "true"},
	    {"byes", false, false, "any other word gives the default"},
	    {"byes", true, true, "any other word gives the default"},
	    {"bn0", true, false, "the number 0"},
	    {"bs0", true, false, "the string 0"},
	    {"bn2", false, true, "the number 2"},
	    {"bs25", false, true, "the string 2.5"},
	    {"sub", false, false, "a table is no boolean"},
	    {"sub.x", def, float3(4, 5, 6), "blank-separated numbers, through a dotted key"},
	    {"vcomma", def, def, "commas do not separate"},
	    {"v45", def, def, "two elements are too few"},
	    {"vbad", def, float3(4, 0, 6), "a non-numeric string element reads as 0"},
	    {"vtrue", def, def, "a boolean element fails the read"},
	    {"v4567", def, float3(4, 5, 6), "extra elements are ignored"},
	    {"vnum", def, def, "a plain number is no vector"},
	    {"NAME", std::string(), std::string("tank"), "keys are lower-cased on both sides"},
	    {"n", std::string(), std::string("1.5"), "numbers read as their text"},
	    {"flag", std::string("d"), std::string("d"), "booleans are no strings"},
	    {"inner.2", std::string(), std::string("two"), "a numeric last segment reads the array element"},
	    {"inner.x.y", 0, 3, "nested dotted keys"},
	    {"weapons.1.name", std::string("none"), std::string("none"), "a numeric middle segment is a string key"},
	    {"inner..x", 0, 0, "an empty segment finds nothing"},
	};
	for (const SReadCase& c : cases)
		ExpectRead(root, c);
	// Going through the subtable must give the same vector as the dotted key sub.x did above.
	EXPECT_EQ(root.SubTable("sub").Get("x", def), float3(4, 5, 6));
	EXPECT_EQ(root.Get("c4", float4(0, 0, 0, 0)), float4(1, 2, 3, 4));
	// The integer overload looks up the number key 5, which is a different key from the string "5"
	// in Lua.
	EXPECT_EQ(root.Get(5, std::string()), "five");
	EXPECT_EQ(root.Get("twelve", 0.0f), 12.0f);
}

TEST_F(LuaTableTest, AWordReadAsANumberGivesTheDefaultAndAWarning)
{
	// Capturing has to start before the reads, as their warnings are the subject here.
	CLogCapture log;
	EXPECT_EQ(root.Get("str", 5), 5);
	EXPECT_EQ(root.Get("str", 2.5f), 2.5f);
	EXPECT_EQ(root.SubTable("inner").Get(1, 7), 7);
	EXPECT_EQ(root.Get("twelve", 5), 12) << "numeric text is a number";
	const std::string text = log.AllText();
	// A warning carries the full path, the offending text and the default as given, so the two
	// reads of str are told apart by 5 and 2.5. String keys join the path with a dot, array
	// indices in brackets.
	EXPECT_NE(text.find("ROOT.str: \"abc\" is not a number, using the default 5"), std::string::npos) << text;
	EXPECT_NE(text.find("ROOT.str: \"abc\" is not a number, using the default 2.5"), std::string::npos) << text;
	EXPECT_NE(text.find("ROOT.inner[1]: \"one\" is not a number, using the default 7"), std::string::npos) << text;
	EXPECT_EQ(text.find("twelve"), std::string::npos) << text;
}

TEST_F(LuaTableTest, TypesLengthsAndExistence)
{
	EXPECT_EQ(root.GetType("n"), LuaTable::NUMBER);
	EXPECT_EQ(root.GetType("str"), LuaTable::STRING);
	EXPECT_EQ(root.GetType("flag"), LuaTable::BOOLEAN);
	EXPECT_EQ(root.GetType("sub"), LuaTable::TABLE);
	EXPECT_EQ(root.GetType("none"), LuaTable::NIL);
	// Only the array part counts: inner holds "one", "two" and the named key x, which adds nothing
	// to the length.
	EXPECT_EQ(root.GetLength("inner"), 2);
	EXPECT_EQ(root.GetLength("str"), 3);
	EXPECT_EQ(root.GetLength("n"), 3) << "the length of the number's text";
	EXPECT_EQ(root.SubTable("weapons").GetLength(), 2);
	EXPECT_TRUE(root.KeyExists(5));
	// The chunk spells this key with a capital, and the lookup lower-cases its argument just as
	// the parser did with the stored key.
	EXPECT_TRUE(root.KeyExists("Name"));
	EXPECT_FALSE(root.KeyExists("none"));
}

TEST_F(LuaTableTest, PathsAndSubTableExpressions)
{
	// Brackets make the index a number, unlike the dotted weapons.1.name, which looks for a string
	// key "1" and finds nothing.
	const LuaTable damage = root.SubTableExpr("weapons[1].damage");
	EXPECT_EQ(damage.GetPath(), "ROOT.weapons[1].damage");
	EXPECT_EQ(damage.Get("default", 0), 10);
	EXPECT_EQ(root.SubTable("Weapons").SubTable(2).GetPath(), "ROOT.weapons[2]");
	EXPECT_EQ(root.SubTable("missing").GetPath(), "ROOT.missing") << "the path grows also when the lookup fails";
	EXPECT_FALSE(root.SubTable("missing").IsValid());

	// An expression is valid only if it parses and ends at a table. "[5" lacks its bracket and
	// "[x]" has no number; weapons[1][1] parses, but the first weapon has only named keys, and
	// inner[3] lies past the two elements.
	const struct {
		const char* expr;
		bool valid;
	} cases[] = {{"", true},          {"weapons", true}, {"weapons[2]", true},     {"[5", false},      {"[x]", false},
	             {"inner..x", false}, {"inner.x", true}, {"weapons[1][1]", false}, {"inner[3]", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.expr);
		EXPECT_EQ(root.SubTableExpr(c.expr).IsValid(), c.valid);
	}
	EXPECT_EQ(root.SubTableExpr("").GetPath(), "ROOT") << "an empty expression copies";
}

TEST_F(LuaTableTest, KeyListsArriveSortedAndMapsMerge)
{
	// The list starts filled to show that GetKeys appends and then sorts the whole vector. The
	// integer keys 1 and 2 of inner are left out of a string key list.
	std::vector<std::string> keys = {"zz", "aa"};
	ASSERT_TRUE(root.SubTable("inner").GetKeys(keys));
	EXPECT_EQ(keys, (std::vector<std::string>{"aa", "x", "zz"})) << "entries already present are sorted along";

	std::vector<int> numbers;
	ASSERT_TRUE(root.GetKeys(numbers));
	EXPECT_EQ(numbers, (std::vector<int>{5}));

	std::vector<std::pair<std::string, std::string>> pairs;
	ASSERT_TRUE(root.SubTable("sub").GetPairs(pairs));
	EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"x", "4 5 6"}}));

	// Values that do not convert to a number are dropped rather than listed as 0: "2.5" appears as
	// 2.5, while flag and the four-number string c4 are absent. Sorting makes the comparison
	// possible, as Lua's traversal order is unspecified.
	std::vector<std::pair<std::string, float>> numberPairs;
	ASSERT_TRUE(root.GetPairs(numberPairs));
	EXPECT_EQ(numberPairs, (std::vector<std::pair<std::string, float>>{{"bn0", 0.0f},
	                                                                   {"bn2", 2.0f},
	                                                                   {"bs0", 0.0f},
	                                                                   {"bs25", 2.5f},
	                                                                   {"n", 1.5f},
	                                                                   {"twelve", 12.0f},
	                                                                   {"vnum", 4.0f}}));

	LuaParser other("return {[1] = true, [2] = 'b', [3] = 7, x = false}", "", 0);
	ASSERT_TRUE(other.Execute());
	// Merging overwrites key 2, keeps key 9 and adds 1 and 3, which gives four entries; the string
	// key x does not fit an int map. Booleans become "1" and "0" here, whereas Get with a string
	// default refuses them.
	LuaTable::HashMap<int, std::string> byIndex{{2, "old"}, {9, "kept"}};
	ASSERT_TRUE(other.GetRoot().GetMap(byIndex));
	EXPECT_EQ(byIndex.size(), 4u);
	EXPECT_EQ(byIndex[1], "1");
	EXPECT_EQ(byIndex[2], "b");
	EXPECT_EQ(byIndex[3], "7");
	EXPECT_EQ(byIndex[9], "kept");
	LuaTable::HashMap<std::string, std::string> byName;
	ASSERT_TRUE(other.GetRoot().GetMap(byName));
	EXPECT_EQ(byName["x"], "0");

	// On an invalid table the call reports false and leaves the caller's vector as it was.
	std::vector<int> untouched = {3};
	EXPECT_FALSE(LuaTable().GetKeys(untouched));
	EXPECT_EQ(untouched, (std::vector<int>{3}));
}

TEST_F(LuaTableTest, CaseIsKeptOnlyWhenTheFileAsks)
{
	// With case kept, a key is found as written or by its lower-case form: Plain finds plain, but
	// mixed does not find Mixed.
	LuaParser keep("DontMessWithMyCase() return {Mixed = 1, sub = {Inner = 2}, plain = 3}", "", 0);
	ASSERT_TRUE(keep.Execute());
	const LuaTable kept = keep.GetRoot();
	std::vector<std::string> keys;
	kept.GetKeys(keys);
	EXPECT_EQ(keys, (std::vector<std::string>{"Mixed", "plain", "sub"})) << "the file's keys keep their case";
	EXPECT_EQ(kept.Get("Mixed", 0), 1) << "a key with capitals is found as written";
	EXPECT_EQ(kept.Get("mixed", 0), 0) << "and only so";
	EXPECT_EQ(kept.Get("sub.Inner", 0), 2);
	EXPECT_EQ(kept.SubTable("sub").Get("Inner", 0), 2);
	EXPECT_EQ(kept.SubTable("sub").GetPath(), "ROOT.sub");
	EXPECT_EQ(kept.Get("Plain", 0), 3) << "a lower-case key is found by a key of any case, as in other files";
	EXPECT_EQ(kept.SubTable("SUB").Get("Inner", 0), 2);

	// Passing true asks for lower-casing again, so Mixed is stored as mixed and MIXED reaches it.
	LuaParser lower("DontMessWithMyCase(true) return {Mixed = 1}", "", 0);
	ASSERT_TRUE(lower.Execute());
	EXPECT_EQ(lower.GetRoot().Get("MIXED", 0), 1);
}

TEST_F(LuaTableTest, CopiesAndAssignmentsHoldOneReferenceEach)
{
	// Counts registry entries with a number key and a table value, the form in which luaL_ref
	// stores a table. Other registry content, such as string-keyed entries, stays out of the
	// count.
	const auto countRefs = [](lua_State* L) {
		int n = 0;
		for (lua_pushnil(L); lua_next(L, LUA_REGISTRYINDEX) != 0; lua_pop(L, 1))
			n += (lua_type(L, -2) == LUA_TNUMBER && lua_istable(L, -1)) ? 1 : 0;
		return std::to_string(n);
	};
	const std::string before = InspectParserState(*parser, countRefs);
	{
		LuaTable a = root.SubTable("sub");
		LuaTable b = root.SubTable("inner");
		// self-assignment through a second name, as it happens in real code
		const LuaTable& alsoA = a;
		// A thousand rounds make a reference lost or released twice per assignment show up
		// clearly. In the last round, i = 999, a takes the inner table from round 998 and b
		// becomes sub.
		for (int i = 0; i < 1000; ++i) {
			a = b;
			b = root.SubTable(i % 2 ? "sub" : "inner");
			a = alsoA;
		}
		const LuaTable c(a);
		// The three extra references belong to a, b and the copy c; the temporaries from SubTable
		// must have returned theirs.
		EXPECT_EQ(InspectParserState(*parser, countRefs), std::to_string(std::stoi(before) + 3));
		EXPECT_TRUE(a.IsValid() && c.IsValid());
	}
	EXPECT_EQ(InspectParserState(*parser, countRefs), before);
}

TEST_F(LuaTableTest, TwoTablesReadAlternatelyReloadTheirTables)
{
	const LuaTable sub = root.SubTable("sub");
	const LuaTable inner = root.SubTable("inner");
	// The three tables share one Lua state, so a read must not rely on what the previous read left
	// loaded. Cycling through them makes consecutive reads hit different tables.
	for (int i = 0; i < 3; ++i) {
		EXPECT_EQ(sub.Get("x", ""), "4 5 6");
		EXPECT_EQ(inner.Get(1, ""), "one");
		EXPECT_EQ(root.Get("name", ""), "tank");
	}
}

TEST(LuaTableLifetime, TablesOutliveTheirParserAsInvalidTables)
{
	auto parser = std::make_unique<LuaParser>("return {a = {b = 1}}", "", 0);
	ASSERT_TRUE(parser->Execute());
	LuaTable root = parser->GetRoot();
	LuaTable sub = root.SubTable("a");
	LuaTable copy;
	copy = sub;
	EXPECT_EQ(copy.Get("b", 0), 1);
	// Destroying the parser must invalidate the root, a subtable and an assigned copy alike. Reads
	// then give their default and further lookups yield invalid tables.
	parser.reset();
	for (const LuaTable* t : {&root, &sub, &copy}) {
		EXPECT_FALSE(t->IsValid());
		EXPECT_EQ(t->Get("b", 7), 7);
		EXPECT_FALSE(t->SubTable("a").IsValid());
	}
	copy = root; // assigning between dead tables touches no state
}

TEST_F(LuaTableTest, TypePairsReadKeysExactly)
{
	// The literal key 'a.b' and the path a to b both exist and hold different types, so the
	// results show which way a function reads the key. The function f is listed as NIL, and the
	// integer key 3 is skipped.
	LuaParser dotted("return {['a.b'] = 'x', a = {b = 1}, n = 2, t = true, f = print, [3] = 'index'}", "", 0);
	ASSERT_TRUE(dotted.Execute()) << dotted.GetErrorLog();
	std::vector<std::pair<std::string, LuaTable::DataType>> types;
	ASSERT_TRUE(dotted.GetRoot().GetPairs(types));
	EXPECT_EQ(types, (std::vector<std::pair<std::string, LuaTable::DataType>>{
	                     {"a", LuaTable::TABLE},
	                     {"a.b", LuaTable::STRING},
	                     {"f", LuaTable::NIL},
	                     {"n", LuaTable::NUMBER},
	                     {"t", LuaTable::BOOLEAN},
	                 }));
	EXPECT_EQ(dotted.GetRoot().GetType("a.b"), LuaTable::NUMBER) << "where GetType follows the dot";
}
