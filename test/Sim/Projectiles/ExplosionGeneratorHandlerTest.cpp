// The generator handler: ids from tags, the built-in generators, lookups past
// the list, reloads with their messages, broken definition files, alias
// chains and cycles, content errors while loading, on request and on reload,
// and the prediction of what an ally team would see of an explosion.
#include "ExplosionGeneratorTestUtil.h"

#include "LuaHosting/EventClient.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Each definition has a single entry, with a count of 1 in x and 2 in b. The count of
// spawnInfos[0] therefore tells which of the two a generator has read.
constexpr const char* TwoGenerators = R"(return {
	x = {spark = {class = 'CHeatCloudProjectile', ground = true, properties = {heat = '5'}}},
	b = {pair = {class = 'CHeatCloudProjectile', count = 2, ground = true, properties = {heat = '7'}}},
})";

// Gives null for a standard generator, for the one that does nothing and for an id without a
// generator, so tests check the result before they look at spawnInfos.
const CCustomExplosionGenerator* Custom(std::uint32_t id)
{
	return dynamic_cast<const CCustomExplosionGenerator*>(explGenHandler.GetGenerator(id));
}

// Compares whole messages. It serves the checks where other lines are logged along with the
// expected one.
bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
	return std::find(texts.begin(), texts.end(), text) != texts.end();
}
} // namespace

using ExplosionGeneratorHandlerTest = CExplosionWorldTest;

TEST_F(ExplosionGeneratorHandlerTest, TagsGetIdsAfterTheTwoBuiltInGenerators)
{
	LoadDefinitions(TwoGenerators);
	ASSERT_EQ(explGenHandler.NumGenerators(), 2u);
	EXPECT_NE(dynamic_cast<CStdExplosionGenerator*>(explGenHandler.GetGenerator(0)), nullptr);
	IExplosionGenerator* nothing = explGenHandler.GetGenerator(1);
	// typeid on the object gives its real type, so this holds only for the plain base class. A
	// dynamic_cast would also accept the standard and the custom generators.
	EXPECT_EQ(typeid(*nothing), typeid(IExplosionGenerator));

	EXPECT_EQ(explGenHandler.LoadGeneratorID("x", "custom:"), 2u);
	ASSERT_NE(Custom(2), nullptr);
	ASSERT_EQ(Custom(2)->spawnInfos.size(), 1u);
	// Asked again after the file changed: the same generator, its definition not read again.
	WriteDefinitions("return {x = {}}");
	// Reads the changed file while the list of generators stays. The new x has no entries, so the
	// single entry found below can only come from the first load.
	explGenHandler.ParseExplosionTables();
	EXPECT_EQ(explGenHandler.LoadGeneratorID("x", "custom:"), 2u);
	EXPECT_EQ(Custom(2)->spawnInfos.size(), 1u);

	const std::uint32_t plain1 = explGenHandler.LoadGeneratorID("plain");
	const std::uint32_t plain2 = explGenHandler.LoadGeneratorID("plain");
	EXPECT_EQ(plain1, 3u);
	EXPECT_EQ(plain2, 4u) << "a tag without ':' is a new standard generator every time";
	EXPECT_NE(dynamic_cast<CStdExplosionGenerator*>(explGenHandler.GetGenerator(plain2)), nullptr);

	LoadDefinitions(TwoGenerators);
	// With an empty prefix the tag is taken as it stands. "a:b" becomes a custom generator that
	// reads the definition b, whose count of 2 is checked below, and keeps "a:b" as its tag.
	const std::uint32_t own = explGenHandler.LoadGeneratorID("a:b", "");
	ASSERT_NE(Custom(own), nullptr);
	ASSERT_EQ(Custom(own)->spawnInfos.size(), 1u) << "an empty prefix: the tag's name after ':' is the definition";
	EXPECT_EQ(Custom(own)->spawnInfos[0].count, 2u);
	EXPECT_EQ(explGenHandler.GetGeneratorTag(own), "a:b");
}

