/*
 * Checks the registry of definition tags: a DefType collects tags described with DefTagBuilder,
 * together with initializers that copy tag values into a definition struct. GetData reads a tag
 * from a Lua table, taking the default, then the fallback key, then the key itself, before scale
 * and bounds are applied. Load makes a table current while the initializers run, and GetTag reads
 * from that table. The same registrations feed the listing and the report of unknown keys.
 * Refusals and mismatches are logged, so several tests compare the captured log.
 */
#include "Sim/Rules/DefinitionTag.h"

#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {
/// A kind of its own per test; too large for the stack.
std::unique_ptr<DefType> MakeKind(const char* name = "TestDefs")
{
	return std::make_unique<DefType>(name);
}

std::string Listing(const DefType& kind)
{
	std::ostringstream out;
	DefType::OutputTagMap(out, {&kind});
	return out.str();
}

float Twice(float x)
{
	return x * 2.0f;
}

/// A parsed Lua table for reading tags from.
class DefTagTableTest : public CPooledLuaTest {
protected:
	LuaTable Parse(const std::string& chunk)
	{
		// The parser is kept in a member so that it is alive while the test reads the returned
		// table. The next call replaces it, so a table from an earlier call must be done with by
		// then. A failed chunk is only recorded, because ASSERT_TRUE needs a function returning
		// void.
		parser = std::make_unique<LuaParser>(chunk, "", 0);
		EXPECT_TRUE(parser->Execute()) << parser->GetErrorLog();
		return parser->GetRoot();
	}
	void TearDown() override
	{
		// Left to the member's destructor, the parser would outlive the base class's cleanup.
		parser.reset();
		CPooledLuaTest::TearDown();
	}

	std::unique_ptr<LuaParser> parser;
};
} // namespace

TEST(DefType, ListsTheDocumentedExampleByteForByte)
{
	auto kind = MakeKind("WeaponDefs");
	// Default and minimum are listed as declared, before scaling: the default stays 2 and does not
	// become 60.
	DefTagBuilder<float>(*kind, "glowTime")
	    .externalName("glow.time")
	    .fallbackName("glowTime")
	    .description("Seconds of glow.")
	    .defaultValue(2.0f)
	    .minimumValue(0.0f)
	    .scaleValue(30.0f, "GAME_SPEED")
	    .Add();

	EXPECT_EQ(Listing(*kind), "{\n"
	                          "  \"WeaponDefs\": {\n"
	                          "    \"glow.time\": {\n"
	                          "      \"internalName\": \"glowTime\",\n"
	                          "      \"fallbackName\": \"glowTime\",\n"
	                          "      \"description\": \"Seconds of glow.\",\n"
	                          "      \"defaultValue\": 2,\n"
	                          "      \"minimumValue\": 0,\n"
	                          "      \"scaleValue\": 30,\n"
	                          "      \"scaleValueString\": \"GAME_SPEED\",\n"
	                          "      \"type\": \"float\"\n"
	                          "    }\n"
	                          "  }\n"
	                          "}\n");
}