TEST_F(ExplosionGeneratorHandlerTest, NoGeneratorIsMinusOneAndIdsPastTheListMakeNothing)
{
	LoadDefinitions(TwoGenerators);
	// ~0u is -1 as an unsigned number, the id for no generator, and gives null. Any other number
	// past the list gives generator 1 instead, which makes nothing, so callers get an object they
	// can call.
	EXPECT_EQ(explGenHandler.GetGenerator(~0u), nullptr);
	EXPECT_EQ(explGenHandler.GetGenerator(5000), explGenHandler.GetGenerator(1));
	EXPECT_FALSE(Explode(~0u, float3(500.0f, Ground, 500.0f)));
	EXPECT_FALSE(Explode(5000, float3(500.0f, Ground, 500.0f)));
	EXPECT_TRUE(Registry(false).empty());
	EXPECT_TRUE(projectileHandler.groundFlashes.empty());

	// Before the handler is made there is nothing to run at all.
	explGenHandler.Kill();
	EXPECT_EQ(explGenHandler.GetGenerator(0), nullptr);
	EXPECT_FALSE(Explode(0, float3(500.0f, Ground, 500.0f)));
	EXPECT_EQ(explGenHandler.LoadGeneratorID("x", "custom:"), ~0u);
}

TEST_F(ExplosionGeneratorHandlerTest, PrefixedTagsAreCutTo63Characters)
{
	LoadDefinitions(TwoGenerators);
	// The prefix "custom:" takes 7 of the 63 characters, which leaves 56 of these 70 letters. The
	// last 14 are lost.
	const std::string name(70, 'n');
	const std::uint32_t id = explGenHandler.LoadGeneratorID(name.c_str(), "custom:");
	EXPECT_EQ(explGenHandler.GetGeneratorTag(id), "custom:" + name.substr(0, 56));
	// Differs from the first name only after the 56th letter. Once cut, both tags are the same, so
	// the request finds the existing generator instead of making another.
	const std::string other = name.substr(0, 56) + "different tail";
	EXPECT_EQ(explGenHandler.LoadGeneratorID(other.c_str(), "custom:"), id);
	// The hash starts at 5381, and for each character multiplies by 33 and adds the character. The
	// byte 0xff counts as -1, so the second value is 177573 - 1 = 177572.
	EXPECT_EQ(CExplosionGeneratorHandler::HashTag(""), 5381u);
	EXPECT_EQ(CExplosionGeneratorHandler::HashTag("\xff"), 5381u * 33u - 1u) << "bytes count as signed";
}

TEST_F(ExplosionGeneratorHandlerTest, ReloadsReadTheNameAfterTheColonAndReportWhatTheyDo)
{
	LoadDefinitions(TwoGenerators);
	const std::uint32_t x = explGenHandler.LoadGeneratorID("x", "custom:");
	const std::uint32_t own = explGenHandler.LoadGeneratorID("a:b", "");
	// Only the file changes here. The tables are not parsed by the test, so the reload has to read
	// the file again itself for the new counts to appear.
	WriteDefinitions(R"(return {
		x = {one = {class = 'CHeatCloudProjectile'}, two = {class = 'CHeatCloudProjectile'}},
		b = {three = {class = 'CHeatCloudProjectile', count = 3}},
	})");
	{
		CLogCapture log;
		explGenHandler.ReloadGenerators("a:b");
		// x was requested first and has id 2, so "a:b" has id 3.
		EXPECT_EQ(log.Texts(), std::vector<std::string>{"[ReloadGenerators][generatorID=3] reloading CEG \"a:b\""});
	}
	ASSERT_EQ(Custom(own)->spawnInfos.size(), 1u);
	EXPECT_EQ(Custom(own)->spawnInfos[0].count, 3u) << "the definition b, not the text after seven characters";
	EXPECT_EQ(Custom(x)->spawnInfos.size(), 1u) << "only the named generator reloads";

	{
		CLogCapture log;
		// A reload looks for the complete stored tag. The generator is stored as "custom:x", so
		// the bare name finds nothing and gets a hint about the prefix.
		explGenHandler.ReloadGenerators("x");
		EXPECT_EQ(log.Texts(),
		          std::vector<std::string>{"Warning: [ReloadGenerators] no CEG named \"x\" (forgot the \"custom:\" prefix?)"});
	}
	{
		CLogCapture log;
		explGenHandler.ReloadGenerators("");
		// An empty name reloads both custom generators, with one line for each. x now takes the
		// two entries that the file has held since it was rewritten.
		EXPECT_EQ(log.Texts().size(), 2u);
		EXPECT_EQ(Custom(x)->spawnInfos.size(), 2u);
	}
	{
		// A reload whose table is gone keeps the definition in force.
		WriteDefinitions("return {}");
		CLogCapture log;
		explGenHandler.ReloadGenerators("custom:x");
		// Searched for in the list, because a reload also logs that it starts. The definition in
		// force is replaced only when the new table was found, so the two entries stay.
		EXPECT_TRUE(Contains(log.Texts(), "Warning: [ReloadGenerators][generatorID=2] failed to reload CEG \"custom:x\""));
		EXPECT_EQ(Custom(x)->spawnInfos.size(), 2u);
	}
}