TEST(DefType, ListsEachValueTypeInItsOwnForm)
{
	auto kind = MakeKind();
	// Without an external name a tag is listed under its internal one. The fields come in an order
	// of their own: flag is given its default before its file and line, yet the default is listed
	// after them.
	DefTagBuilder<std::string>(*kind, "motto").defaultValue("line\nand \"quote\" \\ tab\t").Add();
	DefTagBuilder<bool>(*kind, "flag").defaultValue(true).declarationFile("a.cpp").declarationLine(12).Add();
	DefTagBuilder<float3>(*kind, "up").defaultValue(float3(0.0f, 1.0f, 0.0f)).Add();
	DefTagBuilder<float4>(*kind, "tint").defaultValue(float4(1.0f, 0.5f, 0.25f, 0.75f)).Add();
	DefTagBuilder<table>(*kind, "params").defaultValue(table{}).Add();
	DefTagBuilder<float>(*kind, "angle").tagFunction(Twice, "x * 2").maximumValue(9.58738e-05f).Add();
	const std::string text = Listing(*kind);

	const char* const expected[] = {
	    "    \"motto\": {\n      \"defaultValue\": \"line\\nand \\\"quote\\\" \\\\ tab\\t\",\n"
	    "      \"type\": \"std::string\"\n    }",
	    "    \"flag\": {\n      \"declarationFile\": \"a.cpp\",\n      \"declarationLine\": 12,\n"
	    "      \"defaultValue\": 1,\n      \"type\": \"bool\"\n    }",
	    "      \"defaultValue\": [ 0, 1, 0 ],\n      \"type\": \"float3\"",
	    "      \"defaultValue\": [ 1, 0.5, 0.25 ],\n      \"type\": \"float4\"",
	    "      \"defaultValue\": \"\",\n      \"type\": \"table\"",
	    "      \"maximumValue\": 9.58738e-05,\n      \"tagFunction\": \"x * 2\",\n      \"type\": \"float\"",
	};
	for (const char* part : expected)
		EXPECT_NE(text.find(part), std::string::npos) << part << "\nin:\n" << text;
	EXPECT_EQ(text.find("internalName"), std::string::npos) << "no tag here has an external name";
}

TEST(DefType, ListingOfNoKindsAndOfAKindWithoutTags)
{
	std::ostringstream none;
	DefType::OutputTagMap(none, {});
	EXPECT_EQ(none.str(), "{\n\n}\n");

	auto kind = MakeKind("Empty");
	EXPECT_EQ(Listing(*kind), "{\n  \"Empty\": {\n\n  }\n}\n");
}

TEST(DefType, QuoteEscapesOnlyTheListedCharacters)
{
	EXPECT_EQ(Quote("a\bb\tc\nd\fe\rf\"g\\h\x01"), "\"a\\bb\\tc\\nd\\fe\\rf\\\"g\\\\h\x01\"");
	// With a type name given first, the value is quoted or left bare according to that type.
	EXPECT_EQ(Quote("std::string", "x"), "\"x\"");
	EXPECT_EQ(Quote("float", "0.5"), "0.5");
}

TEST(DefType, DuplicateDeclarationKeepsTheFirst)
{
	auto kind = MakeKind();
	CLogCapture log;
	DefTagBuilder<int>(*kind, "reload").declarationFile("first.cpp").declarationLine(3).defaultValue(1).Add();
	DefTagBuilder<int>(*kind, "reload").declarationFile("second.cpp").declarationLine(7).defaultValue(2).Add();
	// Duplicates are compared with their capitals, so this one is no repeat and logs nothing.
	DefTagBuilder<int>(*kind, "Reload").defaultValue(3).Add();

	// One refusal writes two lines: the place of the refused tag, then that of the kept one.
	const std::vector<std::string> texts = log.Texts();
	ASSERT_EQ(texts.size(), 2u);
	EXPECT_EQ(texts[0], "Error: second.cpp:7: Duplicate config variable declaration \"reload\"");
	EXPECT_EQ(texts[1], "Error: first.cpp:3:   Previously declared here");

	EXPECT_EQ(kind->GetTagCount(), 2u) << "a name differing only in capitals is registered";
	const DefTagMetaData* found = kind->GetMetaDataByInternalKey("RELOAD");
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found->declarationFile.Get(), "first.cpp") << "lookups lower-case and find the earlier tag";
}

TEST(DefType, RefusesTheTagAndInitializerBeyondTheLimit)
{
	auto kind = MakeKind();
	// The builder gets bare char pointers, so the strings need a home that outlasts the kind. Each
	// is set before its pointer is taken and not changed afterwards, which keeps the pointer
	// valid.
	static std::string names[DefType::MaxTags + 1];
	for (unsigned i = 0; i < DefType::MaxTags; ++i) {
		names[i] = "tag" + std::to_string(i);
		kind->AddInitializer([](void*) {});
		DefTagBuilder<int>(*kind, names[i].c_str()).Add();
	}
	names[DefType::MaxTags] = "oneTooMany";
	CLogCapture log;
	kind->AddInitializer([](void*) {});
	DefTagBuilder<int>(*kind, names[DefType::MaxTags].c_str()).declarationFile("x.cpp").declarationLine(9).Add();

	EXPECT_EQ(log.Texts(), std::vector<std::string>{"Error: x.cpp:9: Too many config-variable metadata instances"});
	EXPECT_EQ(kind->GetTagCount(), DefType::MaxTags);
	EXPECT_EQ(kind->GetInitializerCount(), DefType::MaxTags) << "the extra initializer is dropped silently";
	EXPECT_EQ(kind->GetMetaDataByInternalKey("oneTooMany"), nullptr);
}

TEST(DefType, CheckTypeNamesTheKeyAndBothTypes)
{
	auto kind = MakeKind();
	const DefTagMetaData* tag = DefTagBuilder<float>(*kind, "velocity").externalName("weaponVelocity").Add();
	CLogCapture log;
	kind->CheckType(tag, "float");
	kind->CheckType(tag, "int");
	EXPECT_EQ(log.Texts(),
	          std::vector<std::string>{
	              "Error: DEFTAG \"weaponVelocity\" defined with wrong typevalue \"float\" should be \"int\""});
}

TEST_F(DefTagTableTest, ReadsDefaultFallbackKeyThenScaleBoundsAndFunction)
{
	auto kind = MakeKind();
	// The minimum applies after the scale: a missing speed gives 0 * 0.5 = 0, raised to 0.01. The
	// other order would give 0.005.
	const auto* speed = DefTagBuilder<float>(*kind, "speed")
	                        .externalName("velocity")
	                        .fallbackName("maxVelocity")
	                        .minimumValue(0.01f)
	                        .scaleValue(0.5f, "0.5f")
	                        .Add();
	// A count of 5 times -1 is -5, which no unsigned can hold; the result is 0 instead of a huge
	// wrapped number.
	const auto* count = DefTagBuilder<unsigned>(*kind, "count").scaleValue(-1.0f, "-1").Add();
	const auto* border = DefTagBuilder<float>(*kind, "border").minimumValue(-1.0f).maximumValue(1.0f).Add();
	// The function runs on the default too: 3 becomes 6.
	const auto* doubled = DefTagBuilder<float>(*kind, "doubled").defaultValue(3.0f).tagFunction(Twice, "2x").Add();
	// Bounds work on one component at a time: 0.1 2 0.3 4 becomes 0.1 1 0.25 1, and the default's
	// third component, 0.5, is lowered to 0.25 as well.
	const auto* color = DefTagBuilder<float4>(*kind, "color")
	                        .externalName("shield.color")
	                        .defaultValue(float4(1.0f, 0.5f, 0.5f, 1.0f))
	                        .maximumValue(float4(1.0f, 1.0f, 0.25f, 1.0f))
	                        .Add();
	const auto* name =
	    DefTagBuilder<std::string>(*kind, "name").externalName("textures.1").fallbackName("texture1").Add();

	struct Case {
		const char* chunk;
		float speed;
		unsigned count;
		float border;
		float doubled;
		float4 color;
		const char* name;
		const char* why;
	};
	const Case cases[] = {
	    {"return {}", 0.01f, 0u, 0.0f, 6.0f, float4(1, 0.5f, 0.25f, 1), "", "defaults: an unset default is 0, clamped"},
	    {"return {maxVelocity = 600}", 300.0f, 0u, 0.0f, 6.0f, float4(1, 0.5f, 0.25f, 1), "",
	     "the fallback replaces the default, then the scale applies"},
	    {"return {maxVelocity = 600, velocity = 40, count = 5, border = 7, doubled = 1}", 20.0f, 0u, 1.0f, 2.0f,
	     float4(1, 0.5f, 0.25f, 1), "", "the key wins; a negative unsigned product gives 0; the maximum clamps"},
	    {"return {velocity = 'abc', border = -3, shield = {color = '0.1 2 0.3 4'}, texture1 = 'flat'}", 0.01f, 0u,
	     -1.0f, 6.0f, float4(0.1f, 1, 0.25f, 1), "flat",
	     "a non-numeric string reads 0; vector bounds clamp per component"},
	    {"return {velocity = true, textures = {'first'}, texture1 = 'flat'}", 0.01f, 0u, 0.0f, 6.0f,
	     float4(1, 0.5f, 0.25f, 1), "first", "a boolean counts as absent; a dotted key reaches a list entry"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const LuaTable t = Parse(c.chunk);
		EXPECT_FLOAT_EQ(speed->GetData(t), c.speed);
		EXPECT_EQ(count->GetData(t), c.count);
		EXPECT_FLOAT_EQ(border->GetData(t), c.border);
		EXPECT_FLOAT_EQ(doubled->GetData(t), c.doubled);
		const float4 got = color->GetData(t);
		EXPECT_FLOAT_EQ(got.x, c.color.x);
		EXPECT_FLOAT_EQ(got.y, c.color.y);
		EXPECT_FLOAT_EQ(got.z, c.color.z);
		EXPECT_FLOAT_EQ(got.w, c.color.w);
		EXPECT_EQ(name->GetData(t), c.name);
	}
}

TEST_F(DefTagTableTest, LoadRunsTheInitializersAgainstTheTable)
{
	// The initializers capture nothing, and a lambda can use a local object without capturing it
	// only if that object is static.
	static std::unique_ptr<DefType> kind;
	kind = MakeKind();
	struct SDef {
		int burst = 0;
		bool flag = false;
	};
	// The initializer is added before its tag exists, which works because it does not run until
	// Load. The cast is unchecked, so Load must be given an SDef.
	kind->AddInitializer([](void* def) { static_cast<SDef*>(def)->burst = kind->GetTag<int>("burst"); });
	DefTagBuilder<int>(*kind, "burst").defaultValue(1).Add();
	kind->AddInitializer([](void* def) { static_cast<SDef*>(def)->flag = kind->GetTag<bool>("flag"); });
	DefTagBuilder<bool>(*kind, "flag").Add();

	SDef def;
	kind->Load(&def, Parse("return {BURST = 4, flag = 'TRUE'}"));
	EXPECT_EQ(def.burst, 4) << "keys lower-cased by the parser are found under any capitals";
	EXPECT_TRUE(def.flag);
	// The result is int's zero and not the declared default of 1, so GetTag gives a tag's value
	// only while Load is running.
	EXPECT_EQ(kind->GetTag<int>("burst"), 0) << "no table outside a load";
	kind.reset();
}

TEST_F(DefTagTableTest, ReportsUnknownKeysOnceEvenInASelfContainingTable)
{
	auto kind = MakeKind("WeaponDefs");
	DefTagBuilder<bool>(*kind, "shieldRepulser").externalName("shield.repulser").Add();
	DefTagBuilder<table>(*kind, "customParams").Add();
	DefTagBuilder<float>(*kind, "projectilespeed").externalName("weaponVelocity").fallbackName("maxVelocity").Add();

	// None of the three speed spellings is reported: external, fallback and internal names are all
	// known. A tag of type table covers what lies below it, so nested.deeper is accepted. The
	// table loop contains itself, so the walk must not enter it again: loop.odd is named once, and
	// there is no loop.again.odd.
	const LuaTable t = Parse(R"(
		local loop = {}
		loop.again = loop
		loop.odd = 1
		return {
			shield = {repulser = true, colour = "1 0 0"},
			customParams = {anything = 1, nested = {deeper = 2}},
			projectilespeed = 1, maxvelocity = 2, weaponvelocity = 3,
			loop = loop,
			[1] = "numbers are never reported",
		}
	)");
	CLogCapture log;
	kind->ReportUnknownTags("gun", t, "");
	// Lua promises no order for string keys, so this comparison holds only because the report puts
	// them in a fixed one.
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Warning: WeaponDefs: Unknown tag \"loop.odd\" in \"gun\"",
	                           "Warning: WeaponDefs: Unknown tag \"shield.colour\" in \"gun\"",
	                       }));
}