TEST_F(ExplosionGeneratorHandlerTest, OnlyTheBuiltInGeneratorsReloadNothing)
{
	LoadDefinitions(TwoGenerators);
	CLogCapture log;
	// An empty name asks for all generators, but the list holds just the two built-in ones. They
	// have no definition to read again and are passed over without a message.
	explGenHandler.ReloadGenerators("");
	EXPECT_TRUE(log.Texts().empty());
}

TEST_F(ExplosionGeneratorHandlerTest, BrokenFilesAreReportedAndKeepWhatTheyCan)
{
	// A valid load comes first, so that there is an alias which the broken file could destroy.
	LoadDefinitions(TwoGenerators, "return {projectiles = {spark = 'CHeatCloudProjectile'}}");
	{
		CLogCapture log;
		LoadDefinitions("return {x = ", "return {projectiles = ");
		const std::vector<std::string> texts = log.Texts();
		ASSERT_EQ(texts.size(), 2u);
		// Only the beginning is compared, since the rest is the parser's own wording. The aliases
		// are read before the explosions, which fixes the order of the two errors.
		EXPECT_EQ(texts[0].rfind("Error: [ParseExplosionTables] failed to parse explosion aliases: ", 0), 0u) << texts[0];
		EXPECT_EQ(texts[1].rfind("Error: [ParseExplosionTables] failed to parse explosions: ", 0), 0u) << texts[1];
	}
	// The two files fail differently: a broken explosions file leaves no table at all, not the one
	// read before, while the aliases keep their last valid state.
	EXPECT_EQ(explGenHandler.GetExplosionTableRoot(), nullptr);
	EXPECT_EQ(explGenHandler.GetAliases().ResolveAlias("spark"), "CHeatCloudProjectile")
	    << "a broken alias file leaves the aliases as they were";

	CLogCapture log;
	const std::uint32_t id = explGenHandler.LoadGeneratorID("x", "custom:");
	EXPECT_EQ(log.Texts(), std::vector<std::string>{"Warning: [CCEG::Load] table for CEG \"x\" invalid (parse errors?)"});
	EXPECT_EQ(id, 2u) << "a custom generator without a definition keeps its id";
	// The generator exists but has no entries, so the explosion reports success and creates
	// nothing.
	EXPECT_TRUE(Explode(id, float3(500.0f, Ground, 500.0f)));
	EXPECT_TRUE(Registry(false).empty());
}

TEST_F(ExplosionGeneratorHandlerTest, AliasChainsResolveAndCyclesEndWithAWarning)
{
	// The loops are part of the same file as the valid chain, which shows that a cycle among some
	// aliases does not disturb the others.
	LoadDefinitions("return {}", R"(return {projectiles = {
		glow = 'warmth', warmth = 'CHeatCloudProjectile', loop1 = 'loop2', loop2 = 'loop3', loop3 = 'loop1',
	}})");
	const ClassAliasList& aliases = explGenHandler.GetAliases();
	EXPECT_EQ(aliases.ResolveAlias("glow"), "CHeatCloudProjectile");
	EXPECT_EQ(aliases.ResolveAlias("CDirtProjectile"), "CDirtProjectile");
	// The way back takes one step: the class gives "warmth", the alias that names it directly, not
	// "glow", which names only the alias. A class without an alias gives its own name.
	EXPECT_EQ(aliases.FindAlias("CHeatCloudProjectile"), "warmth");
	EXPECT_EQ(aliases.FindAlias("CDirtProjectile"), "CDirtProjectile");
	CLogCapture log;
	// loop2 leads to loop3, then to loop1, and from there to loop2 again. The search stops when it
	// meets its starting name and returns that name.
	EXPECT_EQ(aliases.ResolveAlias("loop2"), "loop2");
	EXPECT_EQ(log.Texts(), std::vector<std::string>{
	                           "Warning: [ClassAliasList::ResolveAlias] the aliases of \"loop2\" lead back to \"loop2\""});
}

TEST_F(ExplosionGeneratorHandlerTest, ContentErrorsEndOnlyTheLoadOfTheGame)
{
	// "dir" needs three floats: "heat" is one.
	constexpr const char* bad = "return {bad = {e = {class = 'CHeatCloudProjectile', properties = {heat = 'dir'}}}}";
	// Loading the definitions is no error yet. The code of an entry is parsed when its generator
	// is requested, which is why the capture begins only after this line.
	LoadDefinitions(bad);
	{
		CLogCapture log;
		const std::uint32_t id = explGenHandler.LoadGeneratorID("bad", "custom:");
		ASSERT_NE(Custom(id), nullptr);
		EXPECT_TRUE(Custom(id)->spawnInfos.empty()) << "a request in a running game leaves the generator empty";
		EXPECT_EQ(log.Texts(), std::vector<std::string>{"Error: [LoadGenerator] CEG \"bad\" left empty: "
		                                                 "[CCEG::ParseExplosionCode] incorrect use of \"dir\" (dir)"});
	}

	LoadDefinitions(TwoGenerators);
	const std::uint32_t x = explGenHandler.LoadGeneratorID("x", "custom:");
	// Unlike a reload whose table is gone, x is found here, but its code is refused. This error
	// must be caught during the reload as well, and the entry read before must survive it.
	WriteDefinitions("return {x = {e = {class = 'CHeatCloudProjectile', properties = {heat = 'dir'}}}}");
	{
		CLogCapture log;
		explGenHandler.ReloadGenerators("custom:x");
		EXPECT_TRUE(Contains(log.Texts(), "Error: [CCEG::Reload] CEG \"x\" kept as it was: "
		                                  "[CCEG::ParseExplosionCode] incorrect use of \"dir\" (dir)"));
	}
	ASSERT_EQ(Custom(x)->spawnInfos.size(), 1u);
	EXPECT_EQ(Custom(x)->spawnInfos[0].count, 1u);
}

TEST_F(ExplosionGeneratorHandlerTest, ManyPlainTagsGrowTheStorageAndEveryIdStays)
{
	LoadDefinitions(TwoGenerators);
	IExplosionGenerator* first = explGenHandler.LoadGenerator("plain");
	for (int i = 0; i < 2000; ++i)
		explGenHandler.LoadGenerator("plain");
	// Two built-in generators, the first plain one and 2000 more make 2003, so the ids run from 0
	// to 2002.
	EXPECT_EQ(explGenHandler.NumGenerators(), 2003u);
	// The pointer from before the 2000 requests must still be the one in the list. Growing storage
	// that moved its objects would leave such pointers dangling.
	EXPECT_EQ(explGenHandler.GetGenerator(2), first);
	EXPECT_EQ(first->generatorID, 2u);
	EXPECT_EQ(explGenHandler.GetGenerator(2002)->generatorID, 2002u);

	// A new game numbers from the start again.
	explGenHandler.Kill();
	explGenHandler.Init();
	EXPECT_EQ(explGenHandler.LoadGeneratorID("x", "custom:"), 2u);
}

namespace {
// Asks for the prediction without setting off an explosion. The definition and the weapon are kept
// as small as possible, so that sight, surroundings and the always-visible marks alone decide.
class ExplosionVisibilityTest : public CExplosionWorldTest {
protected:
	void ShapeWorld(SSimWorldSpec& world) override
	{
		// The base class shapes the world first. Sight is then added to the services it chose,
		// because losHandler is used by these tests.
		CExplosionWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight});
	}
	void SetUp() override
	{
		CExplosionWorldTest::SetUp();
		// "seen" is marked always visible but accepts the ground only. "plain" accepts ground and
		// air and carries no mark, so it depends on sight.
		LoadDefinitions(R"(return {
			seen = {e = {class = 'CHeatCloudProjectile', ground = true, properties = {alwaysvisible = true}}},
			plain = {e = {class = 'CHeatCloudProjectile', ground = true, air = true}},
		})");
		// The weapon's own mark would make each explosion visible, whatever the entries say, so it
		// starts switched off and is set only for the last check.
		def.visuals.alwaysVisible = false;
	}
	bool Visible(const char* generator, const float3& pos, int allyTeam)
	{
		// No name stands for id 0, the standard explosion. The id is put into the weapon
		// definition, from which the prediction takes its generator.
		def.impactExpGenID = (generator == nullptr) ? 0 : static_cast<int>(explGenHandler.LoadGeneratorID(generator, "custom:"));
		const DamageArray damages;
		const CExplosionParams params = {.pos = pos,
		                                 .dir = float3(),
		                                 .damages = damages,
		                                 .weaponDef = &def,
		                                 .owner = nullptr,
		                                 .hitObject = ExplosionHitObject(),
		                                 .craterAreaOfEffect = 0.0f,
		                                 .damageAreaOfEffect = 0.0f,
		                                 .edgeEffectiveness = 0.0f,
		                                 .explosionSpeed = 0.0f,
		                                 .effectScale = 1.0f,
		                                 .groundDeformation = 0.0f,
		                                 .impactOnly = false,
		                                 .spareOwner = false,
		                                 .makeCrater = false,
		                                 .projectileID = -1};
		return explGenHandler.PredictExplosionVisible(&def, params, allyTeam);
	}
	WeaponDef def;
	const float3 onGround = float3(500.0f, Ground, 500.0f);
	const float3 inAir = float3(500.0f, Ground + 100.0f, 500.0f);
	// 40 below the ground is deeper than the 25 at which a height already belongs to no
	// surroundings, so no entry would spawn.
	const float3 deepDown = float3(500.0f, Ground - 40.0f, 500.0f);
};
} // namespace

TEST_F(ExplosionVisibilityTest, WhatAnAllyTeamWouldSeeOfAnExplosion)
{
	const struct {
		const char* generator;
		float3 pos;
		int allyTeam;
		bool globalSight;
		bool visible;
		const char* why;
	} cases[] = {
	    {"plain", onGround, CEventClient::AllAccessTeam, false, true, "full access sees everything"},
	    {nullptr, onGround, 0, false, false, "the standard explosion out of sight"},
	    {nullptr, onGround, 0, true, true, "the standard explosion in sight"},
	    {nullptr, onGround, -1, true, false, "no ally team sees nothing"},
	    {"seen", onGround, 0, false, true, "an entry marked always visible"},
	    {"seen", inAir, 0, false, false, "the marked entry does not spawn in the air"},
	    {"plain", onGround, 0, false, false, "a custom explosion out of sight"},
	    {"plain", onGround, 0, true, true, "a custom explosion in sight"},
	    {"plain", inAir, 0, true, true, "in the air, in global sight"},
	    {"plain", inAir, -1, true, false, "in the air, no ally team"},
	    {"plain", deepDown, 0, true, false, "deep under the ground nothing shows"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Switches the sight of ally team 0 for the whole map at once, so no unit is needed to see
		// the place. It does not help a viewer with team -1, which has no sight to look up.
		losHandler->globalLOS[0] = c.globalSight;
		EXPECT_EQ(Visible(c.generator, c.pos, c.allyTeam), c.visible);
	}
	losHandler->globalLOS[0] = false;
	// Checked with global sight off and without an ally team, so nothing but the weapon's mark can
	// make the explosion visible.
	def.visuals.alwaysVisible = true;
	EXPECT_TRUE(Visible("plain", onGround, -1)) << "a weapon whose explosions everybody sees";
}
